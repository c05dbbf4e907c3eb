/*
 * Keeps conversations, threads, queued messages, bookings and cursors in one SQLite file per staff
 * id, which a worker thread reads and writes. The public methods pack their work into a job, and
 * post() queues it to that thread, so jobs run one after another in call order. A job that throws
 * is answered with a neutral value, so callers see failures as empty results and not as
 * exceptions. clear() and close() raise a generation number, and a write that names an older one
 * is dropped before it is queued. A store comes from open(), which gives a null pointer on
 * failure.
 */
#include "local_store.h"

#include "json.h"
#include "models/thread.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPromise>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcStore, "tolvan.store", QtInfoMsg)

namespace localstore {

// A failure inside one operation; its text follows the operation's log line.
struct StoreError
{
    QString text;
};

// Compared with the file's user_version. Raising it sends older files through migrate(), whose
// CREATE ... IF NOT EXISTS lines leave existing tables as they are, so a changed column needs a
// statement of its own.
constexpr int schemaVersion = 1;

// One statement prepared on the connection's own SQLite handle; failures carry SQLite's message.
class Statement
{
public:
    // When preparing fails, SQLite leaves `stmt` null, so the destructor that a throwing
    // constructor skips has nothing to release.
    Statement(sqlite3 *db, const char *sql) : db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // True with a row to read, false once the statement is done.
    bool step()
    {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    void reset()
    {
        // Clearing drops the bound pointers too. postConversations binds its buffers without a
        // copy, and they go out of scope at the end of each round.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    // SQLite keeps the message of the latest call on the connection, so this has to run right
    // after the call that failed.
    [[noreturn]] void fail() const { throw StoreError{QString::fromUtf8(sqlite3_errmsg(db))}; }

    sqlite3 *const db;
    sqlite3_stmt *stmt = nullptr;
};

// Owns the SQLite connection; every member runs on the store's worker thread.
class Worker : public QObject
{
public:
    // Qt ties a connection to the thread that made it, which is why openFile and shutdown both
    // arrive as queued jobs.
    QSqlDatabase db;
    // Empty when no connection is registered; shutdown() goes by this, so a second call does
    // nothing.
    QString connection;
    bool isOpen = false;

    ~Worker() override { shutdown(); }

    void shutdown()
    {
        if (connection.isEmpty())
            return;
        db.close();
        // Qt wants the last copy of the connection gone before the name is removed, so the member
        // is emptied first. Queries that are still alive would hold it as well.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        connection.clear();
        isOpen = false;
    }

    QSqlQuery prepare(const QString &sql)
    {
        if (!isOpen)
            throw StoreError{QStringLiteral("the local database is closed")};
        QSqlQuery q(db);
        if (!q.prepare(sql))
            throw StoreError{q.lastError().text()};
        return q;
    }

    // The connection's own handle, for the conversation rows: a statement stepped ten thousand
    // times costs several times more through QSqlQuery than the database's own work.
    sqlite3 *handle()
    {
        if (!isOpen)
            throw StoreError{QStringLiteral("the local database is closed")};
        const QVariant h = db.driver()->handle();
        // Qt hands over the handle inside a QVariant, whose type name has to be checked before the
        // cast. The pointer belongs to the connection: it may be used until shutdown() and must
        // not be closed by the one who asks for it.
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3 *const *>(h.constData()))
            throw StoreError{QStringLiteral("the local database has no SQLite handle")};
        return *static_cast<sqlite3 *const *>(h.constData());
    }

    static void exec(QSqlQuery &q)
    {
        if (!q.exec())
            throw StoreError{q.lastError().text()};
    }

    void exec(const QString &sql)
    {
        QSqlQuery q = prepare(sql);
        exec(q);
    }

    void openFile(const QString &path)
    {
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath()))
            throw StoreError{QStringLiteral("cannot create the directory ") + info.absolutePath()};
        // Connection names are shared by the whole process; the random part keeps two open stores
        // apart.
        connection = QStringLiteral("tolvan-local-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open())
            throw StoreError{db.lastError().text()};
        isOpen = true;
        try {
            QSqlQuery mode = prepare(QStringLiteral("PRAGMA journal_mode=WAL"));
            exec(mode);
            const bool wal = mode.next() && mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            mode.finish();
            if (!wal)
                throw StoreError{QStringLiteral("the database refused the WAL journal")};
            // A queued reply must be on disk once enqueue reports it written.
            exec(QStringLiteral("PRAGMA synchronous=FULL"));
            // Waits up to five seconds for another connection's lock before a statement fails as
            // busy.
            exec(QStringLiteral("PRAGMA busy_timeout=5000"));
            migrate();
        } catch (const StoreError &) {
            // The queries of the try block are destroyed by now, so the connection can go, and a
            // failed open leaves nothing registered.
            shutdown();
            throw;
        }
    }

