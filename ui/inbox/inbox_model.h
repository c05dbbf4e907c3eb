#pragma once

#include "models/conversation.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

#include "chat_store.h"
#include "clock.h"

#include <memory>

// The inbox rows as the chat store holds them, announced row by row: a conversation that gets a
// message moves, a changed unread count is one dataChanged with the roles it touched, and only a
// whole new list resets. The rows are read from the store; only their ids are kept, to tell a
// reload of the same rows from a new list.
class InboxModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ConversationListModel")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        PhoneRole,
        ShowPhoneRole,
        InitialsRole,
        UnreadRole,
        UnreadTextRole,
        BotActiveRole,
        PreviewRole,
        StampRole,
    };
    Q_ENUM(Role)

    explicit InboxModel(QObject *parent = nullptr);

    // The store's clock gives the stamps and moves them on each minute.
    void setStore(ChatStore *store);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Conversation &at(int row) const { return store->conversations().at(row); }
    // The id of `row` as last announced; stays the old one until a reset has been announced.
    const QString &idAt(int row) const { return ids.at(row); }

private:
    void reset();
    void move(int from, int to);
    void change(int row, ChatStore::Fields fields);
    // True when the store's rows are the announced ones.
    bool inStep() const;

    void _setClock(Clock *clock);
    void _tick();

    QPointer<ChatStore> store;
    QStringList ids;
    Clock *clock = Clock::system();
    std::unique_ptr<Clock::Timer> minute; // stamps move on with the clock
};

// Filter, search text and order of the inbox, over InboxModel. Kept by hand rather than by a
// sort-filter proxy: that one reports a moved source row as a layout change, and the list view
// answers a layout change by rebuilding every delegate. Here a moved row is one move, and a
// changed row that stays in and in place is one dataChanged.
class InboxProxy : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ConversationListModel")
public:
    explicit InboxProxy(QObject *parent = nullptr);

    void setSourceModel(InboxModel *source);
    void setRules(const QString &filter, const QString &query, bool waiting);
    QString idAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // The source rows to show, in the order to show them.
    QList<int> compute() const;
    bool shows(int sourceRow) const;
    // Whether a change of `roles` can change which rows show, or their order.
    bool touchesRules(const QList<int> &roles) const;
    // The ids of the rows shown, read through the source.
    QStringList shownIds() const;
    // Moves to `next` from the rows whose ids were `shown` with the fewest signals: nothing, one
    // move, one insertion, one removal, or a reset.
    void update(QList<int> next, const QStringList &shown, int changedSourceRow = -1, const QList<int> &roles = {});

    void sourceMoved(int first, int last, int destination);
    void sourceChanged(int first, int last, const QList<int> &roles);
    // Where source row `sourceRow` stands or would stand, when rows keep the source's order.
    qsizetype slotOf(int sourceRow) const;

    InboxModel *source = nullptr;
    QList<int> rows;   // proxy row -> source row
    QStringList before; // the shown ids while the source adds, removes or resets rows
    QString filter = QStringLiteral("all");
    QString query;
    bool waiting = false;
};
