/*
 * Turns the store's list into rows for the view and layers the filter, search text and order on
 * top. InboxModel mirrors the store's signals: it reads contents live from the store but remembers
 * the announced ids. InboxProxy keeps a list of source row numbers and translates each source
 * signal into its own. Its steps depend on when ids are read: they must be taken before the source
 * changes, or after the numbers were adjusted, or they would name other conversations. Without the
 * waiting order, `rows` is ascending, and the binary search in slotOf relies on that.
 */
#include "inbox/inbox_model.h"

#include "chat_store.h"
#include "inbox/inbox_rules.h"
#include "json.h"

InboxModel::InboxModel(QObject *parent) : QAbstractListModel(parent) { _setClock(Clock::system()); }

void InboxModel::_setClock(Clock *c)
{
    clock = c ? c : Clock::system();
    minute = clock->singleShot(std::chrono::minutes(1), [this] { _tick(); });
}

void InboxModel::_tick()
{
    // The timer fires once, so each tick sets the next one. Only the stamps are announced, as they
    // alone depend on the current time.
    minute = clock->singleShot(std::chrono::minutes(1), [this] { _tick(); });
    if (!ids.isEmpty())
        emit dataChanged(index(0), index(int(ids.size()) - 1), {StampRole});
}

void InboxModel::setStore(ChatStore *s)
{
    if (store)
        disconnect(store, nullptr, this, nullptr);
    store = s;
    if (store) {
        connect(store, &ChatStore::conversationsReset, this, &InboxModel::reset);
        connect(store, &ChatStore::conversationMoved, this, &InboxModel::move);
        connect(store, &ChatStore::conversationChanged, this, &InboxModel::change);
        // Qt clears QPointers before it sends `destroyed`, so reset then sees no store and empties
        // the rows.
        connect(store, &QObject::destroyed, this, &InboxModel::reset);
    }
    // The clock is switched before the reset, so stamps read in answer to it already use the new
    // one.
    _setClock(store ? store->clock() : Clock::system());
    reset();
}

// Compares sizes only. A list of equal length in another order passes, which is why change also
// compares the row's id.
bool InboxModel::inStep() const { return store && store->conversations().size() == ids.size(); }

void InboxModel::reset()
{
    static const QList<Conversation> none;
    const QList<Conversation> &next = store ? store->conversations() : none;
    // A reload that keeps the same rows in the same order (a reconnect, a pull to refresh) only
    // changes their contents: the view keeps its delegates and its scroll position.
    const bool sameRows = !ids.isEmpty() && next.size() == ids.size()
                          && std::equal(next.cbegin(), next.cend(), ids.cbegin(),
                                        [](const Conversation &c, const QString &id) { return c.id == id; });
    if (sameRows) {
        // No roles are given, which Qt takes as all of them; the proxy then filters and sorts
        // again.
        emit dataChanged(index(0), index(int(ids.size()) - 1));
        return;
    }
    beginResetModel();
    ids.clear();
    ids.reserve(next.size());
    for (const Conversation &c : next)
        ids.append(c.id);
    endResetModel();
}

void InboxModel::move(int from, int to)
{
    // When the announced rows and the store's have drifted apart, the positions cannot be relied
    // on, so the whole list is read again.
    if (!inStep() || from < 0 || from >= ids.size() || to < 0 || to >= ids.size()) {
        reset();
        return;
    }
    // Qt refuses a move onto the row's own place, so it must not be started. For a real move of
    // row 0 to 2, beginMoveRows gets 3, whereas the list's own move takes 2; upwards, both take
    // `to` itself.
    if (from == to)
        return;
    // beginMoveRows counts the destination before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    ids.move(from, to);
    endMoveRows();
}

void InboxModel::change(int row, ChatStore::Fields fields)
{
    if (!store || row < 0 || row >= store->conversations().size())
        return;
    if (!inStep() || ids.at(row) != store->conversations().at(row).id) {
        reset();
        return;
    }
    // If none of the three fields is set, the list stays empty and stands for all roles, so the
    // whole row is read again.
    QList<int> roles;
    if (fields.testFlag(ChatStore::Field::Unread))
        roles << UnreadRole << UnreadTextRole;
    if (fields.testFlag(ChatStore::Field::Preview))
        roles << PreviewRole;
    if (fields.testFlag(ChatStore::Field::Time))
        roles << StampRole;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, roles);
}

int InboxModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(ids.size()); }

