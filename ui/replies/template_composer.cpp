/*
 * Holds what a staff member fills into one message template and sends the result. Body values live
 * here, card images and values in the card model, and card edits are forwarded as changed() so
 * that the completeness check, the hint and the send button are read again. A picked file goes
 * from attachFile() through attach() to _upload(), which stores the returned address in the header
 * or in one card. A single uploading flag covers the header and the cards, and canSend() stays
 * false while it is set. send() then copies the filled values and hands them to the chat store.
 */
#include "replies/template_composer.h"

#include "api_client.h"
#include "chat_store.h"
#include "kit/toaster.h"
#include "task.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

// Builds one row per template card with one empty value per placeholder, so a value's index is its
// position among the card's placeholders.
TemplateCardModel::TemplateCardModel(QList<TemplateCard> list, std::function<QString(QString)> resolveFn, QObject *parent)
    : QAbstractListModel(parent), resolve(std::move(resolveFn))
{
    for (TemplateCard &card : list) {
        Card c{card, std::nullopt, {}};
        // A registered sample image is reused only over https; anything else must be picked again.
        if (card.imageUrl && card.imageUrl->startsWith(QLatin1String("https://")))
            c.imageUrl = card.imageUrl;
        // setValue() and the completeness check rely on this list having its full length from the
        // start.
        for (qsizetype i = 0; i < card.placeholders().size(); ++i)
            c.values.append(QString());
        cards.append(std::move(c));
    }
}

// An index outside the cards or the card's values is ignored. The text is stored as typed;
// trimming happens when it is shown or sent.
void TemplateCardModel::setValue(int card, int index, const QString &text)
{
    if (card < 0 || card >= cards.size() || index < 0 || index >= cards.at(card).values.size())
        return;
    cards[card].values[index] = text;
    const QModelIndex at = this->index(card);
    // Raw values have no role of their own, so the filled text is the one thing a view has to read
    // again.
    emit dataChanged(at, at, {FilledRole});
}

// Stores the address as the service gave it. ShownImageRole resolves it for display, while the
// send uses the stored form.
void TemplateCardModel::setImage(int card, const QString &url)
{
    if (card < 0 || card >= cards.size())
        return;
    cards[card].imageUrl = url;
    const QModelIndex at = index(card);
    emit dataChanged(at, at, {ImageRole, ShownImageRole});
}

int TemplateCardModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(cards.size()); }

QVariant TemplateCardModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid and child indexes, so the row below is within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Card &c = cards.at(index.row());
    switch (role) {
    case NumberRole: return index.row() + 1;
    case ImageRole: return c.imageUrl.value_or(QString());
    case ShownImageRole: return c.imageUrl ? resolve(*c.imageUrl) : QString();
    case FilledRole: {
        QStringList trimmed;
        for (const QString &v : c.values)
            trimmed.append(v.trimmed());
        // Trimmed as _send() trims, so the card preview shows the values that would go out.
        return c.card.filled(trimmed);
    }
    case ValueLabelsRole: {
        QStringList labels;
        // The label carries the placeholder's own number, not its position: the first card with
        // placeholders 1 and 3 gives "Card 1 value 1" and "Card 1 value 3".
        for (int n : c.card.placeholders())
            labels.append(QStringLiteral("Card %1 value %2").arg(index.row() + 1).arg(n));
        return labels;
    }
    }
    return {};
}

QHash<int, QByteArray> TemplateCardModel::roleNames() const
{
    return {{NumberRole, "number"}, {ImageRole, "imageUrl"}, {ShownImageRole, "shownImage"}, {FilledRole, "filled"},
            {ValueLabelsRole, "valueLabels"}};
}

TemplateComposer::TemplateComposer(MessageTemplate t, ChatStore *s, QObject *parent)
    : QObject(parent), tmpl(std::move(t)), store(s)
{
    // One entry per body placeholder, in the same order as valueLabels(), so a field's index works
    // for both.
    for (qsizetype i = 0; i < tmpl.placeholders().size(); ++i)
        values.append(QString());
    // The model is a child of the composer because its resolver captures this and must not outlive
    // it.
    cardModel = new TemplateCardModel(tmpl.cards, [this](QString a) { return resolve(a); }, this);
    // Without this link, typing in a card or receiving its image would leave complete, canSend and
    // hint stale.
    connect(cardModel, &QAbstractItemModel::dataChanged, this, &TemplateComposer::changed);
}

