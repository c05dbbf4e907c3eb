/*
 * Presents the store's messages to QML as a list without copying them: `shown` holds, for each
 * visible row, the message's index in the store, its id and a hash of its content. Store signals
 * arrive in the `on...` slots, which update `shown` and tell the views, while `data` reads the
 * message through the stored index when asked. Those indexes must therefore be right before a view
 * is notified, and `shown` must stay ascending by `source`, because `position` searches it by
 * halves. A new query or conversation rebuilds everything; other news is turned into the smallest
 * row changes.
 */
#include "thread/thread_model.h"

#include "api_client.h"
#include "clock.h"
#include "formats.h"
#include "json.h"
#include "text_direction.h"
#include "thread/template_payload.h"
#include "thread/thread_rules.h"

#include <algorithm>

// The system clock stands in until a store or `setClock` supplies another, since `data` uses
// `clock` without a null check.
ThreadModel::ThreadModel(QObject *parent) : QAbstractListModel(parent), clock(Clock::system()) {}

// Returns a reference, so the case without a store needs a list that outlives the call; hence the
// static empty one.
const QList<Message> &ThreadModel::source() const
{
    static const QList<Message> none;
    return store ? store->messages() : none;
}

void ThreadModel::setStore(ChatStore *s)
{
    if (store == s)
        return;
    // Without this the old store would go on changing rows that now index into the new one.
    if (store)
        disconnect(store, nullptr, this, nullptr);
    store = s;
    // A store that has a clock replaces one given earlier through `setClock`; a store without one
    // leaves it in place.
    if (store && store->clock())
        clock = store->clock();
    if (store) {
        connect(store, &ChatStore::messagesReset, this, &ThreadModel::onReset);
        connect(store, &ChatStore::messageAppended, this, &ThreadModel::onAppended);
        connect(store, &ChatStore::messageChanged, this, &ThreadModel::onChanged);
        connect(store, &ChatStore::changed, this, &ThreadModel::onStoreChanged);
    }
    rebuild();
}

void ThreadModel::setQuery(const QString &query)
{
    if (query == needle)
        return;
    needle = query;
    rebuild();
}

// Only the message is lower-cased here, so a needle with capitals would match nothing. The search
// covers the raw content, not the translation.
bool ThreadModel::matches(const Message &m) const
{
    return needle.isEmpty() || m.content.toLower().contains(needle);
}

// `print` lets `onReset` tell whether a kept message changed without storing a copy of it. The
// translation goes in twice, as text and as presence, so an empty translation differs from none. A
// field that should cause a redraw after a list replacement has to be part of this hash.
ThreadModel::Row ThreadModel::rowFor(int source, const Message &m)
{
    return {.source = source,
            .id = m.id,
            .print = qHashMulti(0, m.content, m.status, m.type, m.translation.value_or(QString()), m.translation.has_value(),
                                m.mediaUrl.value_or(QString()), m.createdAt.toMSecsSinceEpoch(), int(m.direction))};
}

void ThreadModel::rebuild()
{
    beginResetModel();
    shown.clear();
    // The conversation and the translating set are noted with the rows, because `onReset` and
    // `onStoreChanged` compare against them later.
    shownFor = store ? store->openId() : std::nullopt;
    const QList<Message> &all = source();
    shown.reserve(all.size());
    for (int i = 0; i < all.size(); ++i) {
        if (matches(all.at(i)))
            shown.append(rowFor(i, all.at(i)));
    }
    translatingSeen = store ? store->translating() : QSet<QString>();
    endResetModel();
    emit countChanged();
}

