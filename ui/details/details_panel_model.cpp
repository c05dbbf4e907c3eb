/*
 * Feeds the customer column from two sources: the chat store, re-read on each of its changes, and
 * a customer record loaded separately. follow() is the hub: it copies the open conversation, drops
 * a record that belongs to someone else, schedules a load when needed and emits the one signal
 * that the properties share. Loads, tag changes and notes run as coroutines that may outlive the
 * panel, so each checks that it still exists after waiting. The held record also fills the list
 * model behind the bookings sheet.
 */
#include "details/details_panel_model.h"

#include "api_client.h"
#include "details/customer_rights.h"
#include "errors.h"
#include "formats.h"
#include "kit/toaster.h"
#include "task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTimer>

// --- CustomerOrderModel

void CustomerOrderModel::setOrders(QList<Order> list)
{
    beginResetModel();
    rows = std::move(list);
    endResetModel();
}

// A flat list: rows have no children, so a valid parent reports none.
int CustomerOrderModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows.size()); }

QString CustomerOrderModel::_line(const Order &order)
{
    QStringList parts{order.orderNumber};
    if (order.date)
        parts << formats::date(*order.date, QStringLiteral("yMMMd"));
    parts << order.party();
    return parts.join(QStringLiteral(" · "));
}

std::pair<QString, Tone> CustomerOrderModel::_status(const Order &order)
{
    const QString text = order.orderStatus.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    // Matching a part of the status catches longer forms too: "CANCELLED_BY_GUEST" gives the text
    // "cancelled by guest" in the danger tone.
    return {text, order.orderStatus.toUpper().contains(QLatin1String("CANCEL")) ? Tones::Danger : Tones::Neutral};
}

std::pair<QString, Tone> CustomerOrderModel::_payment(const Order &order)
{
    if (order.paymentStatus.toUpper() == QLatin1String("PAID"))
        return {QStringLiteral("paid"), Tones::Success};
    return {order.paymentStatus.toLower(), Tones::Pending};
}

QVariant CustomerOrderModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid index, a row past the end and an index with a parent, so rows.at() below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Order &o = rows.at(index.row());
    switch (role) {
    case IdRole: return o.id;
    case TourRole: return o.tourName;
    case AmountRole: return formats::money(o.totalAmount);
    case LineRole: return _line(o);
    case StatusRole: return _status(o).first;
    case StatusToneRole: return int(_status(o).second);
    case PaymentRole: return _payment(o).first;
    case PaymentToneRole: return int(_payment(o).second);
    }
    return {};
}

QHash<int, QByteArray> CustomerOrderModel::roleNames() const
{
    return {{IdRole, "orderId"},       {TourRole, "tourName"},         {AmountRole, "amount"},
            {LineRole, "line"},        {StatusRole, "status"},         {StatusToneRole, "statusTone"},
            {PaymentRole, "payment"}, {PaymentToneRole, "paymentTone"}};
}

// --- DetailsPanelModel

DetailsPanelModel::DetailsPanelModel(QObject *parent) : QObject(parent) {}

void DetailsPanelModel::setStore(ChatStore *s)
{
    if (store == s)
        return;
    // Drops only the old store's connections to this panel; without it a replaced store would go
    // on triggering follow().
    if (store)
        disconnect(store, nullptr, this, nullptr);
    store = s;
    if (store)
        connect(store, &ChatStore::changed, this, &DetailsPanelModel::follow);
    // The new store may already have a conversation open, so the panel reads it now instead of
    // waiting for its next change. With no store this clears the panel.
    follow();
}

ApiClient *DetailsPanelModel::api() const { return store ? store->api() : nullptr; }

std::optional<Staff> DetailsPanelModel::staff() const
{
    ApiClient *a = api();
    return a ? a->staff : std::nullopt;
}

QString DetailsPanelModel::openCustomerId() const
{
    return conversation ? conversation->customerId.value_or(QString()) : QString();
}

int DetailsPanelModel::hoursLeft() const { return store ? store->hoursLeft() : 0; }
bool DetailsPanelModel::windowOpen() const { return store && store->sessionOpen(); }

// Runs on every change of the store: the panel redraws from it, and a new customer is loaded.
void DetailsPanelModel::follow()
{
    conversation = store ? store->openConversation() : std::nullopt;
    const QString id = openCustomerId();
    if (id.isEmpty()) {
        hold(std::nullopt, QString());
        // Forgetting the id makes the same customer load afresh when opened again.
        loadedCustomerId.reset();
    } else {
        // Another customer's figures never stand beside this one's name.
        if (profile && profileFor != id)
            hold(std::nullopt, QString());
        // The id is noted when a load starts, not when it succeeds, so further store changes don't
        // repeat a failed load. During a load nothing is scheduled; _load() calls follow() at its
        // end, which picks up a customer opened meanwhile.
        if (loadedCustomerId != id && !loading)
            scheduleLoad();
    }
    emit changed();
}