TemplateComposer::~TemplateComposer() = default;

// Without a store or its API the address comes back unchanged.
QString TemplateComposer::resolve(const QString &address) const
{
    // A relative address from the upload is joined to the service with exactly one "/".
    return store && store->api() ? store->api()->resolve(address) : address;
}

QStringList TemplateComposer::valueLabels() const
{
    QStringList labels;
    for (int n : tmpl.placeholders())
        labels.append(QStringLiteral("Value %1").arg(n));
    return labels;
}

QString TemplateComposer::headerMediaShown() const { return headerMediaUrl ? resolve(*headerMediaUrl) : QString(); }

// Only an image header has a preview here; a video or document header gives an empty string even
// after its upload.
QString TemplateComposer::previewImage() const
{
    if (tmpl.headerMediaType() != QLatin1String("image") || !headerMediaUrl)
        return QString();
    return resolve(*headerMediaUrl);
}

QStringList TemplateComposer::_values() const
{
    QStringList out;
    for (const QString &v : values)
        out.append(v.trimmed());
    return out;
}

// Checks the body, then the header media, then the cards. A template without cards passes the last
// step because the loop has nothing to visit.
bool TemplateComposer::_complete() const
{
    if (!templateText::complete(tmpl.bodyContent, values))
        return false;
    if (tmpl.needsHeaderMedia() && !headerMediaUrl)
        return false;
    for (const TemplateCardModel::Card &c : cardModel->all()) {
        // An empty image address counts as missing, just like one that was never set.
        if (!c.imageUrl || c.imageUrl->isEmpty() || !templateText::complete(c.card.body, c.values))
            return false;
    }
    return true;
}

// Empty once everything is filled in, even while an upload or a send still holds canSend() back.
QString TemplateComposer::hint() const
{
    if (_complete())
        return QString();
    if (tmpl.isCarousel())
        return QStringLiteral("Every card needs its image and its values. Meta rejects a carousel with one card missing "
                              "rather than sending the rest.");
    return QStringLiteral("Fill in everything. Meta matches values by position, so a blank one puts the rest in the "
                          "wrong places.");
}

void TemplateComposer::setValue(int index, const QString &text)
{
    // Besides bad indexes, this drops unchanged text, so writing a field's own value back emits
    // nothing.
    if (index < 0 || index >= values.size() || values.at(index) == text)
        return;
    values[index] = text;
    emit changed();
}

void TemplateComposer::setCardValue(int card, int index, const QString &text) { cardModel->setValue(card, index, text); }

// Slots other than headerSlot are card indexes and take pictures. A header that is neither a
// document nor a video also falls back to the picture picker.
int TemplateComposer::pickerFor(int slot) const
{
    if (slot != headerSlot)
        return PicturePicker;
    const QString type = tmpl.headerMediaType();
    if (type == QLatin1String("document"))
        return DocumentPicker;
    if (type == QLatin1String("video"))
        return VideoPicker;
    return PicturePicker;
}

// Sets uploading before there is a file, which blocks sending while the picker is open. Each call
// must be followed by cancelPick(), attachFile() or attach(), or the block remains.
void TemplateComposer::beginPick()
{
    uploading = true;
    errorText.clear();
    emit changed();
}

void TemplateComposer::cancelPick()
{
    uploading = false;
    emit changed();
}

void TemplateComposer::attachFile(int slot, const QUrl &file)
{
    QFile f(file.toLocalFile());
    if (!file.isLocalFile() || !f.open(QIODevice::ReadOnly)) {
        // Ends the busy state that beginPick() started, since no upload follows to clear it.
        uploading = false;
        errorText = QStringLiteral("That file was not accepted");
        emit changed();
        return;
    }
    const QByteArray bytes = f.readAll();
    // Only the last part of the path is sent as the name.
    const QString name = QFileInfo(f.fileName()).fileName();
    // The picture picker labels every picture as JPEG and the document picker as plain bytes;
    // a video keeps the type its content shows.
    QString mime;
    switch (pickerFor(slot)) {
    case PicturePicker: mime = QStringLiteral("image/jpeg"); break;
    case DocumentPicker: mime = QStringLiteral("application/octet-stream"); break;
    case VideoPicker: mime = QMimeDatabase().mimeTypeForFileNameAndData(name, bytes).name(); break;
    }
    attach(slot, name, bytes, mime);
}

