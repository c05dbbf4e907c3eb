#pragma once

#include "models/conversation.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

#include "chat_store.h"
#include "clock.h"

#include <memory>

// The inbox rows, kept in step with the chat store row by row: a conversation that gets a message
// moves, a changed unread count is one dataChanged, and only a whole new list resets.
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

    const Conversation &at(int row) const { return rows.at(row); }
    const QList<Conversation> &all() const { return rows; }

private:
    void reset();
    void move(int from, int to);
    void change(int row);

    void _setClock(Clock *clock);
    void _tick();

    QPointer<ChatStore> store;
    QList<Conversation> rows;
    Clock *clock = Clock::system();
    std::unique_ptr<Clock::Timer> minute; // stamps move on with the clock
};

// Filter, search text and order of the inbox, over InboxModel. Kept by hand rather than by a
// sort-filter proxy: that one reports a moved source row as a layout change, and the list view
// answers a layout change by rebuilding every delegate. Here a moved row is a move.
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
    // Moves to `next` with the fewest signals: nothing, one move, one insertion, one removal, or a reset.
    void update(QList<int> next, int changedSourceRow = -1);
    QString idOfSource(int sourceRow) const;

    InboxModel *source = nullptr;
    QList<int> rows;   // proxy row -> source row
    QStringList ids;   // the ids of `rows`, to compare across source moves
    QString filter = QStringLiteral("all");
    QString query;
    bool waiting = false;
};
