#pragma once

#include "models/conversation.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QSortFilterProxyModel>
#include <QTimer>

#include "chat_store.h"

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

    void setStore(ChatStore *store);
    // A clock for tests; by default the wall clock.
    void setNow(std::function<QDateTime()> now);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Conversation &at(int row) const { return rows.at(row); }
    const QList<Conversation> &all() const { return rows; }

private:
    void reset();
    void move(int from, int to);
    void change(int row);

    QPointer<ChatStore> store;
    QList<Conversation> rows;
    std::function<QDateTime()> now;
    QTimer minute; // stamps move on with the clock
};

// Filter, search text and order of the inbox, over InboxModel.
class InboxProxy : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ConversationListModel")
public:
    explicit InboxProxy(QObject *parent = nullptr);

    void setRules(const QString &filter, const QString &query, bool waiting);
    QString idAt(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    const InboxModel *inbox() const;
    QString filter = QStringLiteral("all");
    QString query;
    bool waiting = false;
};