    void migrate()
    {
        QSqlQuery version = prepare(QStringLiteral("PRAGMA user_version"));
        exec(version);
        // A new file reports 0 and so takes the path that creates the tables.
        const int found = version.next() ? version.value(0).toInt() : 0;
        version.finish();
        if (found == schemaVersion)
            return;
        if (found > schemaVersion)
            throw StoreError{QStringLiteral("schema version %1 is newer than this app").arg(found)};
        const char *statements[] = {
            "CREATE TABLE IF NOT EXISTS conversations(id TEXT PRIMARY KEY, json TEXT NOT NULL, last_message_at INTEGER)",
            "CREATE INDEX IF NOT EXISTS conversations_by_activity ON conversations(last_message_at DESC)",
            "CREATE TABLE IF NOT EXISTS threads(conversation_id TEXT PRIMARY KEY, json TEXT NOT NULL, cached_at INTEGER NOT NULL)",
            "CREATE TABLE IF NOT EXISTS outbox(id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, text TEXT NOT NULL, "
            "created_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT)",
            "CREATE TABLE IF NOT EXISTS bookings(id TEXT PRIMARY KEY, json TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS cursors(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        };
        Transaction tx(*this);
        for (const char *sql : statements)
            exec(QString::fromLatin1(sql));
        exec(QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion));
        tx.commit();
    }

    // Rolls back unless committed.
    class Transaction
    {
    public:
        explicit Transaction(Worker &w) : w(w)
        {
            if (!w.isOpen)
                throw StoreError{QStringLiteral("the local database is closed")};
            if (!w.db.transaction())
                throw StoreError{w.db.lastError().text()};
        }
        ~Transaction()
        {
            if (!done)
                w.db.rollback();
        }
        void commit()
        {
            // When the commit fails, `done` stays false and the destructor rolls back.
            if (!w.db.commit())
                throw StoreError{w.db.lastError().text()};
            done = true;
        }

    private:
        Worker &w;
        bool done = false;
    };

    QList<QJsonObject> readObjects(const QString &sql)
    {
        QSqlQuery q = prepare(sql);
        q.setForwardOnly(true);
        exec(q);
        QList<QJsonObject> out;
        // One row that does not parse throws, and the whole read then gives the neutral value, not
        // a shorter list.
        while (q.next())
            out.append(decodeObject(q.value(0).toByteArray()));
        return out;
    }

    static QJsonObject decodeObject(const QByteArray &text)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError)
            throw StoreError{error.errorString()};
        if (!doc.isObject())
            throw StoreError{QStringLiteral("a stored row is not a JSON object")};
        return doc.object();
    }

    static QByteArray encode(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

    // Writes keyed rows in one transaction.
    void saveKeyed(const QString &table, const QList<QJsonObject> &objects, bool replace, const QString &insert)
    {
        // An empty list with `replace` still has work to do: it empties the table.
        if (objects.isEmpty() && !replace)
            return;
        Transaction tx(*this);
        if (replace)
            exec(QStringLiteral("DELETE FROM ") + table);
        QSqlQuery q = prepare(insert);
        for (const QJsonObject &object : objects) {
            q.bindValue(0, json::_string(object.value(QLatin1String("id"))));
            q.bindValue(1, encode(object));
            exec(q);
        }
        tx.commit();
    }
};

} // namespace localstore

