#pragma once

#include "models/conversation.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace localstore { class Worker; }

// The on-device database of one staff member: the conversation cache, the thread cache, the
// outbox, the booking cache and the sync cursors. SQLite runs on a worker thread the store owns;
// operations run there one at a time in call order and their results come back on the caller's
// thread. No operation ever fails towards its caller: errors are logged with "[LocalStore] " and
// turn into a neutral result.
class LocalStore : public QObject
{
    Q_OBJECT
public:
    ~LocalStore() override;

    // Opens, creating when needed, the database of `staffId` in `directory` (the platform's data
    // directory when empty). None when it cannot be opened.
    static QCoro::Task<std::shared_ptr<LocalStore>> open(QString staffId, QString directory = QString());
    // The database file name for a staff id: derived from a hash, so that no part of the id
    // reaches the file system.
    static QString fileNameFor(const QString &staffId);
    static QString defaultDirectory();
    // Jobs asked of any store and not yet answered (a shut-down waits for them).
    static int jobsInFlight() { return inFlight.load(); }

    QString path() const { return filePath; }

    // Bumped by every clear() and close(): a write that names an older generation is dropped, so
    // a fetch that started before a workspace switch or a sign-out cannot refill the store.
    quint64 generation() const { return currentGeneration; }

    // Where a conversation row sits in conversations()' order: newest activity first, rows without
    // activity last, equal times in the order the rows were first written.
    struct Placement
    {
        std::optional<qint64> at; // the activity time in ms since the epoch, as stored
        qint64 rowid = 0;
        bool before(const Placement &other) const
        {
            if (at != other.at)
                return at && (!other.at || *at > *other.at);
            return rowid < other.rowid;
        }
    };
    // What a conversation write reached: each written object's placement, index for index, and
    // the number of rows the cache holds after it (left at 0 after a write that replaced the
    // cache, which then holds exactly the rows written).
    struct Written
    {
        QList<Placement> placements;
        qsizetype total = 0;
    };

    // Conversation objects, newest "lastMessageAt" first.
    QCoro::Task<QList<QJsonObject>> conversations();
    // One row as eachConversation hands it over: its stored text, valid only during the visit, and
    // its placement. object() decodes the text; a row that is not a JSON object fails the whole read.
    struct StoredRow
    {
        QByteArrayView text;
        Placement place;
        QJsonObject object() const;
    };
    // The same rows in the same order, each handed to `visit` on the store's thread as it is read,
    // so that a caller can turn them into records without holding every object at once.
    // False when the read failed part way; `visit` may have seen some rows by then.
    QCoro::Task<bool> eachConversation(std::function<void(const StoredRow &)> visit);
    // One transaction. Empty and not `replace`: nothing happens; `replace` empties the cache first.
    QCoro::Task<void> saveConversations(QList<QJsonObject> objects, bool replace,
                                        std::optional<quint64> startedUnder = std::nullopt);
    // The same write, telling whether it reached the database: none when it did not; otherwise,
    // when `withPlacements`, where each written row now sits and how many rows there are (left
    // empty when not asked for). `texts`, when it holds one entry per object, is each object's
    // JSON text as it arrived, stored as it stands instead of being written anew from the object.
    // `keep`, when given, is waited for on the store's thread before the commit, and the write is
    // undone (and reported as not made) unless it gives true; whoever gives it must not wait on
    // the store meanwhile.
    QCoro::Task<std::optional<Written>> writeConversations(QList<QJsonObject> objects, bool replace,
                                                           std::optional<quint64> startedUnder, bool withPlacements,
                                                           QList<QByteArray> texts = {}, QFuture<bool> keep = {});

    QCoro::Task<std::optional<QJsonObject>> thread(QString conversationId);
    QCoro::Task<void> saveThread(QString conversationId, QJsonObject answer,
                                 std::optional<quint64> startedUnder = std::nullopt);

    // Outbox rows in the order they were queued; only those of one conversation when given.
    QCoro::Task<QList<QueuedMessage>> outbox(std::optional<QString> conversationId = std::nullopt);
    // True once the row is on disk; false when it was not written.
    QCoro::Task<bool> enqueue(QString conversationId, QDateTime createdAt, QString id, QString text);
    QCoro::Task<void> dequeue(QString id);
    // One more attempt, and "Not delivered yet" as the last failure.
    QCoro::Task<void> recordAttempt(QString id);

    // Booking objects in the order the service sent them.
    QCoro::Task<QList<QJsonObject>> bookings();
    QCoro::Task<void> saveBookings(QList<QJsonObject> objects, bool replace,
                                   std::optional<quint64> startedUnder = std::nullopt);

    QCoro::Task<std::optional<QString>> cursor(QString key);
    QCoro::Task<void> setCursor(QString key, QString value, std::optional<quint64> startedUnder = std::nullopt);

    // Every row of every table, cursors included.
    QCoro::Task<void> clear();
    QCoro::Task<void> close();

    static inline const QString conversationsCursor = QStringLiteral("conversations_since");
    static inline const QString bookingsCursor = QStringLiteral("bookings_since");

private:
    static inline std::atomic<int> inFlight{0};
    LocalStore();
    bool current(const std::optional<quint64> &startedUnder, const char *what) const;
    // Queues a job on the worker thread; jobs run in the order they were queued.
    template<typename T>
    QCoro::Task<T> run(const char *failure, T neutral, std::function<T(localstore::Worker &)> job);
    QCoro::Task<void> runVoid(const char *failure, std::function<void(localstore::Worker &)> job);
    QFuture<std::optional<Written>> postConversations(QList<QJsonObject> objects, bool replace,
                                                      std::optional<quint64> startedUnder, bool withPlacements,
                                                      QList<QByteArray> texts, QFuture<bool> keep);
    template<typename T>
    QFuture<T> post(const char *failure, T neutral, std::function<T(localstore::Worker &)> job);

    QThread workerThread;
    localstore::Worker *worker = nullptr; // lives on workerThread
    QString filePath;
    quint64 currentGeneration = 1;
};