QVariant InboxModel::data(const QModelIndex &index, int role) const
{
    // Contents come from the store, so while its list and the announced ids differ in length a row
    // yields nothing rather than another conversation's data or a read past the end.
    if (!index.isValid() || !inStep() || index.row() >= ids.size())
        return {};
    const Conversation &c = at(index.row());
    switch (role) {
    case IdRole: return c.id;
    case NameRole: return json::_cleanUtf16(c.name);
    case PhoneRole: return json::_cleanUtf16(c.phone);
    // A conversation whose name is its number would otherwise show the number twice.
    case ShowPhoneRole: return !c.phone.isEmpty() && c.phone != c.name;
    case InitialsRole: return c.initials();
    case UnreadRole: return c.unreadCount;
    case UnreadTextRole: return inbox::unreadPill(c.unreadCount);
    case BotActiveRole: return c.botActive;
    case PreviewRole: {
        // A missing text and an empty one get the same placeholder.
        const QString text = c.lastMessageText.value_or(QString());
        return text.isEmpty() ? QStringLiteral("No messages yet") : json::_cleanUtf16(text);
    }
    case StampRole: return inbox::stamp(c.lastMessageAt, clock->now());
    }
    return {};
}

QHash<int, QByteArray> InboxModel::roleNames() const
{
    return {
        {IdRole, "conversationId"}, {NameRole, "name"},         {PhoneRole, "phone"},
        {ShowPhoneRole, "showPhone"}, {InitialsRole, "initials"}, {UnreadRole, "unreadCount"},
        {UnreadTextRole, "unreadText"}, {BotActiveRole, "botActive"}, {PreviewRole, "preview"},
        {StampRole, "stamp"},
    };
}

InboxProxy::InboxProxy(QObject *parent) : QAbstractListModel(parent) {}

void InboxProxy::setSourceModel(InboxModel *model)
{
    if (source)
        disconnect(source, nullptr, this, nullptr);
    source = model;
    if (source) {
        // Rows added, removed or replaced: the ids shown before are kept for the comparison.
        const auto keep = [this] { before = shownIds(); };
        // By now the source's ids are the new ones, so the old ones must come from `before`.
        // Comparing the two lets a source reset reach the view as less: if A B C became A C, the
        // view sees one removal.
        const auto redo = [this] { update(compute(), std::exchange(before, {})); };
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, keep);
        connect(source, &QAbstractItemModel::modelReset, this, redo);
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, keep);
        connect(source, &QAbstractItemModel::rowsInserted, this, redo);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, keep);
        connect(source, &QAbstractItemModel::rowsRemoved, this, redo);
        connect(source, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                    sourceMoved(first, last, destination);
                });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                    sourceChanged(first.row(), last.row(), roles);
                });
    }
    beginResetModel();
    rows = compute();
    endResetModel();
}

void InboxProxy::setRules(const QString &f, const QString &q, bool w)
{
    const QStringList shown = shownIds();
    filter = f;
    query = q;
    waiting = w;
    // compute uses the rules just set, while `shown` describes the rows the view still has.
    update(compute(), shown);
}

bool InboxProxy::shows(int sourceRow) const
{
    // The row must exist in the store at this moment, because at() reads the store's list without
    // a check.
    const Conversation &c = source->at(sourceRow);
    return inbox::passesFilter(c, filter) && inbox::matchesQuery(c, query);
}

QList<int> InboxProxy::compute() const
{
    QList<int> out;
    if (!source)
        return out;
    const int n = source->rowCount();
    out.reserve(n);
    for (int row = 0; row < n; ++row) {
        if (shows(row))
            out.append(row);
    }
    if (waiting) {
        // Stable, so conversations that tie keep the source's order.
        std::stable_sort(out.begin(), out.end(),
                         [this](int a, int b) { return inbox::waitingBefore(source->at(a), source->at(b)); });
    }
    return out;
}

