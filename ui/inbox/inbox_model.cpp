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
    minute = clock->singleShot(std::chrono::minutes(1), [this] { _tick(); });
    if (!rows.isEmpty())
        emit dataChanged(index(0), index(int(rows.size()) - 1), {StampRole});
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
        connect(store, &QObject::destroyed, this, &InboxModel::reset);
    }
    _setClock(store ? store->clock() : Clock::system());
    reset();
}

void InboxModel::reset()
{
    QList<Conversation> next = store ? store->conversations() : QList<Conversation>();
    // A reload that keeps the same rows in the same order (a reconnect, a pull to refresh) only
    // changes their contents: the view keeps its delegates and its scroll position.
    const bool sameRows = !rows.isEmpty() && next.size() == rows.size()
                          && std::equal(next.cbegin(), next.cend(), rows.cbegin(),
                                        [](const Conversation &a, const Conversation &b) { return a.id == b.id; });
    if (sameRows) {
        rows = std::move(next);
        emit dataChanged(index(0), index(int(rows.size()) - 1));
        return;
    }
    beginResetModel();
    rows = std::move(next);
    endResetModel();
}

void InboxModel::move(int from, int to)
{
    if (!store || from < 0 || from >= rows.size() || to < 0 || to >= rows.size() || rows.size() != store->conversations().size()) {
        reset();
        return;
    }
    if (from != to) {
        // beginMoveRows counts the destination before the move.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        rows.move(from, to);
        endMoveRows();
    }
    change(to);
}

void InboxModel::change(int row)
{
    if (!store || row < 0 || row >= store->conversations().size())
        return;
    if (rows.size() != store->conversations().size()) {
        reset();
        return;
    }
    rows[row] = store->conversations().at(row);
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

int InboxModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows.size()); }

QVariant InboxModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const Conversation &c = rows.at(index.row());
    switch (role) {
    case IdRole: return c.id;
    case NameRole: return json::_cleanUtf16(c.name);
    case PhoneRole: return json::_cleanUtf16(c.phone);
    case ShowPhoneRole: return !c.phone.isEmpty() && c.phone != c.name;
    case InitialsRole: return c.initials();
    case UnreadRole: return c.unreadCount;
    case UnreadTextRole: return inbox::unreadPill(c.unreadCount);
    case BotActiveRole: return c.botActive;
    case PreviewRole: {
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
        connect(source, &QAbstractItemModel::modelReset, this, [this] { update(compute()); });
        connect(source, &QAbstractItemModel::rowsMoved, this, [this] { update(compute()); });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this] { update(compute()); });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { update(compute()); });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                    // The clock's tick touches only the stamps: nothing to filter or sort again.
                    if (roles == QList<int>{InboxModel::StampRole}) {
                        if (!rows.isEmpty())
                            emit dataChanged(index(0), index(int(rows.size()) - 1), roles);
                        return;
                    }
                    update(compute(), first.row() == last.row() ? first.row() : -2);
                });
    }
    beginResetModel();
    rows = compute();
    ids.clear();
    for (int r : std::as_const(rows))
        ids << idOfSource(r);
    endResetModel();
}

void InboxProxy::setRules(const QString &f, const QString &q, bool w)
{
    filter = f;
    query = q;
    waiting = w;
    update(compute());
}

QList<int> InboxProxy::compute() const
{
    QList<int> out;
    if (!source)
        return out;
    const int n = source->rowCount();
    out.reserve(n);
    for (int row = 0; row < n; ++row) {
        const Conversation &c = source->at(row);
        if (inbox::passesFilter(c, filter) && inbox::matchesQuery(c, query))
            out.append(row);
    }
    if (waiting) {
        std::stable_sort(out.begin(), out.end(),
                         [this](int a, int b) { return inbox::waitingBefore(source->at(a), source->at(b)); });
    }
    return out;
}

QString InboxProxy::idOfSource(int sourceRow) const { return source ? source->at(sourceRow).id : QString(); }

void InboxProxy::update(QList<int> next, int changedSourceRow)
{
    QStringList nextIds;
    nextIds.reserve(next.size());
    for (int r : std::as_const(next))
        nextIds << idOfSource(r);
    const qsizetype n = ids.size();
    const qsizetype m = nextIds.size();
    // Where the two orders first and last differ.
    qsizetype head = 0;
    while (head < n && head < m && ids.at(head) == nextIds.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < n - head && tail < m - head && ids.at(n - 1 - tail) == nextIds.at(m - 1 - tail))
        ++tail;
    const qsizetype oldSpan = n - head - tail;
    const qsizetype newSpan = m - head - tail;

    auto moved = [&](qsizetype from, qsizetype to) {
        // One row left `from` and now stands at `to` (in the new order); the rest kept their order.
        beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
        rows = std::move(next);
        ids = std::move(nextIds);
        endMoveRows();
    };

    if (oldSpan == 0 && newSpan == 0) {
        rows = std::move(next);
    } else if (oldSpan == newSpan && oldSpan >= 2 && ids.at(head) == nextIds.at(head + newSpan - 1)
               && std::equal(ids.cbegin() + head + 1, ids.cbegin() + head + oldSpan, nextIds.cbegin() + head)) {
        moved(head, head + newSpan - 1); // moved down
    } else if (oldSpan == newSpan && oldSpan >= 2 && ids.at(head + oldSpan - 1) == nextIds.at(head)
               && std::equal(ids.cbegin() + head, ids.cbegin() + head + oldSpan - 1, nextIds.cbegin() + head + 1)) {
        moved(head + oldSpan - 1, head); // moved up, as a row with a new message does
    } else if (oldSpan == 0 && newSpan == 1) {
        beginInsertRows({}, int(head), int(head));
        rows = std::move(next);
        ids = std::move(nextIds);
        endInsertRows();
    } else if (oldSpan == 1 && newSpan == 0) {
        beginRemoveRows({}, int(head), int(head));
        rows = std::move(next);
        ids = std::move(nextIds);
        endRemoveRows();
    } else {
        beginResetModel();
        rows = std::move(next);
        ids = std::move(nextIds);
        endResetModel();
        return;
    }
    // Contents: the one changed row, or every row when the source did not say which.
    if (changedSourceRow >= 0) {
        const qsizetype at = rows.indexOf(changedSourceRow);
        if (at >= 0)
            emit dataChanged(index(int(at)), index(int(at)));
    } else if (changedSourceRow == -2 && !rows.isEmpty()) {
        emit dataChanged(index(0), index(int(rows.size()) - 1));
    }
}

QString InboxProxy::idAt(int row) const
{
    return row >= 0 && row < rows.size() ? idOfSource(rows.at(row)) : QString();
}

int InboxProxy::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows.size()); }

QVariant InboxProxy::data(const QModelIndex &index, int role) const
{
    if (!source || !index.isValid() || index.row() >= rows.size())
        return {};
    return source->data(source->index(rows.at(index.row())), role);
}

QHash<int, QByteArray> InboxProxy::roleNames() const { return source ? source->roleNames() : QHash<int, QByteArray>(); }