void ThreadModel::onReset()
{
    const std::optional<QString> openNow = store ? store->openId() : std::nullopt;
    // With nothing shown, or with another conversation open, there are no rows worth keeping, so a
    // full reset is used.
    if (shown.isEmpty() || openNow != shownFor) {
        rebuild();
        return;
    }
    QList<Row> fresh;
    const QList<Message> &all = source();
    for (int i = 0; i < all.size(); ++i) {
        if (matches(all.at(i)))
            fresh.append(rowFor(i, all.at(i)));
    }
    // The same messages at the start and at the end keep their rows; what lies between is
    // replaced by what the new list holds there.
    qsizetype head = 0;
    while (head < shown.size() && head < fresh.size() && shown.at(head).id == fresh.at(head).id)
        ++head;
    // The limits leave out the rows already counted in `head`. Otherwise a row could count for
    // both ends, and `gone` or `added` could become negative.
    qsizetype tail = 0;
    while (tail < shown.size() - head && tail < fresh.size() - head
           && shown.at(shown.size() - 1 - tail).id == fresh.at(fresh.size() - 1 - tail).id)
        ++tail;
    // For example, old ids a b c d and new ids a b x y d give head 2 and tail 1, so one row (c)
    // goes and two (x, y) come in at row 2.
    const qsizetype gone = shown.size() - head - tail;
    const qsizetype added = fresh.size() - head - tail;
    // Kept rows point into the new list before any view hears of the change.
    for (qsizetype i = 0; i < head; ++i)
        shown[i].source = fresh.at(i).source;
    for (qsizetype t = 0; t < tail; ++t)
        shown[shown.size() - 1 - t].source = fresh.at(fresh.size() - 1 - t).source;
    // Removal comes first: it leaves exactly head + tail rows, so the insertion can use `head` as
    // its position. Qt takes the last row inclusively, hence the -1.
    if (gone > 0) {
        beginRemoveRows({}, int(head), int(head + gone - 1));
        shown.remove(head, gone);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, int(head), int(head + added - 1));
        // The blank rows are filled before `endInsertRows`, since views may read the new rows as
        // soon as that call is made.
        shown.insert(head, added, Row());
        for (qsizetype i = head; i < head + added; ++i)
            shown[i] = fresh.at(i);
        endInsertRows();
    }
    // Kept rows take their new place in the store; those whose message changed are redrawn.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // By now `shown` and `fresh` have the same length and the same id at each position. The
        // hashes are compared before the row is overwritten; rows just inserted compare equal and
        // are not announced twice.
        const bool changed = shown.at(i).print != fresh.at(i).print;
        shown[i] = fresh.at(i);
        if (changed)
            emit dataChanged(index(int(i)), index(int(i)));
    }
    if (gone > 0 || added > 0) {
        // This is the first kept row after the replaced stretch. Its neighbour above is different
        // now, so its day label may have to appear or go.
        touchDayLabel(int(head + added));
        emit countChanged();
    }
}

// The store must already hold the message when this runs, as it is read back from `source()`.
// Despite the name, any index is handled, not just the last.
void ThreadModel::onAppended(int storeRow)
{
    // Rows after the new one move down by one in the store.
    for (Row &r : shown) {
        // This comes before the filter check, because a message hidden by the search still moves
        // the later ones. With sources 3 and 4 and a new message at 4, they become 3 and 5, and
        // the new row goes between them.
        if (r.source >= storeRow)
            ++r.source;
    }
    if (storeRow < 0 || storeRow >= source().size() || !matches(source().at(storeRow)))
        return;
    const int row = position(storeRow);
    beginInsertRows({}, row, row);
    shown.insert(row, rowFor(storeRow, source().at(storeRow)));
    endInsertRows();
    touchDayLabel(row + 1);
    emit countChanged();
}

// An edit can make a message start or stop matching the query. So whether the row is listed now
// and whether it should be are checked separately, giving an update, a removal, an insertion or
// nothing.
void ThreadModel::onChanged(int storeRow)
{
    if (storeRow < 0 || storeRow >= source().size())
        return;
    const int row = position(storeRow);
    // `position` also answers for messages that are not shown, so the row found has to be checked
    // for really being this one.
    const bool listed = row < shown.size() && shown.at(row).source == storeRow;
    const bool wanted = matches(source().at(storeRow));
    if (listed && wanted) {
        shown[row] = rowFor(storeRow, source().at(storeRow));
        emit dataChanged(index(row), index(row));
    } else if (listed) {
        beginRemoveRows({}, row, row);
        shown.removeAt(row);
        endRemoveRows();
        // After the removal, the following row has moved up to `row`; after an insertion, it
        // stands at `row + 1`.
        touchDayLabel(row);
        emit countChanged();
    } else if (wanted) {
        beginInsertRows({}, row, row);
        shown.insert(row, rowFor(storeRow, source().at(storeRow)));
        endInsertRows();
        touchDayLabel(row + 1);
        emit countChanged();
    }
}

