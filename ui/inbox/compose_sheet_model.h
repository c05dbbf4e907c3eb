#pragma once

#include "models/customers.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlEngine>

#include "chat_store.h"

// The new-chat sheet: the contacts, filtered by name or number, each with the conversation it
// would open.
class ComposeSheetModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatStore *store READ getStore WRITE setStore NOTIFY loadingChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString query READ getQuery WRITE setQuery NOTIFY queryChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, PhoneRole, InitialsRole, ThreadIdRole, TemplateOnlyRole };

    explicit ComposeSheetModel(QObject *parent = nullptr);

    ChatStore *getStore() const { return store; }
    // Setting the store loads the contacts.
    void setStore(ChatStore *store);
    bool isLoading() const { return loading; }
    QString getQuery() const { return query; }
    void setQuery(const QString &query);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // What tapping a row does: the conversation to open, or the sentence to show.
    Q_INVOKABLE QString threadIdAt(int row) const;
    Q_INVOKABLE QString noChatText(int row) const;

signals:
    void loadingChanged();
    void queryChanged();

private:
    QCoro::Task<void> _load();
    void refilter();

    QPointer<ChatStore> store;
    bool loading = false;
    QString query;
    QList<Subscriber> contacts;
    QList<int> shown;
    int loads = 0; // only the answer of the newest load is used
};
