#pragma once

#include "chat_store.h"
#include "fake_clock.h"
#include "local_store.h"
#include "service_fixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

// A signed-in agent with a chat store on the fixture's service, and (unless told otherwise) a
// real local database in `databaseDir`. Records what the store asks the notifier and the call
// service to do.
struct ChatSession
{
    ChatSession(ServiceFixture &fixture, const QString &databaseDir, bool withStore = true,
                const QString &who = QStringLiteral("agent@tolvan.demo"))
        : api(fixture.makeClient())
    {
        ServiceFixture::wait(api->signIn(who, ServiceFixture::password));
        if (withStore) {
            store = ServiceFixture::wait(LocalStore::open(api->staff->id, databaseDir));
            api->store = store;
        }
        clock.setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 12, 437)));
        chat = std::make_unique<ChatStore>(api.get(), &clock);
        ChatStore::Listeners listeners;
        listeners.showNotification = [this](QString body, QString id, QString title) { shown << QStringList{title, body, id}; };
        listeners.setBadge = [this](int count) { badges << count; };
        listeners.incomingCall = [this](QString callId, QString name, std::optional<QString> from, QString offer) {
            calls << QStringList{QStringLiteral("incoming"), callId, name, from.value_or(QStringLiteral("<none>")), offer};
        };
        listeners.callEndedElsewhere = [this](QString callId) { calls << QStringList{QStringLiteral("ended"), callId}; };
        chat->setListeners(std::move(listeners));
    }

    ~ChatSession()
    {
        chat->dispose();
        chat.reset();
        if (store)
            ServiceFixture::wait(store->close());
    }

    // Attempts counted for an outbox row, read from the database file itself.
    int attempts(const QString &rowId) const
    {
        const QString name = QUuid::createUuid().toString();
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(store->path());
            db.open();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT attempts FROM outbox WHERE id = ?"));
            q.addBindValue(rowId);
            if (q.exec() && q.next())
                n = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    }

    QStringList outboxTexts() const
    {
        QStringList out;
        for (const QueuedMessage &m : ServiceFixture::wait(store->outbox()))
            out << m.text;
        return out;
    }

    std::unique_ptr<ApiClient> api;
    std::shared_ptr<LocalStore> store;
    // The one clock of the session's waits: reconnect and typing hold.
    FakeClock clock;
    std::unique_ptr<ChatStore> chat;
    QList<QStringList> shown; // title, body, conversation id
    QList<int> badges;
    QList<QStringList> calls;
};