// A binary search for the first row whose source is not below `storeRow`. With sources 0, 2, 5,
// store row 2 gives 1, store row 3 gives 2, and store row 9 gives 3, the end.
int ThreadModel::position(int storeRow) const
{
    return int(std::lower_bound(shown.cbegin(), shown.cend(), storeRow, [](const Row &r, int s) { return r.source < s; })
               - shown.cbegin());
}

void ThreadModel::onStoreChanged()
{
    // "Translating" is store state beside the messages: only the rows it touched change.
    const QSet<QString> now = store ? store->translating() : QSet<QString>();
    if (now == translatingSeen)
        return;
    // Ids that entered or left the set: from {a, b} to {b, c}, a and c are touched, and b is left
    // alone.
    const QSet<QString> touched = (now - translatingSeen) + (translatingSeen - now);
    translatingSeen = now;
    for (int row = 0; row < shown.size(); ++row) {
        if (touched.contains(shown.at(row).id))
            emit dataChanged(index(row), index(row), {TranslatingRole});
    }
}

// Callers may pass the row past the end, as happens after an insertion at the bottom; that is
// ignored here.
void ThreadModel::touchDayLabel(int row)
{
    if (row >= 0 && row < shown.size())
        emit dataChanged(index(row), index(row), {DayLabelRole});
}

// A list has no children, so any valid parent gets 0, as Qt's item models expect.
int ThreadModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(shown.size()); }

// The pointer leads into the store's own list. Use it at once and do not keep it over a store
// change.
const Message *ThreadModel::messageAt(int row) const
{
    // A row on its way out may point past a list the store has just replaced.
    if (row < 0 || row >= shown.size() || shown.at(row).source >= source().size())
        return nullptr;
    return &source().at(shown.at(row).source);
}

QString ThreadModel::idAt(int row) const
{
    const Message *m = messageAt(row);
    return m ? m->id : QString();
}

QString ThreadModel::textAt(int row) const
{
    const Message *m = messageAt(row);
    return m ? m->content : QString();
}

QString ThreadModel::baseUrl() const
{
    return store && store->api() ? store->api()->baseUrl.toString() : QString();
}

namespace {
QString directionName(MessageDirection d)
{
    switch (d) {
    case MessageDirection::inbound: return QStringLiteral("inbound");
    case MessageDirection::bot: return QStringLiteral("bot");
    case MessageDirection::outbound: break;
    }
    return QStringLiteral("outbound");
}

// "missing" means the message names media but no usable address came out of it; an empty kind
// means it has none. Anything that is not image, audio or video falls to "document".
QString mediaKind(const Message &m, const std::optional<QUrl> &resolved)
{
    if (!resolved)
        return m.mediaUrl ? QStringLiteral("missing") : QString();
    if (m.isImage())
        return QStringLiteral("image");
    if (m.isAudio())
        return QStringLiteral("audio");
    if (m.isVideo())
        return QStringLiteral("video");
    return QStringLiteral("document");
}

// Keeps the order of `findLinks`, so the number in an anchor from `thread::linkedHtml` is an index
// into this list.
QStringList targets(const QString &text)
{
    QStringList out;
    for (const thread::Link &l : thread::findLinks(text))
        out.append(l.target);
    return out;
}
} // namespace