void DetailsPanelModel::hold(std::optional<CustomerProfile> record, const QString &customerId)
{
    // Going from no record to no record is common, as follow() asks for it on each change without
    // a customer; returning here spares the bookings list a reset.
    if (!record && !profile)
        return;
    profile = std::move(record);
    profileFor = profile ? customerId : QString();
    // The baseline that finishTags() compares against; it moves only here and after a successful
    // save.
    savedTags = profile ? profile->tags : QStringList();
    orderRows.setOrders(profile ? profile->orders : QList<Order>());
}

void DetailsPanelModel::scheduleLoad()
{
    // Several store changes in one turn of the event loop share a single timer.
    if (loadScheduled)
        return;
    loadScheduled = true;
    // Right after this change has been drawn.
    QTimer::singleShot(0, this, [this] {
        loadScheduled = false;
        // The open customer may have changed since the timer was set, so the id and the conditions
        // are read again.
        const QString id = openCustomerId();
        if (!id.isEmpty() && loadedCustomerId != id && !loading)
            fireAndForget(_load(id), "customer record");
    });
}

// The id is taken by value because the coroutine's frame must own it across the wait; a reference
// could dangle.
QCoro::Task<void> DetailsPanelModel::_load(QString id)
{
    ApiClient *client = api();
    if (!client)
        co_return;
    QPointer self(this);
    // Set before waiting, together with the loading flag, so that a follow() during the request
    // starts no second load.
    loadedCustomerId = id;
    loading = true;
    emit changed();
    std::optional<CustomerProfile> answer;
    try {
        answer = co_await client->customer(id);
    } catch (const std::exception &) {
        // Nothing shows in the record block; no retry until the customer changes.
    }
    if (!self)
        co_return;
    loading = false;
    // An answer for a customer no longer open is dropped. Say A is loading when B is opened: A's
    // record is not held, and the follow() below schedules B. After a failure the answer is empty,
    // so a record shown until then is cleared.
    if (openCustomerId() == id)
        hold(answer, id);
    follow();
}

QVariantList DetailsPanelModel::badges() const
{
    QVariantList out;
    if (!profile)
        return out;
    for (const Badge &b : _badges(*profile))
        out.append(QVariantMap{{QStringLiteral("label"), b.label}, {QStringLiteral("tone"), int(b.tone)}});
    return out;
}

QList<DetailsPanelModel::Badge> DetailsPanelModel::_badges(const CustomerProfile &p)
{
    QList<Badge> out{{p.loyaltyTier.toLower(), Tones::Brand}};
    const QString lang = p.preferredLang.toUpper();
    if (lang != QLatin1String("EN"))
        out.append({lang, Tones::Neutral});
    if (p.optedOut)
        out.append({QStringLiteral("Opted out"), Tones::Danger});
    // Only the first three tags get a badge; mid() copes with shorter lists.
    for (const QString &tag : p.tags.mid(0, 3))
        out.append({tag, Tones::Neutral});
    return out;
}

QString DetailsPanelModel::spentText() const { return profile ? formats::money(profile->totalSpent) : QString(); }

QStringList DetailsPanelModel::_images(const QList<Message> &messages, const QString &baseUrl)
{
    QStringList out;
    // Walks backwards because the messages run from oldest to newest.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!it->isImage())
            continue;
        // An image whose address can't be resolved is left out, and so is missing from the count
        // as well as from the tiles.
        if (const auto url = it->resolvedMedia(baseUrl))
            out << url->toString();
    }
    return out;
}

int DetailsPanelModel::_otherAttachments(const QList<Message> &messages)
{
    return int(std::count_if(messages.cbegin(), messages.cend(), [](const Message &m) {
        return !m.isImage() && m.mediaUrl && !m.mediaUrl->isEmpty();
    }));
}

QString DetailsPanelModel::_cover(int images, int tile)
{
    // The number includes the image under the cover: with 10 images, eight tiles are uncovered and
    // the ninth reads "+2", for itself and the tenth. With exactly 9, each image has its own tile
    // and no cover is needed.
    return images >= 10 && tile == 8 ? QStringLiteral("+%1").arg(images - 8) : QString();
}

QString DetailsPanelModel::_windowText(bool open, int hours)
{
    return open ? QStringLiteral("Reply window open — about %1h left").arg(hours)
                : QStringLiteral("Reply window closed. Only an approved template will reach them.");
}

QString DetailsPanelModel::imageCountText() const
{
    if (!store || !api())
        return QString();
    const auto n = _images(store->messages(), api()->baseUrl.toString()).size();
    if (n == 0)
        return QString();
    return n == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(n);
}

QVariantList DetailsPanelModel::tiles() const
{
    QVariantList out;
    if (!store || !api())
        return out;
    const QStringList images = _images(store->messages(), api()->baseUrl.toString());
    // The template argument is needed because size() is a qsizetype and the literal an int.
    for (int i = 0; i < std::min<qsizetype>(9, images.size()); ++i)
        out.append(QVariantMap{{QStringLiteral("url"), images.at(i)}, {QStringLiteral("cover"), _cover(int(images.size()), i)}});
    return out;
}

