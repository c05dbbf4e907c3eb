/*
 * Runs LocalStore against real SQLite files and checks what it returns, what it logs and what ends
 * up on disk. Each test works in a temporary directory of its own and drives the store's
 * coroutines to completion with waitTask; where the return value is not enough, it reads the file
 * through a second connection or the log through takeLog. A message handler installed once before
 * the tests collects the store's log lines in one shared list, which is emptied before each test.
 * The same executable also serves as the child process of the kill test: main checks an
 * environment variable and then queues one row instead of running the tests.
 */
#include "local_store.h"
#include "wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// Guards storeLog. Qt calls a message handler on whichever thread logs, so the list may be written
// while the test thread reads it.
QMutex logMutex;
QStringList storeLog;
// The handler that was active before capture was installed. Messages are passed on to it, so Qt
// Test still sees and prints them.
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only lines with the store's prefix are kept. Tests compare exact line counts, and a warning
    // from Qt or the SQL driver would otherwise upset them.
    if (message.startsWith(QLatin1String("[LocalStore] "))) {
        QMutexLocker lock(&logMutex);
        storeLog << message;
    }
    // The lock's scope has ended here, so the next handler runs without logMutex held and may
    // itself log without a deadlock.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Hands over the lines collected since the last call and leaves the list empty, both under one
// lock, so no line is returned twice or lost in between. Tests also call it just to discard what
// their setup logged.
QStringList takeLog()
{
    QMutexLocker lock(&logMutex);
    return std::exchange(storeLog, {});
}

// Builds a minimal conversation object. An empty text falls back to the id, and an empty time
// leaves the "lastMessageAt" key out altogether rather than storing an empty string:
// conversation("none", QString()) gives only id "none" and lastMessageText "none".
QJsonObject conversation(const QString &id, const QString &lastAt, const QString &text = QString())
{
    QJsonObject o{{"id", id}, {"lastMessageText", text.isEmpty() ? id : text}};
    if (!lastAt.isEmpty())
        o.insert("lastMessageAt", lastAt);
    return o;
}

// Reduces a result to its ids in the order returned, so that a single comparison checks both
// content and order.
QStringList idsOf(const QList<QJsonObject> &objects)
{
    QStringList out;
    for (const QJsonObject &o : objects)
        out << o.value("id").toString();
    return out;
}

QStringList idsOf(const QList<QueuedMessage> &rows)
{
    QStringList out;
    for (const QueuedMessage &r : rows)
        out << r.id;
    return out;
}

// Opens the store and waits for it; the pointer is null when opening fails. The file name depends
// on the staff id, so two calls with the same directory and the default id open the same database.
std::shared_ptr<LocalStore> openIn(const QString &dir, const QString &staff = QStringLiteral("stf_agent"))
{
    return waitTask(LocalStore::open(staff, dir));
}

// Reads the database file through a connection of its own, as another process would.
struct Peek
{
    // Qt keeps SQL connections in a process-wide registry by name, and adding one under a name in
    // use replaces it. A fresh UUID keeps each Peek apart from the others and from the store's own
    // connection.
    explicit Peek(const QString &path) : name(QUuid::createUuid().toString())
    {
        // This handle is local on purpose: once the constructor returns, only the registry refers
        // to the connection. Opening a path with no file is allowed, as SQLite creates the
        // database when something is first written.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
    }
    // removeDatabase expects no QSqlDatabase or QSqlQuery to be using the connection any more.
    // That is why the struct stores just the name and looks the handle up anew where it is needed.
    ~Peek() { QSqlDatabase::removeDatabase(name); }
    // Gives the first column of the first row, or an invalid QVariant when the statement fails or
    // returns no row. The query and its handle are gone on return, as the destructor needs.
    QVariant value(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name));
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    QString name;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table, and
// the slot of the same name then runs once per row, with init called before each run.
class TestLocalStore : public QObject
{
    Q_OBJECT
private slots:
    // Installed here rather than in main because Qt Test has set its own handler by this time, so
    // the saved one is Qt Test's and the chain stays intact.
    void initTestCase() { previousHandler = qInstallMessageHandler(capture); }
    // Drops lines left by the previous test or row, so that a later check for an empty log speaks
    // for the current one alone.
    void init() { takeLog(); }