bool InboxProxy::touchesRules(const QList<int> &roles) const
{
    // An empty list means that anything may have changed.
    if (roles.isEmpty())
        return true;
    for (int role : roles) {
        switch (role) {
        case InboxModel::UnreadRole:
            // The unread count decides membership under the "unread" filter and can shift the
            // place in the waiting order.
            if (waiting || filter == QLatin1String("unread"))
                return true;
            break;
        case InboxModel::StampRole:
            if (waiting)
                return true;
            break;
        case InboxModel::BotActiveRole:
            if (filter == QLatin1String("mine"))
                return true;
            break;
        case InboxModel::NameRole:
        case InboxModel::PhoneRole:
        case InboxModel::PreviewRole:
            if (!query.isEmpty())
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

QStringList InboxProxy::shownIds() const
{
    QStringList out;
    out.reserve(rows.size());
    for (int r : rows)
        out.append(source->idAt(r));
    return out;
}

qsizetype InboxProxy::slotOf(int sourceRow) const
{
    // Works only on ascending rows, so not in the waiting order. With rows 0, 2, 5 it gives 1 for
    // source row 2 and 2 for the absent 3; past the last it gives rows.size(), so callers check
    // the slot before reading it.
    return std::lower_bound(rows.cbegin(), rows.cend(), sourceRow) - rows.cbegin();
}

void InboxProxy::sourceMoved(int first, int last, int destination)
{
    // Every shown row keeps its conversation: renumber the source rows the move shifted.
    const int count = last - first + 1;
    // Maps a row number from before the move to the one after it; `destination` is counted before
    // the move. Moving row 1 with destination 4 sends 1 to 3, 2 to 1 and 3 to 2. Moving row 3 with
    // destination 1 sends 3 to 1, 1 to 2 and 2 to 3.
    const auto renumber = [=](int r) {
        if (destination > last) {
            if (r >= first && r <= last)
                return r + destination - 1 - last;
            return r > last && r < destination ? r - count : r;
        }
        if (r >= first && r <= last)
            return r - first + destination;
        return r >= destination && r < first ? r + count : r;
    };
    if (waiting || count != 1) {
        // The source has already moved its ids, so shownIds names the right conversations only
        // once the numbers are adjusted.
        for (int &r : rows)
            r = renumber(r);
        const QStringList shown = shownIds();
        // Ties in the waiting order fall back on the source's order, so the whole order is redone.
        update(compute(), shown);
        return;
    }
    // Shown rows keep the source's order: the moved row leaves its slot and takes the one its new
    // place gives it, or goes or comes when it stopped or started matching on the way.
    const int to = renumber(first);
    // `rows` still holds the old numbers here, so the row is looked up by its old place, while
    // shows needs the new one because the store has already moved.
    const qsizetype at = slotOf(first);
    const bool wasShown = at < rows.size() && rows.at(at) == first;
    const bool isShown = shows(to);
    // Its slot among the others, whose order renumbering keeps: those that end up before `to`.
    const int bound = first < to ? to + 1 : to;
    // With rows 0, 2, 3 and source row 0 moving to 2, the bound is 3 and slotOf gives 2. The moved
    // row itself was counted, so the slot becomes 1, and the rows end as 1, 2, 3.
    qsizetype slot = slotOf(bound);
    if (wasShown && first < bound)
        --slot;
    // Renumbered first, so that every row shows the same conversation while the signals go out.
    for (int &r : rows)
        r = renumber(r);
    // If the slot stays the same, only hidden rows were passed: the new numbers are enough and the
    // view hears nothing.
    if (wasShown && isShown && slot != at) {
        beginMoveRows({}, int(at), int(at), {}, int(slot > at ? slot + 1 : slot));
        rows.move(at, slot);
        endMoveRows();
    } else if (wasShown && !isShown) {
        beginRemoveRows({}, int(at), int(at));
        rows.removeAt(at);
        endRemoveRows();
    } else if (!wasShown && isShown) {
        beginInsertRows({}, int(slot), int(slot));
        rows.insert(slot, to);
        endInsertRows();
    }
}

void InboxProxy::sourceChanged(int first, int last, const QList<int> &roles)
{
    const bool rules = touchesRules(roles);
    if (first != last) {
        // The clock's tick touches only the stamps: nothing to filter or sort again.
        if (!rules || roles == QList<int>{InboxModel::StampRole}) {
            if (!rows.isEmpty())
                emit dataChanged(index(0), index(int(rows.size()) - 1), roles);
            return;
        }
        // Ids can be read after the change because dataChanged leaves the source's rows in place.
        // The -2 asks for a content signal on every shown row.
        update(compute(), shownIds(), -2, roles);
        return;
    }
    if (!rules) {
        // The waiting order is not ascending, so the row has to be searched for one by one. Either
        // way it may be hidden, and then there is nothing to announce.
        const qsizetype at = waiting ? rows.indexOf(first) : slotOf(first);
        if (at >= 0 && at < rows.size() && rows.at(at) == first)
            emit dataChanged(index(int(at)), index(int(at)), roles);
        return;
    }
    if (waiting) {
        // A changed row may shift in the waiting order, so the order is worked out anew and
        // compared.
        update(compute(), shownIds(), first, roles);
        return;
    }
    const qsizetype at = slotOf(first);
    const bool wasShown = at < rows.size() && rows.at(at) == first;
    const bool isShown = shows(first);
    if (wasShown && isShown) {
        emit dataChanged(index(int(at)), index(int(at)), roles);
    } else if (wasShown) {
        beginRemoveRows({}, int(at), int(at));
        rows.removeAt(at);
        endRemoveRows();
    } else if (isShown) {
        // slotOf gives the place the absent row would take, so inserting there keeps the rows
        // ascending.
        beginInsertRows({}, int(at), int(at));
        rows.insert(at, first);
        endInsertRows();
    }
}

void InboxProxy::update(QList<int> next, const QStringList &ids, int changedSourceRow, const QList<int> &roles)
{
    // The new ids are gathered before `next` is moved from. `ids` must describe the rows the view
    // has now, since the positions in the signals are worked out from it.
    QStringList nextIds;
    nextIds.reserve(next.size());
    for (int r : std::as_const(next))
        nextIds << source->idAt(r);
    const qsizetype n = ids.size();
    const qsizetype m = nextIds.size();
    // Where the two orders first and last differ.
    qsizetype head = 0;
    while (head < n && head < m && ids.at(head) == nextIds.at(head))
        ++head;
    qsizetype tail = 0;
    // The tail stops where the head ended, so no row is counted in both and the spans cannot turn
    // negative.
    while (tail < n - head && tail < m - head && ids.at(n - 1 - tail) == nextIds.at(m - 1 - tail))
        ++tail;
    const qsizetype oldSpan = n - head - tail;
    const qsizetype newSpan = m - head - tail;

    // The rows are swapped between begin and end, as Qt requires of a model.
    auto moved = [&](qsizetype from, qsizetype to) {
        // One row left `from` and now stands at `to` (in the new order); the rest kept their order.
        beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
        rows = std::move(next);
        endMoveRows();
    };

    if (oldSpan == 0 && newSpan == 0) {
        // The ids match, but the source rows behind them may have new numbers, so the list is
        // still replaced.
        rows = std::move(next);
    } else if (oldSpan == newSpan && oldSpan >= 2 && ids.at(head) == nextIds.at(head + newSpan - 1)
               && std::equal(ids.cbegin() + head + 1, ids.cbegin() + head + oldSpan, nextIds.cbegin() + head)) {
        // From A B C to B C A, the first id is now last and the others follow unchanged. Two
        // swapped neighbours fit this case and the next, and are announced as moved down.
        moved(head, head + newSpan - 1); // moved down
    } else if (oldSpan == newSpan && oldSpan >= 2 && ids.at(head + oldSpan - 1) == nextIds.at(head)
               && std::equal(ids.cbegin() + head, ids.cbegin() + head + oldSpan - 1, nextIds.cbegin() + head + 1)) {
        // From A B C to C A B, the last id comes first, so row 2 moves to 0.
        moved(head + oldSpan - 1, head); // moved up, as a row with a new message does
    } else if (oldSpan == 0 && newSpan == 1) {
        beginInsertRows({}, int(head), int(head));
        rows = std::move(next);
        endInsertRows();
    } else if (oldSpan == 1 && newSpan == 0) {
        beginRemoveRows({}, int(head), int(head));
        rows = std::move(next);
        endRemoveRows();
    } else {
        // Anything else, such as two rows gone at once, is a reset. The view then reads every row
        // again, so the content signals below are skipped.
        beginResetModel();
        rows = std::move(next);
        endResetModel();
        return;
    }
    // Contents: the one changed row, or every row when the source did not say which.
    if (changedSourceRow >= 0) {
        // Looked up in the new order, where the row may have moved; -1 means it is now filtered
        // out. The default argument of -1 announces no contents at all.
        const qsizetype at = rows.indexOf(changedSourceRow);
        if (at >= 0)
            emit dataChanged(index(int(at)), index(int(at)), roles);
    } else if (changedSourceRow == -2 && !rows.isEmpty()) {
        emit dataChanged(index(0), index(int(rows.size()) - 1), roles);
    }
}

QString InboxProxy::idAt(int row) const
{
    return row >= 0 && row < rows.size() ? source->idAt(rows.at(row)) : QString();
}

int InboxProxy::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows.size()); }

QVariant InboxProxy::data(const QModelIndex &index, int role) const
{
    if (!source || !index.isValid() || index.row() >= rows.size())
        return {};
    // Roles are the source's own, so they pass through unchanged here and in the dataChanged
    // signals; only the row is translated.
    return source->data(source->index(rows.at(index.row())), role);
}

QHash<int, QByteArray> InboxProxy::roleNames() const { return source ? source->roleNames() : QHash<int, QByteArray>(); }