using localstore::StoreError;
using localstore::Statement;
using localstore::Worker;

// The worker has no parent, because Qt does not move an object that has one; the destructor
// deletes it by hand.
LocalStore::LocalStore() : worker(new Worker)
{
    workerThread.setObjectName(QStringLiteral("LocalStore"));
    worker->moveToThread(&workerThread);
    workerThread.start();
}

LocalStore::~LocalStore()
{
    // Everything already asked of the store runs first (in order), then the connection goes.
    QMetaObject::invokeMethod(worker, [w = worker] { w->shutdown(); }, Qt::BlockingQueuedConnection);
    // The thread has to be finished before the worker is deleted from here. The blocking call
    // above would deadlock if the store were destroyed on its own worker thread.
    workerThread.quit();
    workerThread.wait();
    delete worker;
}

QString LocalStore::fileNameFor(const QString &staffId)
{
    // Hashing gives a fixed-length name of hex digits, so characters in the id that a file system
    // refuses do no harm, and the same id finds the same file again.
    return QStringLiteral("inbox-%1.sqlite")
        .arg(QString::fromLatin1(QCryptographicHash::hash(staffId.toUtf8(), QCryptographicHash::Sha256).toHex()));
}

QString LocalStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// Queues `job` and returns at once; the future gets one result, either the job's or, after a
// StoreError or std::exception, `neutral`. A null `failure` keeps the log quiet. `failure` is kept
// as a pointer, so it must be a literal or live as long as the job.
template<typename T>
QFuture<T> LocalStore::post(const char *failure, T neutral, std::function<T(Worker &)> job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    // Raised on the calling thread and lowered on the worker after finish(), so a caller can see
    // its future done while the count still includes the job.
    ++inFlight;
    QMetaObject::invokeMethod(
        worker,
        [w = worker, promise, job = std::move(job), failure, neutral] {
            T result = neutral;
            try {
                result = job(*w);
            } catch (const StoreError &e) {
                if (failure)
                    qCWarning(lcStore).noquote() << QStringLiteral("[LocalStore] ") + QLatin1String(failure) + e.text;
            } catch (const std::exception &e) {
                if (failure)
                    qCWarning(lcStore).noquote() << QStringLiteral("[LocalStore] ") + QLatin1String(failure)
                        + QString::fromLocal8Bit(e.what());
            }
            promise->addResult(std::move(result));
            promise->finish();
            --inFlight;
        },
        Qt::QueuedConnection);
    return future;
}

namespace {

// The job is queued before the first suspension, so call order is queue order.
template<typename T>
QCoro::Task<T> awaitFuture(QFuture<T> future)
{
    co_return co_await future;
}

// The result is discarded, so a failed write shows up in the log and not with the caller.
template<typename T>
QCoro::Task<void> awaitDone(QFuture<T> future)
{
    co_await future;
}

} // namespace

template<typename T>
QCoro::Task<T> LocalStore::run(const char *failure, T neutral, std::function<T(Worker &)> job)
{
    return awaitFuture(post<T>(failure, std::move(neutral), std::move(job)));
}

QCoro::Task<void> LocalStore::runVoid(const char *failure, std::function<void(Worker &)> job)
{
    // post() needs a value to deliver, so a job without one reports true.
    std::function<bool(Worker &)> wrapped = [job = std::move(job)](Worker &w) {
        job(w);
        return true;
    };
    return awaitDone(post<bool>(failure, false, std::move(wrapped)));
}

// Compared when the write is asked for, on the caller's side. A write that passes is queued ahead
// of a later clear(), which then deletes its rows. No generation given means no check.
bool LocalStore::current(const std::optional<quint64> &startedUnder, const char *what) const
{
    if (!startedUnder || *startedUnder == currentGeneration)
        return true;
    qCInfo(lcStore).noquote() << QStringLiteral("[LocalStore] %1 dropped: it started before the store was cleared")
                                     .arg(QLatin1String(what));
    return false;
}