// Sets the busy state itself, so it also works without a beginPick() before it. The arguments are
// taken by value and moved on, because the upload runs on after this call returns.
void TemplateComposer::attach(int slot, QString fileName, QByteArray bytes, QString mimeType)
{
    uploading = true;
    errorText.clear();
    emit changed();
    fireAndForget(_upload(slot, std::move(fileName), std::move(bytes), std::move(mimeType)), "template media upload");
}

QCoro::Task<void> TemplateComposer::_upload(int slot, QString fileName, QByteArray bytes, QString mimeType)
{
    // The composer can be destroyed while the upload is waiting. After the co_await only locals
    // are used until this pointer has been tested.
    QPointer self(this);
    std::optional<QString> address;
    QString failure;
    try {
        // The exception is caught below, so a missing store ends in the same general message as
        // other non-API failures.
        if (!store)
            throw std::runtime_error("no session");
        address = co_await store->api()->uploadImage(fileName, bytes, mimeType);
    } catch (const ApiException &e) {
        // A failure reported by the API shows its own message; the handler below uses a fixed
        // text.
        failure = e.message;
    } catch (const std::exception &) {
        failure = QStringLiteral("That file was not accepted");
    }
    if (!self)
        co_return;
    // The slot changes only on success, so a failed replacement keeps the earlier image or header
    // file.
    if (address) {
        if (slot == headerSlot) {
            headerMediaUrl = *address;
            headerFileName = fileName;
        } else {
            cardModel->setImage(slot, *address);
        }
    } else {
        errorText = failure;
    }
    uploading = false;
    emit changed();
}

// Made outside any coroutine: with this compiler, a copying lambda made inside a coroutine from
// that coroutine's own parameters has its captures destroyed twice.
static ChatStore::TemplateSender templateSender(ApiClient *api, const QList<TemplateCardValues> &cards,
                                                const std::optional<QString> &documentName,
                                                const std::optional<QString> &mediaType,
                                                const std::optional<QString> &mediaUrl, const MessageTemplate &t,
                                                const QString &content, const QStringList &variables)
{
    // The parameters are references, but [=] copies what they refer to, so the sender does not
    // depend on the caller's variables. Only the language and name are taken from the template.
    return [=, language = t.language, name = t.name](QString conversationId) {
        return api->sendTemplate(cards, conversationId, documentName, mediaType, mediaUrl, language, name, content, variables);
    };
}

void TemplateComposer::send()
{
    if (!canSend())
        return;
    fireAndForget(_send(), "template send");
}

// Sets sending before the first co_await, so a second tap on send is stopped by canSend().
QCoro::Task<void> TemplateComposer::_send()
{
    QPointer self(this);
    sending = true;
    emit changed();
    // The values are copied before waiting, so edits made during the send do not alter the
    // message.
    QList<TemplateCardValues> cards;
    for (const TemplateCardModel::Card &c : cardModel->all()) {
        QStringList trimmed;
        for (const QString &v : c.values)
            trimmed.append(v.trimmed());
        cards.append({c.imageUrl.value_or(QString()), trimmed});
    }
    const QStringList body = _values();
    // A value here is an error text and an empty optional means success. Without a store this
    // default stands and is shown as the failure.
    std::optional<QString> answer = QStringLiteral("No conversation is open");
    if (store) {
        // The media type is passed only when the template needs header media.
        const std::optional<QString> mediaType =
            tmpl.needsHeaderMedia() ? std::optional(tmpl.headerMediaType()) : std::nullopt;
        answer = co_await store->sendTemplate(
            templateSender(store->api(), cards, headerFileName, mediaType, headerMediaUrl, tmpl, tmpl.filled(body), body));
    }
    // The composer may have gone during the wait, and its members must not be touched then.
    if (!self)
        co_return;
    sending = false;
    emit changed();
    if (!answer)
        emit sent();
    else
        notify(*answer, Tones::Danger);
}