QString DetailsPanelModel::otherText() const
{
    const int n = store ? _otherAttachments(store->messages()) : 0;
    if (n == 0)
        return QString();
    return QStringLiteral("%1 other attachment%2 in this thread").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

QVariantList DetailsPanelModel::notes() const
{
    QVariantList out;
    if (!store)
        return out;
    for (const Note &n : store->notes()) {
        const QString when = formats::date(n.createdAt, QStringList{QStringLiteral("MMMd"), QStringLiteral("jm")});
        out.append(QVariantMap{{QStringLiteral("content"), n.content},
                               {QStringLiteral("meta"), n.author + QStringLiteral(" · ") + when}});
    }
    return out;
}

QString DetailsPanelModel::ordersSubtitle() const
{
    return profile ? QStringLiteral("%1 · %2 in total").arg(profile->name).arg(profile->orders.size()) : QString();
}

QString DetailsPanelModel::orderIdAt(int row) const
{
    // A row out of range yields an invalid index, whose data is empty, so the result is an empty
    // string.
    return orderRows.index(row, 0).data(CustomerOrderModel::IdRole).toString();
}

void DetailsPanelModel::copyNumber()
{
    if (!conversation)
        return;
    QGuiApplication::clipboard()->setText(conversation->phone);
    notify(QStringLiteral("Number copied"));
}

void DetailsPanelModel::toggleBot()
{
    if (!conversation || !store)
        return;
    if (const auto refused = customerRights::refusal(customerRights::Action::BotToggle, staff())) {
        notify(*refused);
        return;
    }
    // The panel's own copy of the conversation is not flipped here; it is re-read from the store
    // in follow().
    fireAndForget(store->setBotActive(!conversation->botActive), "bot switch");
}

bool DetailsPanelModel::openTags()
{
    if (const auto refused = customerRights::refusal(customerRights::Action::Tags, staff())) {
        notify(*refused);
        return false;
    }
    workingTags = profile ? profile->tags : QStringList();
    emit changed();
    return true;
}

void DetailsPanelModel::setTag(const QString &tag, bool selected)
{
    // Already in the wanted state, so nothing changes; this also keeps a tag from being listed
    // twice.
    if (selected == workingTags.contains(tag))
        return;
    if (selected)
        workingTags.append(tag);
    else
        workingTags.removeAll(tag);
    // The held record takes the new tags at once, so the badges follow each tap before anything is
    // sent. savedTags stays as it was.
    if (profile)
        profile = profile->copyWith(workingTags);
    emit changed();
}

void DetailsPanelModel::finishTags()
{
    // Selecting a tag and clearing it again leaves the list equal to the saved one, and nothing is
    // sent.
    if (!profile || profile->tags == savedTags)
        return;
    // The customer comes from the held record, not from the open conversation, so the tags go to
    // the one they were read from.
    fireAndForget(_sendTags(profileFor, profile->tags), "customer tags");
}

QCoro::Task<void> DetailsPanelModel::_sendTags(QString customerId, QStringList tags)
{
    ApiClient *client = api();
    if (!client)
        co_return;
    QPointer self(this);
    std::optional<QString> refused;
    json::Fields change;
    change.append({QStringLiteral("tags"), QJsonArray::fromStringList(tags)});
    try {
        co_await client->updateCustomer(customerId, change);
    } catch (const ApiException &e) {
        // An ApiException brings its own message to show; any other standard exception gets the
        // fixed sentence below.
        refused = e.message;
    } catch (const std::exception &) {
        refused = QStringLiteral("That change was not saved");
    }
    if (!self)
        co_return;
    if (!refused) {
        // Another customer's record may be held by now, and its baseline must not be overwritten
        // with these tags.
        if (profileFor == customerId)
            savedTags = tags;
        co_return;
    }
    notify(*refused, Tones::Danger);
    // Read the record again so the panel shows what the service holds.
    if (openCustomerId() == customerId && !loading)
        fireAndForget(_load(customerId), "customer record");
}

bool DetailsPanelModel::openNote()
{
    if (const auto refused = customerRights::refusal(customerRights::Action::Note, staff())) {
        notify(*refused);
        return false;
    }
    return true;
}

void DetailsPanelModel::saveNote(const QString &text)
{
    // A note of blanks alone is ignored; otherwise the text is sent as typed, untrimmed.
    if (text.trimmed().isEmpty() || !store)
        return;
    fireAndForget(_saveNote(text), "private note");
}

QCoro::Task<void> DetailsPanelModel::_saveNote(QString text)
{
    QPointer self(this);
    // A QCoro task starts running at once, so the store checked in saveNote() is still there for
    // this call. The result is empty on success, else the reason for the refusal.
    const auto refused = co_await store->addNote(text);
    if (!self)
        co_return;
    if (refused) {
        notify(*refused, Tones::Danger);
        emit noteFailed(text, *refused);
    } else {
        emit noteSaved();
    }
}