QCoro::Task<std::shared_ptr<LocalStore>> LocalStore::open(QString staffId, QString directory)
{
    std::shared_ptr<LocalStore> store(new LocalStore);
    const QString dir = directory.isEmpty() ? defaultDirectory() : directory;
    store->filePath = QDir(dir).filePath(fileNameFor(staffId));
    std::function<bool(Worker &)> job = [path = store->filePath](Worker &w) {
        w.openFile(path);
        return true;
    };
    QFuture<bool> opening = store->post<bool>("Could not open the local database: ", false, std::move(job));
    const bool opened = co_await opening;
    // Dropping the last reference runs the destructor, which also ends the thread.
    if (!opened)
        co_return std::shared_ptr<LocalStore>();
    co_return store;
}

namespace {

std::optional<qint64> lastActivity(const QJsonObject &object)
{
    return chat::epochMsOf(object.value(QLatin1String("lastMessageAt")));
}

} // namespace

// Newest activity first; SQLite sorts NULL below every number, so conversations without
// activity come last, and equal times keep the order in which the rows were first written.
static const char *const conversationOrderSql = " FROM conversations ORDER BY last_message_at DESC, rowid";

// A failed read and an empty table both give an empty list; eachConversation tells them apart
// through its bool.
QCoro::Task<QList<QJsonObject>> LocalStore::conversations()
{
    return run<QList<QJsonObject>>("conversations read failed: ", {}, [](Worker &w) {
        return w.readObjects(QStringLiteral("SELECT json") + QLatin1String(conversationOrderSql));
    });
}

// Reads the row's bytes in place and throws StoreError on bad JSON, so it belongs inside `visit`,
// where the bytes are valid and post() catches.
QJsonObject LocalStore::StoredRow::object() const { return Worker::decodeObject(QByteArray::fromRawData(text.data(), text.size())); }

// `visit` runs on the worker thread, once per row, newest activity first. Rows may already have
// been visited when a later one fails, so they count as complete only after true.
QCoro::Task<bool> LocalStore::eachConversation(std::function<void(const StoredRow &)> visit)
{
    return run<bool>("conversations read failed: ", false, [visit = std::move(visit)](Worker &w) {
        const QByteArray sql = QByteArrayLiteral("SELECT rowid, last_message_at, json") + conversationOrderSql;
        Statement select(w.handle(), sql.constData());
        while (select.step()) {
            // NULL has to be asked for by type, since sqlite3_column_int64 reads it as 0, the same
            // as a real time at the start of 1970.
            const Placement place{sqlite3_column_type(select.stmt, 1) == SQLITE_NULL
                                      ? std::nullopt
                                      : std::optional<qint64>(sqlite3_column_int64(select.stmt, 1)),
                                  sqlite3_column_int64(select.stmt, 0)};
            // The row's bytes stay valid until the next step, and the readers copy what they keep.
            const auto *text = static_cast<const char *>(sqlite3_column_blob(select.stmt, 2));
            visit(StoredRow{QByteArrayView(text, sqlite3_column_bytes(select.stmt, 2)), place});
        }
        return true;
    });
}