QVariant ThreadModel::data(const QModelIndex &index, int role) const
{
    const Message *m = messageAt(index.row());
    // `messageAt` looks only at the row number; `checkIndex` also turns away an index that belongs
    // to another model.
    if (!m || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (Role(role)) {
    case IdRole: return m->id;
    case RowKeyRole: return QStringLiteral("msg_%1_%2").arg(m->id).arg(m->createdAt.toMSecsSinceEpoch());
    case TextRole: return json::_cleanUtf16(m->content);
    // This role and the next must start from the same cleaned text, or the anchor numbers would no
    // longer fit the list of targets.
    case LinkedRole: return thread::linkedHtml(json::_cleanUtf16(m->content));
    case LinksRole: return targets(json::_cleanUtf16(m->content));
    case RtlRole: return Script::isRtl(m->content);
    case DirectionRole: return directionName(m->direction);
    case OursRole: return m->direction != MessageDirection::inbound;
    case StatusRole: return m->status;
    case TimeRole: return formats::date(m->createdAt, QStringLiteral("jm"));
    case DayLabelRole: {
        // For row 0 this asks for row -1 and gets null, which counts as a new day. The neighbour
        // is the one shown above, so during a search labels follow the filtered rows.
        const Message *previous = messageAt(index.row() - 1);
        const auto before = previous ? std::optional<QDateTime>(previous->createdAt) : std::nullopt;
        return thread::_newDay(before, m->createdAt) ? thread::_dayLabel(m->createdAt, clock->now()) : QString();
    }
    case MediaKindRole: return mediaKind(*m, m->resolvedMedia(baseUrl()));
    case MediaUrlRole: {
        const auto url = m->resolvedMedia(baseUrl());
        return url ? url->toString() : QString();
    }
    case IsTemplateRole: return m->isTemplate();
    case TemplateBodyRole: return m->isTemplate() ? json::_cleanUtf16(templates::body(*m)) : QString();
    case TemplateLinksRole: return m->isTemplate() ? targets(json::_cleanUtf16(templates::body(*m))) : QStringList();
    // The picture may be a relative address, so it is joined to the service's; an empty one stays
    // empty.
    case TemplateHeaderRole: return m->isTemplate() ? templates::absolute(templates::headerPicture(*m), baseUrl()) : QString();
    case TemplateCardsRole: {
        QVariantList out;
        if (!m->isTemplate())
            return out;
        // QML gets plain maps, with an absent image given as an empty string.
        for (const templates::Card &c : templates::templateCardsList(*m))
            out.append(QVariantMap{{QStringLiteral("image"), templates::absolute(c.image.value_or(QString()), baseUrl())},
                                   {QStringLiteral("title"), json::_cleanUtf16(c.title)},
                                   {QStringLiteral("body"), json::_cleanUtf16(c.body)}});
        return out;
    }
    case TemplateButtonsRole: {
        QVariantList out;
        if (!m->isTemplate())
            return out;
        for (const templates::Button &b : templates::templateButtonsList(*m))
            out.append(QVariantMap{{QStringLiteral("text"), json::_cleanUtf16(b.text)}, {QStringLiteral("url"), b.url.value_or(QString())}});
        return out;
    }
    case TranslationRole: return m->translation ? json::_cleanUtf16(*m->translation) : QString();
    case TranslationRtlRole: return m->translation && Script::isRtl(*m->translation);
    // Comes from the store's set, not from the message, which is why `onStoreChanged` has to
    // announce it separately.
    case TranslatingRole: return store && store->translating().contains(m->id);
    // Counts UTF-16 units after trimming: "k" gives false, "ok" gives true.
    case CanTranslateRole: return m->content.trimmed().size() > 1;
    case MenuWhenRole: return thread::menuWhen(m->createdAt);
    case MenuWhoRole: return thread::menuWho(m->direction, m->status);
    }
    return {};
}

QHash<int, QByteArray> ThreadModel::roleNames() const
{
    // Delegates bind to these names, so renaming one breaks the QML that uses it, and a new role
    // needs an entry here.
    return {
        {IdRole, "messageId"}, {RowKeyRole, "rowKey"}, {TextRole, "text"}, {LinkedRole, "linked"}, {LinksRole, "links"},
        {RtlRole, "rtl"}, {DirectionRole, "direction"}, {OursRole, "ours"}, {StatusRole, "status"}, {TimeRole, "time"},
        {DayLabelRole, "dayLabel"}, {MediaKindRole, "mediaKind"}, {MediaUrlRole, "mediaUrl"}, {IsTemplateRole, "isTemplate"},
        {TemplateBodyRole, "templateBody"}, {TemplateLinksRole, "templateLinks"},
        {TemplateHeaderRole, "templateHeader"}, {TemplateCardsRole, "templateCards"}, {TemplateButtonsRole, "templateButtons"},
        {TranslationRole, "translation"}, {TranslationRtlRole, "translationRtl"}, {TranslatingRole, "translating"},
        {CanTranslateRole, "canTranslate"}, {MenuWhenRole, "menuWhen"}, {MenuWhoRole, "menuWho"},
    };
}