    void conversationCacheNewestFirst()
    {
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        // A cache that was never filled reads as an empty list, and the check at the end shows
        // that this is not logged as a failure either.
        QVERIFY(waitTask(store->conversations()).isEmpty());
        // Ordering goes by instant, not by text: compared as strings, "T12:00" would put "new"
        // ahead of "old". "mid" at 07:30 UTC follows them, and "none" comes last for lack of a
        // time although it was saved second.
        waitTask(store->saveConversations({conversation("old", "2026-03-01T08:00:00Z"),
                                           conversation("none", QString()),
                                           conversation("new", "2026-03-01T12:00:00+04:00"),
                                           conversation("mid", "2026-03-01T07:30:00Z")},
                                          true));
        // 12:00 in Muscat is 08:00 UTC, the same as "old": ties keep the order of the save.
        QCOMPARE(idsOf(waitTask(store->conversations())), (QStringList{"old", "new", "mid", "none"}));
        // Objects come back exactly as stored.
        QCOMPARE(waitTask(store->conversations()).first(), conversation("old", "2026-03-01T08:00:00Z"));
        QVERIFY(takeLog().isEmpty());
    }

    // Both caches must obey the same four rules, so every case is added once per table. "second"
    // is the list of ids saved after a, b and c, and "replace" is the flag passed with it.
    void saveRules_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QStringList>("expected");
        for (const QString table : {"conversations", "bookings"}) {
            QTest::addRow("%s: empty, no replace keeps", qPrintable(table)) << table << QStringList{} << false << QStringList{"a", "b", "c"};
            QTest::addRow("%s: empty, replace empties", qPrintable(table)) << table << QStringList{} << true << QStringList{};
            // Without replace, a known id is updated in its place and a new one goes to the end:
            // saving b and d over a, b, c gives a, b, c, d, not a, c, b, d.
            QTest::addRow("%s: incremental keeps the others", qPrintable(table))
                << table << QStringList{"b", "d"} << false << QStringList{"a", "b", "c", "d"};
            // With replace, nothing of the first save remains and the order is that of the new
            // list, hence d before b.
            QTest::addRow("%s: full replaces", qPrintable(table)) << table << QStringList{"d", "b"} << true << QStringList{"d", "b"};
        }
    }
    void saveRules()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, second);
        QFETCH(bool, replace);
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        // Selects the pair of save and read methods under test; the rest of the body is shared by
        // both tables.
        const bool bookings = table == "bookings";
        // Same activity time everywhere, so the conversation cache keeps the order of the save.
        const auto make = [](const QStringList &ids, const QString &text) {
            // The text records which save an object came from, for example "first b" or "second
            // b", so an update can be told from a row that was left alone.
            QList<QJsonObject> list;
            for (const QString &id : ids)
                list << conversation(id, "2026-01-01T00:00:00Z", text + id);
            return list;
        };
        const auto save = [&](const QList<QJsonObject> &list, bool r) {
            waitTask(bookings ? store->saveBookings(list, r) : store->saveConversations(list, r));
        };
        // The first save fills an empty table with a, b and c. The second applies the rule of the
        // current row.
        save(make({"a", "b", "c"}, "first "), true);
        save(make(second, "second "), replace);
        const QList<QJsonObject> got = waitTask(bookings ? store->bookings() : store->conversations());
        QTEST(idsOf(got), "expected");
        // Each id present in the second save must carry its new text. In the incremental case b
        // reads "second b", while a and c still read "first a" and "first c".
        for (const QJsonObject &o : got) {
            const QString id = o.value("id").toString();
            QCOMPARE(o.value("lastMessageText").toString(), (second.contains(id) ? "second " : "first ") + id);
        }
    }

    void threadCache()
    {
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        // A thread that was never saved gives an empty optional, which differs from a thread saved
        // as an empty object.
        QVERIFY(!waitTask(store->thread("c1")));
        const QJsonObject first{{"conversation", QJsonObject{{"id", "c1"}}}, {"v", 1}};
        // The Arabic text and the emoji, which lies outside the 16-bit range, would show any loss
        // in the conversion to and from the stored form.
        const QJsonObject second{{"conversation", QJsonObject{{"id", "c1"}}}, {"v", 2}, {"text", QStringLiteral("مرحبا 👋")}};
        // Taken before the saves, so that cached_at can be bracketed between this moment and the
        // time of the check, in milliseconds since the epoch.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        waitTask(store->saveThread("c1", first));
        waitTask(store->saveThread("c1", second));
        QCOMPARE(waitTask(store->thread("c1")), std::optional<QJsonObject>(second));
        QVERIFY(!waitTask(store->thread("c2")));
        // The store is still open here. A second connection sees committed data only, so finding
        // the row proves that the awaited save was committed.
        Peek peek(store->path());
        // The second save under "c1" replaced the first row instead of adding another.
        QCOMPARE(peek.value("SELECT COUNT(*) FROM threads").toInt(), 1);
        const qint64 cachedAt = peek.value("SELECT cached_at FROM threads").toLongLong();
        QVERIFY(cachedAt >= before && cachedAt <= QDateTime::currentMSecsSinceEpoch());
        // Write-ahead logging is recorded in the database file itself, so a connection that never
        // asked for it reports it too.
        QCOMPARE(peek.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    }

    // Checks that a read sees all writes requested before it and none requested after it, even
    // when nobody waits in between.
    void operationsRunInCallOrder()
    {
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        // None of these is awaited before the read is asked for.
        std::vector<QCoro::Task<void>> writes;
        // QCoro tasks start when the function is called, not when they are awaited, so all fifty
        // saves are under way here. The tasks can only be moved, which is why they are kept in a
        // std::vector and not in a QList.
        for (int v = 1; v <= 50; ++v)
            writes.push_back(store->saveThread("c1", QJsonObject{{"v", v}}));
        auto read = store->thread("c1");
        writes.push_back(store->saveThread("c1", QJsonObject{{"v", 99}}));
        // Exactly 50 is expected: a lower number would mean the read overtook a write, and 99
        // would mean the later write overtook the read.
        QCOMPARE(waitTask(std::move(read))->value("v").toInt(), 50);
        // The remaining tasks are finished before the final read and before the store and its
        // directory go out of scope.
        for (auto &w : writes)
            waitTask(std::move(w));
        QCOMPARE(waitTask(store->thread("c1"))->value("v").toInt(), 99);
    }

    void outbox()
    {
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        // The value ends in 123 milliseconds, so rounding to whole seconds anywhere on the way to
        // the file and back would make the comparisons below fail.
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1767225600123);
        // Queued out of time order on purpose: the outbox keeps the order of queueing.
        QVERIFY(waitTask(store->enqueue("c1", t0.addSecs(5), "queued-3", "third")));
        QVERIFY(waitTask(store->enqueue("c2", t0, "queued-1", "first")));
        QVERIFY(waitTask(store->enqueue("c1", t0.addSecs(1), "queued-2", "second")));
        const QList<QueuedMessage> all = waitTask(store->outbox());
        // The times run +5 s, 0 s, +1 s; sorting by them would give queued-1, queued-2, queued-3
        // instead.
        QCOMPARE(idsOf(all), (QStringList{"queued-3", "queued-1", "queued-2"}));
        QCOMPARE(all.at(1).conversationId, QStringLiteral("c2"));
        QCOMPARE(all.at(1).text, QStringLiteral("first"));
        QCOMPARE(all.at(1).createdAt, t0);
        // QDateTime compares by instant and ignores the time spec, so the comparison above would
        // also pass for UTC. The spec needs this check of its own.
        QCOMPARE(all.at(1).createdAt.timeSpec(), Qt::LocalTime);
        // Filtering by conversation keeps the queueing order, and an unknown conversation gives an
        // empty list rather than an error.
        QCOMPARE(idsOf(waitTask(store->outbox(QStringLiteral("c1")))), (QStringList{"queued-3", "queued-2"}));
        QVERIFY(waitTask(store->outbox(QStringLiteral("c9"))).isEmpty());

        // Two attempts on one row must add up to 2 and leave the count of queued-1 at 0. The rows
        // returned are not checked for this, so the columns are read from the file.
        waitTask(store->recordAttempt("queued-2"));
        waitTask(store->recordAttempt("queued-2"));
        {
            // The inner scope closes this second connection before the store writes again.
            Peek peek(store->path());
            QCOMPARE(peek.value("SELECT attempts FROM outbox WHERE id = 'queued-2'").toInt(), 2);
            QCOMPARE(peek.value("SELECT last_error FROM outbox WHERE id = 'queued-2'").toString(), QStringLiteral("Not delivered yet"));
            QCOMPARE(peek.value("SELECT attempts FROM outbox WHERE id = 'queued-1'").toInt(), 0);
            QCOMPARE(peek.value("SELECT created_at FROM outbox WHERE id = 'queued-1'").toLongLong(), 1767225600123);
        }
        // Removes the row at the front of the queue; the other two keep their order.
        waitTask(store->dequeue("queued-3"));
        QCOMPARE(idsOf(waitTask(store->outbox())), (QStringList{"queued-1", "queued-2"}));
        // A new row after a deletion still comes last.
        QVERIFY(waitTask(store->enqueue("c1", t0, "queued-4", "fourth")));
        QCOMPARE(idsOf(waitTask(store->outbox())), (QStringList{"queued-1", "queued-2", "queued-4"}));
        QVERIFY(takeLog().isEmpty());
    }

    // An id can be queued only once. The second call must return false, log one line and leave the
    // first row's text as it was, so a caller can tell that its message was not stored.
    void enqueueReportsARowNotWritten()
    {
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        QVERIFY(waitTask(store->enqueue("c1", QDateTime::currentDateTime(), "queued-1", "hello")));
        QVERIFY(!waitTask(store->enqueue("c1", QDateTime::currentDateTime(), "queued-1", "again")));
        const QStringList log = takeLog();
        QCOMPARE(log.size(), 1);
        // Only the prefix is compared; what follows it is the detail of the error and is left
        // open.
        QVERIFY2(log.first().startsWith("[LocalStore] outbox write failed: "), qPrintable(log.first()));
        QCOMPARE(waitTask(store->outbox()).size(), 1);
        QCOMPARE(waitTask(store->outbox()).first().text, QStringLiteral("hello"));
    }

    // Each cursor is a separate value under its own key: unset it reads as an empty optional,
    // setting it again overwrites it, and setting one leaves the other alone.
    void cursors()
    {
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        QVERIFY(!waitTask(store->cursor(LocalStore::conversationsCursor)));
        waitTask(store->setCursor(LocalStore::conversationsCursor, "2026-03-01T08:00:00.000Z"));
        waitTask(store->setCursor(LocalStore::conversationsCursor, "2026-03-01T09:00:00.000Z"));
        waitTask(store->setCursor(LocalStore::bookingsCursor, "b-7"));
        QCOMPARE(waitTask(store->cursor(LocalStore::conversationsCursor)), std::optional<QString>("2026-03-01T09:00:00.000Z"));
        QCOMPARE(waitTask(store->cursor(LocalStore::bookingsCursor)), std::optional<QString>("b-7"));
    }

    void clearEmptiesEverything()
    {
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        // Something is put into each kind of storage first, so that an empty result after the
        // clear means removal and not a table that was never filled.
        waitTask(store->saveConversations({conversation("a", "2026-01-01T00:00:00Z")}, true));
        waitTask(store->saveThread("a", QJsonObject{{"v", 1}}));
        QVERIFY(waitTask(store->enqueue("a", QDateTime::currentDateTime(), "queued-1", "x")));
        waitTask(store->saveBookings({QJsonObject{{"id", "o1"}}}, true));
        waitTask(store->setCursor(LocalStore::conversationsCursor, "c"));
        waitTask(store->setCursor(LocalStore::bookingsCursor, "b"));
        // Read before the clear, since clearing must change the number. Work started earlier can
        // then be recognised by the older value it carries.
        const quint64 generation = store->generation();
        waitTask(store->clear());
        QVERIFY(store->generation() != generation);
        QVERIFY(waitTask(store->conversations()).isEmpty());
        QVERIFY(!waitTask(store->thread("a")));
        QVERIFY(waitTask(store->outbox()).isEmpty());
        QVERIFY(waitTask(store->bookings()).isEmpty());
        QVERIFY(!waitTask(store->cursor(LocalStore::conversationsCursor)));
        QVERIFY(!waitTask(store->cursor(LocalStore::bookingsCursor)));
        QVERIFY(takeLog().isEmpty());
    }

    // Covers late results: data requested before a clear must not reappear when it is written
    // afterwards under the old generation number.
    void writesOfAnOlderGenerationAreDropped()
    {
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        const quint64 before = store->generation();
        // Started but not awaited, so the writes below are requested while the clear may still be
        // running. Operations run in call order, so without the generation check their rows would
        // land after the clear and stay.
        auto clearing = store->clear();
        waitTask(store->saveConversations({conversation("old workspace", "2026-01-01T00:00:00Z")}, true, before));
        waitTask(store->saveThread("c", QJsonObject{{"v", 1}}, before));
        waitTask(store->setCursor(LocalStore::conversationsCursor, "old", before));
        waitTask(store->saveBookings({QJsonObject{{"id", "o"}}}, true, before));
        waitTask(std::move(clearing));
        QVERIFY(waitTask(store->conversations()).isEmpty());
        QVERIFY(!waitTask(store->thread("c")));
        QVERIFY(!waitTask(store->cursor(LocalStore::conversationsCursor)));
        QVERIFY(waitTask(store->bookings()).isEmpty());
        // The current generation still writes.
        waitTask(store->setCursor(LocalStore::conversationsCursor, "new", store->generation()));
        QCOMPARE(waitTask(store->cursor(LocalStore::conversationsCursor)), std::optional<QString>("new"));
    }

    // After close, reads give empty results, enqueue gives false and the other writes simply
    // finish. Callers still holding the store during sign-out or shutdown need no special case.
    void closedStoreGivesNeutralResults()
    {
        QTemporaryDir dir;
        auto store = openIn(dir.path());
        QVERIFY(store);
        waitTask(store->saveConversations({conversation("a", "2026-01-01T00:00:00Z")}, true));
        waitTask(store->close());
        // Drops anything logged before this point, leaving only lines caused by using the closed
        // store.
        takeLog();
        QVERIFY(waitTask(store->conversations()).isEmpty());
        QVERIFY(!waitTask(store->thread("a")));
        QVERIFY(waitTask(store->outbox()).isEmpty());
        QVERIFY(!waitTask(store->enqueue("a", QDateTime::currentDateTime(), "queued-1", "x")));
        QVERIFY(waitTask(store->bookings()).isEmpty());
        QVERIFY(!waitTask(store->cursor("k")));
        // These return nothing, so it is enough that they complete without an exception; what some
        // of them report is checked in the log below.
        waitTask(store->saveConversations({conversation("b", QString())}, false));
        waitTask(store->dequeue("queued-1"));
        waitTask(store->recordAttempt("queued-1"));
        waitTask(store->clear());
        const QStringList log = takeLog();
        QVERIFY2(log.contains("[LocalStore] conversations read failed: the local database is closed"), qPrintable(log.join('\n')));
        QVERIFY(log.contains("[LocalStore] outbox write failed: the local database is closed"));
        QVERIFY(log.contains("[LocalStore] clear failed: the local database is closed"));
        // The cursor read logs nothing.
        QVERIFY(std::none_of(log.cbegin(), log.cend(), [](const QString &l) { return l.contains("cursor"); }));
        // What was written before closing is still on disk.
        auto reopened = openIn(dir.path());
        QCOMPARE(idsOf(waitTask(reopened->conversations())), QStringList{"a"});
    }

    void unopenableDatabase_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("directory is a file") << "file";
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("newer schema") << "newer";
    }
    void unopenableDatabase()
    {
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QString where = dir.path();
        const QString staff = "stf_agent";
        // Each branch prepares one obstacle in its own scope, so that the file or connection is
        // closed and its content written out before the store tries to open it.
        if (problem == "file") {
            where = dir.filePath("plain-file");
            QFile f(where);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        } else if (problem == "garbage") {
            // The garbage goes under the very name the store will derive for this staff id; under
            // any other name the store would just create a new database beside it.
            QFile f(dir.filePath(LocalStore::fileNameFor(staff)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        } else {
            // Peek creates the database file, and setting user_version writes its header. The
            // store must refuse a schema version above its own instead of working on tables it
            // does not know.
            Peek peek(dir.filePath(LocalStore::fileNameFor(staff)));
            QSqlQuery(QSqlDatabase::database(peek.name)).exec("PRAGMA user_version=99");
        }
        takeLog();
        QVERIFY(!openIn(where, staff));
        const QStringList log = takeLog();
        QCOMPARE(log.size(), 1);
        // The line must hold more than the fixed prefix, so that a failure to open always says
        // something about its cause.
        QVERIFY2(log.first().startsWith("[LocalStore] Could not open the local database: ")
                     && log.first().size() > QString("[LocalStore] Could not open the local database: ").size(),
                 qPrintable(log.first()));
    }

    // Staff ids that would be dangerous or unusable as part of a path. Each must still open a
    // working store with a harmless file name.
    void staffIdNeverReachesTheFileSystem_data()
    {
        QTest::addColumn<QString>("staff");
        QTest::newRow("parent directories") << "../../escape";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("absolute") << "/tmp/x";
        QTest::newRow("dots") << "..";
        QTest::newRow("empty") << "";
        // The NUL is appended as a QChar because inside a plain literal it would end the string
        // early.
        QTest::newRow("unicode and nul") << QString("s") + QChar(0) + QChar(0x062A);
    }
    void staffIdNeverReachesTheFileSystem()
    {
        QFETCH(QString, staff);
        QTemporaryDir parent;
        // This subdirectory does not exist yet; the store has to create it. The parent stays under
        // the test's control, so stray files beside it can be detected.
        const QString dir = parent.filePath("inner");
        auto store = openIn(dir, staff);
        QVERIFY(store);
        const QString name = LocalStore::fileNameFor(staff);
        // Whatever the id, the name has a fixed form with 64 lowercase hex digits, so neither a
        // separator nor a dot from the id can get into it.
        QVERIFY(QRegularExpression("^inbox-[0-9a-f]{64}\\.sqlite$").match(name).hasMatch());
        QCOMPARE(QFileInfo(store->path()).absolutePath(), QDir(dir).absolutePath());
        // Only the database and its journal files appear, and only inside the directory.
        QCOMPARE(QDir(parent.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"inner"});
        for (const QString &entry : QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
            QVERIFY2(entry.startsWith(name), qPrintable(entry));
        // Different ids never share a file.
        QVERIFY(LocalStore::fileNameFor(staff) != LocalStore::fileNameFor(staff + "x"));
    }

    // Checks durability across processes: once enqueue has returned true, the row must be in the
    // file even if the process dies the next moment.
    void queuedRowSurvivesAKill()
    {
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable makes main take the child's path. It is set only in the copied environment,
        // so the running test process is not affected.
        env.insert("TOLVAN_ENQUEUE_CHILD", dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // Output can arrive in pieces, so it is gathered until the line is complete. The loop also
        // ends after 20 seconds without output or when the child exits, and the comparison then
        // fails.
        while (!said.contains('\n') && child.waitForReadyRead(20000))
            said += child.readAllStandardOutput();
        QCOMPARE(said.trimmed(), QByteArray("enqueued true"));
        // The row was reported written: kill at once, without any chance to close cleanly.
        child.kill();
        QVERIFY(child.waitForFinished());
        // Confirms that the child was ended by the kill and had not already left by itself, in
        // which case the test would prove nothing.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // Must be the staff id the child used; another id would open a different, empty file.
        auto store = openIn(dir.path(), "stf_child");
        QVERIFY(store);
        const QList<QueuedMessage> rows = waitTask(store->outbox());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id, QStringLiteral("queued-42"));
        QCOMPARE(rows.first().text, QStringLiteral("survives a kill"));
    }
};

// The child of queuedRowSurvivesAKill: enqueues one row, says so, then waits to be killed.
static int enqueueChild(int argc, char **argv, const QString &dir)
{
    // The application object has to exist before waitTask, because the store's asynchronous work
    // needs it to deliver results.
    QCoreApplication app(argc, argv);
    auto store = waitTask(LocalStore::open("stf_child", dir));
    // A store that could not be opened is null; the && then skips the enqueue and "enqueued false"
    // is reported, which fails the parent's comparison.
    const bool written = store && waitTask(store->enqueue("c1", QDateTime::currentDateTime(), "queued-42", "survives a kill"));
    fprintf(stdout, "enqueued %s\n", written ? "true" : "false");
    // Output to a pipe is buffered in blocks, so without the flush the line would stay in this
    // process and the parent would wait in vain.
    fflush(stdout);
    // Idles until the test kills it.
    return app.exec();
}

int main(int argc, char **argv)
{
    // Decided before any QCoreApplication is created, since a process may hold only one and
    // enqueueChild makes its own.
    const QString childDir = qEnvironmentVariable("TOLVAN_ENQUEUE_CHILD");
    if (!childDir.isEmpty())
        return enqueueChild(argc, argv, childDir);
    QCoreApplication app(argc, argv);
    TestLocalStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_local_store.moc"