// Writes the rows, then waits for `keep` if one is given, and commits only if that says true. None
// means dropped, failed or refused; the three look alike to the caller.
QFuture<std::optional<LocalStore::Written>> LocalStore::postConversations(QList<QJsonObject> objects, bool replace,
                                                                          std::optional<quint64> startedUnder,
                                                                          bool withPlacements, QList<QByteArray> texts,
                                                                          QFuture<bool> keep)
{
    if (!current(startedUnder, "conversations write"))
        return QtFuture::makeReadyFuture(std::optional<Written>());
    return post<std::optional<Written>>(
        "conversations write failed: ", std::nullopt,
        [objects = std::move(objects), replace, withPlacements, texts = std::move(texts),
         keep = std::move(keep)](Worker &w) -> std::optional<Written> {
            Written written;
            // Nothing to write counts as success, with an empty Written, and `keep` is not waited
            // for.
            if (objects.isEmpty() && !replace)
                return written;
            // Declared before the statements, so on an early return or exception they are
            // finalized first and the rollback comes last.
            Worker::Transaction tx(w);
            if (replace)
                w.exec(QStringLiteral("DELETE FROM conversations"));
            sqlite3 *const db = w.handle();
            // The rowid of an updated row stays what it was, so it keeps its place among equal times.
            Statement insert(db, "INSERT INTO conversations(id, json, last_message_at) VALUES(?, ?, ?) "
                                 "ON CONFLICT(id) DO UPDATE SET json = excluded.json, "
                                 "last_message_at = excluded.last_message_at");
            // Only an updated row is looked up: an inserted one reports its rowid, and RETURNING would
            // cost a full sync more than the inserts themselves.
            std::optional<Statement> lookup;
            // Arrived texts are stored byte for byte if there is one per object, matched by index;
            // otherwise each object is encoded anew, with its keys sorted.
            const bool asArrived = texts.size() == objects.size();
            if (withPlacements)
                written.placements.reserve(objects.size());
            for (qsizetype i = 0; i < objects.size(); ++i) {
                const QJsonObject &object = objects.at(i);
                const QString id = json::_string(object.value(QLatin1String("id")));
                const QByteArray text = asArrived ? texts.at(i) : Worker::encode(object);
                const std::optional<qint64> at = lastActivity(object);
                // Bound as the Qt driver binds them, so a row reads back the same whichever wrote it:
                // a null id as NULL, the id as UTF-16 text, the JSON as bytes.
                const auto bindId = [&id](sqlite3_stmt *stmt) {
                    if (id.isNull())
                        sqlite3_bind_null(stmt, 1);
                    else
                        sqlite3_bind_text16(stmt, 1, id.utf16(), int(id.size() * sizeof(char16_t)), SQLITE_STATIC);
                };
                // SQLITE_STATIC makes SQLite keep the pointers, so `id` and `text` must stay
                // unchanged until reset() below.
                bindId(insert.stmt);
                sqlite3_bind_blob(insert.stmt, 2, text.constData(), int(text.size()), SQLITE_STATIC);
                if (at)
                    sqlite3_bind_int64(insert.stmt, 3, *at);
                else
                    sqlite3_bind_null(insert.stmt, 3);
                // Rowids the database picks are never 0, so 0 left in place means the row was updated.
                sqlite3_set_last_insert_rowid(db, 0);
                while (insert.step()) {
                }
                insert.reset();
                if (!withPlacements)
                    continue;
                qint64 rowid = sqlite3_last_insert_rowid(db);
                // For an existing id the upsert runs as an update and leaves the 0; a new row
                // leaves its rowid, say 7, and needs no lookup.
                if (rowid == 0) {
                    if (!lookup)
                        lookup.emplace(db, "SELECT rowid FROM conversations WHERE id = ?");
                    bindId(lookup->stmt);
                    if (!lookup->step())
                        throw StoreError{QStringLiteral("a written conversation has no rowid")};
                    rowid = sqlite3_column_int64(lookup->stmt, 0);
                    lookup->reset();
                }
                written.placements.append({at, rowid});
            }
            if (keep.isValid()) {
                // The rows are already in place when the wait begins, so just the commit is left.
                // The wait holds the worker thread and the jobs behind it, so the future must be
                // finished without needing a later answer from this store.
                QFuture<bool> verdict = keep;
                verdict.waitForFinished();
                // Rolled back as the transaction goes.
                if (verdict.isCanceled() || verdict.resultCount() == 0 || !verdict.result())
                    return std::nullopt;
            }
            tx.commit();
            // Counted after the commit, so rows from earlier writes are included. After a replace
            // the table holds what was just written, and no count is made.
            if (withPlacements && !replace) {
                Statement count(db, "SELECT count(*) FROM conversations");
                written.total = count.step() ? sqlite3_column_int64(count.stmt, 0) : -1;
            }
            return written;
        });
}

