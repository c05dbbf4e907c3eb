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
        int n = -1;
        readFile([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT attempts FROM outbox WHERE id = ?"));
            q.addBindValue(rowId);
            if (q.exec() && q.next())
                n = q.value(0).toInt();
        });
        return n;
    }

    // The outbox rows as the database file holds them now, read without the store's thread or the
    // main loop; none when the file does not open.
    std::optional<QList<QueuedMessage>> queuedInFile() const
    {
        std::optional<QList<QueuedMessage>> rows;
        readFile([&](QSqlDatabase &db) {
            rows.emplace();
            QSqlQuery q(QStringLiteral("SELECT id, conversation_id, text, created_at FROM outbox ORDER BY rowid"), db);
            while (q.next())
                rows->append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong())});
        });
        return rows;
    }

    QStringList outboxTexts() const
    {
        QStringList out;
        for (const QueuedMessage &m : ServiceFixture::wait(store->outbox()))
            out << m.text;
        return out;
    }

    // Runs `read` on a connection of its own to the store's database file, when it opens.
    template<typename Read>
    void readFile(Read read) const
    {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(store->path());
            if (db.open())
                read(db);
        }
        QSqlDatabase::removeDatabase(name);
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
