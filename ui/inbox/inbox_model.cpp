#include "inbox_model.h"

#include "chat_store.h"
#include "inbox_rules.h"
#include "json.h"

InboxModel::InboxModel(QObject *parent) : QAbstractListModel(parent), now([] { return QDateTime::currentDateTime(); })
{
    minute.setInterval(60 * 1000);
    connect(&minute, &QTimer::timeout, this, [this] {
        if (!rows.isEmpty())
            emit dataChanged(index(0), index(int(rows.size()) - 1), {StampRole});
    });
    minute.start();
}

void InboxModel::setNow(std::function<QDateTime()> clock) { now = std::move(clock); }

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
    reset();
}

void InboxModel::reset()
{
    QList<Conversation> next = store ? store->conversations : QList<Conversation>();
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
    if (!store || from < 0 || from >= rows.size() || to < 0 || to >= rows.size() || rows.size() != store->conversations.size()) {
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
    if (!store || row < 0 || row >= store->conversations.size())
        return;
    if (rows.size() != store->conversations.size()) {
        reset();
        return;
    }
    rows[row] = store->conversations.at(row);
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
    case StampRole: return inbox::stamp(c.lastMessageAt, now());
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

InboxProxy::InboxProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

const InboxModel *InboxProxy::inbox() const { return qobject_cast<const InboxModel *>(sourceModel()); }

void InboxProxy::setRules(const QString &f, const QString &q, bool w)
{
    const bool orderChanged = w != waiting;
    filter = f;
    query = q;
    waiting = w;
    invalidateFilter();
    if (orderChanged)
        sort(waiting ? 0 : -1);
}

QString InboxProxy::idAt(int row) const
{
    return data(index(row, 0), InboxModel::IdRole).toString();
}

bool InboxProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const InboxModel *model = inbox();
    if (!model || sourceRow >= model->rowCount())
        return false;
    const Conversation &c = model->at(sourceRow);
    return inbox::passesFilter(c, filter) && inbox::matchesQuery(c, query);
}

bool InboxProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const InboxModel *model = inbox();
    if (!waiting || !model)
        return left.row() < right.row();
    return inbox::waitingBefore(model->at(left.row()), model->at(right.row()));
}