QCoro::Task<void> LocalStore::saveConversations(QList<QJsonObject> objects, bool replace,
                                                std::optional<quint64> startedUnder)
{
    return awaitDone(postConversations(std::move(objects), replace, startedUnder, false, {}, {}));
}

QCoro::Task<std::optional<LocalStore::Written>> LocalStore::writeConversations(QList<QJsonObject> objects, bool replace,
                                                                               std::optional<quint64> startedUnder,
                                                                               bool withPlacements, QList<QByteArray> texts,
                                                                               QFuture<bool> keep)
{
    return awaitFuture(postConversations(std::move(objects), replace, startedUnder, withPlacements, std::move(texts),
                                         std::move(keep)));
}

QCoro::Task<std::optional<QJsonObject>> LocalStore::thread(QString conversationId)
{
    return run<std::optional<QJsonObject>>(
        "thread read failed: ", std::nullopt, [conversationId](Worker &w) -> std::optional<QJsonObject> {
            Statement select(w.handle(), "SELECT json FROM threads WHERE conversation_id = ?");
            // The bound pointer stays good because `conversationId` is the lambda's own copy and
            // outlives `select`.
            sqlite3_bind_text16(select.stmt, 1, conversationId.utf16(), int(conversationId.size() * sizeof(char16_t)),
                                SQLITE_STATIC);
            if (!select.step())
                return std::nullopt;
            // Parsed straight from the database's copy: a long thread is a megabyte of text.
            const auto *text = static_cast<const char *>(sqlite3_column_blob(select.stmt, 0));
            return Worker::decodeObject(QByteArray::fromRawData(text, sqlite3_column_bytes(select.stmt, 0)));
        });
}

QCoro::Task<void> LocalStore::saveThread(QString conversationId, QJsonObject answer, std::optional<quint64> startedUnder)
{
    if (!current(startedUnder, "thread write"))
        return []() -> QCoro::Task<void> { co_return; }();
    // The time of the call, not of the write, which may wait behind other jobs.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return runVoid("thread write failed: ", [conversationId, answer = std::move(answer), now](Worker &w) {
        QSqlQuery q = w.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO threads(conversation_id, json, cached_at) VALUES(?, ?, ?)"));
        q.addBindValue(conversationId);
        q.addBindValue(Worker::encode(answer));
        q.addBindValue(now);
        Worker::exec(q);
    });
}

QCoro::Task<QList<QueuedMessage>> LocalStore::outbox(std::optional<QString> conversationId)
{
    return run<QList<QueuedMessage>>("outbox read failed: ", {}, [conversationId](Worker &w) {
        // Rowids grow with every insert, so they give the order in which rows were queued.
        QSqlQuery q = w.prepare(conversationId
                                    ? QStringLiteral("SELECT id, conversation_id, text, created_at FROM outbox "
                                                     "WHERE conversation_id = ? ORDER BY rowid")
                                    : QStringLiteral("SELECT id, conversation_id, text, created_at FROM outbox ORDER BY rowid"));
        if (conversationId)
            q.addBindValue(*conversationId);
        Worker::exec(q);
        QList<QueuedMessage> rows;
        while (q.next()) {
            rows.append(QueuedMessage{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                      QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong())});
        }
        return rows;
    });
}

QCoro::Task<bool> LocalStore::enqueue(QString conversationId, QDateTime createdAt, QString id, QString text)
{
    const qint64 at = createdAt.toMSecsSinceEpoch();
    // A plain INSERT, so an id that is already queued breaks the primary key and gives false, and
    // the first text stays. False therefore does not mean that the id is absent from the outbox.
    return run<bool>("outbox write failed: ", false, [conversationId, at, id, text](Worker &w) {
        QSqlQuery q = w.prepare(QStringLiteral(
            "INSERT INTO outbox(id, conversation_id, text, created_at, attempts, last_error) VALUES(?, ?, ?, ?, 0, NULL)"));
        q.addBindValue(id);
        q.addBindValue(conversationId);
        q.addBindValue(text);
        q.addBindValue(at);
        Worker::exec(q);
        return q.numRowsAffected() == 1;
    });
}

QCoro::Task<void> LocalStore::dequeue(QString id)
{
    // An id that is not there deletes nothing and is no error, so repeating the call does no harm.
    return runVoid("outbox delete failed: ", [id](Worker &w) {
        QSqlQuery q = w.prepare(QStringLiteral("DELETE FROM outbox WHERE id = ?"));
        q.addBindValue(id);
        Worker::exec(q);
    });
}

QCoro::Task<void> LocalStore::recordAttempt(QString id)
{
    return runVoid("outbox attempt write failed: ", [id](Worker &w) {
        QSqlQuery q = w.prepare(QStringLiteral(
            "UPDATE outbox SET attempts = attempts + 1, last_error = 'Not delivered yet' WHERE id = ?"));
        q.addBindValue(id);
        Worker::exec(q);
    });
}

QCoro::Task<QList<QJsonObject>> LocalStore::bookings()
{
    return run<QList<QJsonObject>>("bookings read failed: ", {}, [](Worker &w) {
        return w.readObjects(QStringLiteral("SELECT json FROM bookings ORDER BY rowid"));
    });
}

// With `replace`, the delete and the inserts share one transaction, so a failure brings the old
// bookings back.
QCoro::Task<void> LocalStore::saveBookings(QList<QJsonObject> objects, bool replace, std::optional<quint64> startedUnder)
{
    if (!current(startedUnder, "bookings write"))
        return []() -> QCoro::Task<void> { co_return; }();
    return runVoid("bookings write failed: ", [objects = std::move(objects), replace](Worker &w) {
        // An updated booking keeps its place; a new one goes after the others.
        w.saveKeyed(QStringLiteral("bookings"), objects, replace,
                    QStringLiteral("INSERT INTO bookings(id, json) VALUES(?, ?) "
                                   "ON CONFLICT(id) DO UPDATE SET json = excluded.json"));
    });
}

QCoro::Task<std::optional<QString>> LocalStore::cursor(QString key)
{
    // No log text here: a failed read looks like a cursor that was not set.
    return run<std::optional<QString>>(nullptr, std::nullopt, [key](Worker &w) -> std::optional<QString> {
        QSqlQuery q = w.prepare(QStringLiteral("SELECT value FROM cursors WHERE key = ?"));
        q.addBindValue(key);
        Worker::exec(q);
        if (!q.next())
            return std::nullopt;
        return q.value(0).toString();
    });
}

QCoro::Task<void> LocalStore::setCursor(QString key, QString value, std::optional<quint64> startedUnder)
{
    if (!current(startedUnder, "cursor write"))
        return []() -> QCoro::Task<void> { co_return; }();
    return runVoid("cursor write failed: ", [key, value](Worker &w) {
        QSqlQuery q = w.prepare(QStringLiteral("INSERT OR REPLACE INTO cursors(key, value) VALUES(?, ?)"));
        q.addBindValue(key);
        q.addBindValue(value);
        Worker::exec(q);
    });
}

QCoro::Task<void> LocalStore::clear()
{
    // Raised before the job is queued. If a sync starts under 3 and this makes it 4, a write that
    // still carries 3 is refused by current(); writes queued earlier run first and are deleted.
    ++currentGeneration;
    return runVoid("clear failed: ", [](Worker &w) {
        Worker::Transaction tx(w);
        // All five tables go in one transaction, unsent messages included; either the whole store
        // is emptied or nothing changes.
        for (const char *table : {"conversations", "threads", "outbox", "bookings", "cursors"})
            w.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        tx.commit();
    });
}

QCoro::Task<void> LocalStore::close()
{
    // Writes that carry the old number are refused from here on, and later reads fail on the
    // closed database. The worker thread itself runs until the store is destroyed.
    ++currentGeneration;
    return runVoid(nullptr, [](Worker &w) { w.shutdown(); });
}
