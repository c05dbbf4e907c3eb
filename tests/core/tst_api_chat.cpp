#include "local_store.h"
#include "models/thread.h"
#include "service_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A signed-in client, with or without an open local store.
struct Session
{
    // Signs in before anything else, because the store is opened under the signed-in staff
    // member's id. With withStore false the client runs without a cache, and cachedIds() must not
    // be called.
    explicit Session(const QString &who = QStringLiteral("agent@tolvan.demo"), bool withStore = true)
    {
        api = f.makeClient();
        ServiceFixture::wait(api->signIn(who, ServiceFixture::password));
        if (withStore)
            api->store = waitTask(LocalStore::open(api->staff->id, dir.path()));
    }
    int requests(const QByteArray &method, const QString &path) const { return f.service->count(method, path); }
    // Gives a reference into the service's growing list, so read what is needed before the next
    // request arrives. The list is not empty after construction, since signing in is a request
    // too.
    const TolvanService::Recorded &last() const { return f.service->received.last(); }
    // The store's own view, read after everything asked of it before.
    QStringList cachedIds()
    {
        // Keeps the order in which the store hands the rows out, so comparisons check the sorting
        // as well as the content. A row whose id is not a string shows up as an empty text.
        QStringList ids;
        for (const QJsonObject &o : waitTask(api->store->conversations()))
            ids << o.value("id").toString();
        return ids;
    }

    // Members are destroyed in reverse order: the client goes first, then the folder that holds
    // its store, and the service last. Moving api above the other two would leave it alive after
    // what it works with has gone.
    ServiceFixture f;
    QTemporaryDir dir;
    std::unique_ptr<ApiClient> api;
};

// The order is kept and duplicates stay, so a comparison of two id lists also catches a wrong
// order or a repeated row.
QStringList idsOf(const QList<Conversation> &list)
{
    QStringList ids;
    for (const Conversation &c : list)
        ids << c.id;
    return ids;
}

QStringList idsOf(const QList<Message> &list)
{
    QStringList ids;
    for (const Message &m : list)
        ids << m.id;
    return ids;
}

// Finds the first pair with this exact key in a raw query and decodes its value. The fallback text
// keeps a missing key apart from a key with an empty value.
QString decodedQuery(const QString &raw, const QString &key)
{
    for (const QString &pair : raw.split('&')) {
        // The equals sign belongs to the match, so "after" does not match a longer key that merely
        // begins with it.
        if (pair.startsWith(key + "=")) {
            QByteArray v = pair.mid(key.size() + 1).toUtf8();
            // A plus means a space in form encoding and has to be replaced before the percent
            // escapes are decoded. For "a%2Bb+c" this gives "a+b c"; the other way round the real
            // plus would become a space as well.
            v.replace('+', ' ');
            return QUrl::fromPercentEncoding(v);
        }
    }
    return QStringLiteral("<absent>");
}

} // namespace

// Each test that talks to the service builds its own Session, so cached rows, cursors and unspent
// faults do not carry over from one test or data row to the next. Slots ending in _data supply the
// rows for the slot of the same name.
class TestApiChat : public QObject
{
    Q_OBJECT
private slots:
    void fullThenIncrementalSync()
    {
        Session s;
        const QList<Conversation> first = ServiceFixture::wait(s.api->conversations());
        // Nothing is cached yet, so there is no cursor to send and the request has no query at
        // all.
        QCOMPARE(s.last().rawQuery, QString());
        QCOMPARE(first.size(), 30);
        // Newest activity first, as the inbox shows it, and the cache agrees.
        for (qsizetype i = 1; i < first.size(); ++i)
            QVERIFY(!first.at(i).lastMessageAt || *first.at(i - 1).lastMessageAt >= *first.at(i).lastMessageAt);
        QCOMPARE(s.cachedIds(), idsOf(first));
        const std::optional<QString> cursor = waitTask(s.api->store->cursor(LocalStore::conversationsCursor));
        QVERIFY(cursor && !cursor->isEmpty());

        // One conversation changes on the service.
        ServiceFixture::wait(s.api->send("cnv_017", "Your pick-up is confirmed"));
        const QList<Conversation> second = ServiceFixture::wait(s.api->conversations());
        QCOMPARE(decodedQuery(s.last().rawQuery, "since"), *cursor);
        QVERIFY2(s.last().rawQuery.contains("%3A"), qPrintable(s.last().rawQuery)); // the cursor is encoded
        // The service sent only the changed row; the whole cache comes back with it on top.
        const QJsonObject changedOnly = ServiceFixture::wait(s.api->_get("/api/conversations?since=" + ApiClient::formEncode(*cursor)));
        // This request repeats the first cursor by hand, so it shows what the incremental answer
        // carried: one row. The 30 rows the client returned must therefore come from merging that
        // row into the cached ones.
        QCOMPARE(changedOnly.value("conversations").toArray().size(), 1);
        QCOMPARE(changedOnly.value("incremental").toBool(), true);
        QCOMPARE(second.size(), 30);
        QCOMPARE(second.first().id, QStringLiteral("cnv_017"));
        QCOMPARE(second.first().lastMessageText, std::optional<QString>("Your pick-up is confirmed"));
        // The two lists differ in order, since cnv_017 moved to the top. Sorting both compares
        // them as sets of ids, so a row lost or doubled by the merge would show.
        QStringList secondIds = idsOf(second), firstIds = idsOf(first);
        secondIds.sort();
        firstIds.sort();
        QCOMPARE(secondIds, firstIds);

        // Nothing changed: an empty incremental answer leaves the cache as it is.
        const std::optional<QString> cursor2 = waitTask(s.api->store->cursor(LocalStore::conversationsCursor));
        // The cursor has to move on with each answer. If it stayed, the next request would ask
        // again for the change that is already merged.
        QVERIFY(cursor2 != cursor);
        const QList<Conversation> third = ServiceFixture::wait(s.api->conversations());
        QCOMPARE(decodedQuery(s.last().rawQuery, "since"), *cursor2);
        QCOMPARE(idsOf(third), idsOf(second));
    }

    // Incremental answers are merged into the records already read; the list must stay exactly what
    // reading the cache back gives, also where times tie or are missing (then the first written comes first).
    void incrementalAnswersMatchTheCacheReadBack()
    {
        Session s;
        const auto answer = [&](const QByteArray &rows, bool incremental) {
            // The values are, in order, kind, path prefix, method, status, delay, count and exact
            // body. A count of 1 means the list request right below uses the fault up; left
            // unspent, it would also catch a later thread request, whose path has the same prefix.
            s.f.service->injectFault({ServiceFault::Respond, "/api/conversations", "GET", 200, 0, 1,
                                      "{\"conversations\":[" + rows + "],\"incremental\":" + (incremental ? "true" : "false")
                                          + ",\"syncedAt\":\"c\"}"});
            return ServiceFixture::wait(s.api->conversations());
        };
        const auto readBack = [&] {
            QList<Conversation> list;
            for (const QJsonObject &o : waitTask(s.api->store->conversations()))
                list << Conversation::fromJson(o);
            return list;
        };
        // Compares the fields that the answers in this test set or leave out, position by
        // position. Times are compared as instants, so two spellings of the same moment are equal.
        const auto same = [](const QList<Conversation> &a, const QList<Conversation> &b) {
            if (a.size() != b.size())
                return false;
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (a[i].id != b[i].id || a[i].lastMessageText != b[i].lastMessageText || a[i].unreadCount != b[i].unreadCount
                    || a[i].lastMessageAt != b[i].lastMessageAt)
                    return false;
            }
            return true;
        };
        // Here a and d share one time while b and c have none. The expected order a, d, b, c puts
        // dated rows first and keeps rows that tie, or have no time, in the order they were
        // written.
        answer(R"({"id":"a","lastMessageAt":"2026-01-01T10:00:00Z","lastMessageText":"a1"},)"
               R"({"id":"b","lastMessageText":"b1"},{"id":"c","lastMessageText":"c1"},)"
               R"({"id":"d","lastMessageAt":"2026-01-01T10:00:00Z","lastMessageText":"d1"})",
               false);
        // The start-up read is what later answers are merged into.
        QCOMPARE(idsOf(ServiceFixture::wait(s.api->cachedConversations())), (QStringList{"a", "d", "b", "c"}));

        QList<Conversation> list = answer(R"({"id":"e","lastMessageText":"e1"},{"id":"c","lastMessageText":"c2","unreadCount":2},)"
                                          R"({"id":"d","lastMessageAt":"2026-01-02T10:00:00Z","lastMessageText":"d2"})",
                                          true);
        // The newer time lifts d to the top. c was updated but keeps its place ahead of e,
        // although e stands first in the answer: an update does not count as a new first write.
        QCOMPARE(idsOf(list), (QStringList{"d", "a", "b", "c", "e"}));
        QVERIFY(same(list, readBack()));

        // b now ties with a, which was written first; a later copy of the same id in one answer wins.
        list = answer(R"({"id":"b","lastMessageAt":"2026-01-01T10:00:00.000+00:00","lastMessageText":"b2"},)"
                      R"({"id":"a","lastMessageText":"a2","lastMessageAt":"2026-01-01T10:00:00Z"},)"
                      R"({"id":"a","lastMessageText":"a3","lastMessageAt":"2026-01-01T10:00:00Z"})",
                      true);
        // The order reads as before but has another reason. The time given for b, spelled with
        // .000+00:00, is the same instant as a's, so b is now a dated row that ties with a, no
        // longer the first of the undated ones.
        QCOMPARE(idsOf(list), (QStringList{"d", "a", "b", "c", "e"}));
        QCOMPARE(list.at(1).lastMessageText, std::optional<QString>("a3"));
        QVERIFY(same(list, readBack()));

        // After the cache was emptied, an incremental answer gives only what the cache now holds.
        waitTask(s.api->store->clear());
        list = answer(R"({"id":"f","lastMessageText":"f1"})", true);
        QCOMPARE(idsOf(list), QStringList{"f"});
        QVERIFY(same(list, readBack()));
    }

    // A seeded run of answers over a few ids: many equal, missing and differently written times,
    // ids repeated within an answer, full answers, cache reads in between, and rows written past the
    // client. After each incremental answer or read, the list is what reading the cache back gives.
    void randomAnswersMatchTheCacheReadBack_data()
    {
        // Fixed seeds make a failure repeatable, and the row's name tells which seed to run again.
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {20261216u, 7u, 424242u})
            QTest::addRow("seed %u", seed) << seed;
    }

    void randomAnswersMatchTheCacheReadBack()
    {
        QFETCH(const quint32, seed);
        Session s;
        // A single generator feeds every choice in the run, so adding, removing or reordering a
        // draw changes all the steps after it for the same seed.
        QRandomGenerator random(seed);
        // The first three texts are one instant: 12:00 at +02:00 is 10:00 UTC. They make ties that
        // a comparison of the texts would miss.
        const QStringList times{"2026-01-01T10:00:00Z", "2026-01-01T10:00:00.000+00:00", "2026-01-01T12:00:00+02:00",
                                "2026-01-02T09:30:00Z", "2026-01-03T00:00:00Z"};
        // Ids run from c0 to c24, so over 120 steps the same ids return often, sometimes twice in
        // one answer. The step number in the text shows which write a surviving row came from.
        const auto row = [&](int step) {
            QJsonObject o{{"id", QStringLiteral("c%1").arg(random.bounded(25))},
                          {"lastMessageText", QStringLiteral("t%1").arg(step)},
                          {"unreadCount", random.bounded(3)}};
            // Draws 0 to 6 for the five times: 0 to 4 pick a time, 5 writes an explicit null and 6
            // leaves the key out. Both forms of a missing time are thus covered.
            const int when = random.bounded(times.size() + 2);
            if (when < times.size())
                o.insert("lastMessageAt", times.at(when));
            else if (when == times.size())
                o.insert("lastMessageAt", QJsonValue::Null);
            return o;
        };
        const auto readBack = [&] {
            QList<Conversation> list;
            for (const QJsonObject &o : waitTask(s.api->store->conversations()))
                list << Conversation::fromJson(o);
            return list;
        };
        // Turns a list into texts so that a failed comparison prints the differing row. Times
        // become milliseconds, which makes equal instants look equal however they were spelled; a
        // missing time becomes -1 and a missing text a dash.
        const auto describe = [](const QList<Conversation> &list) {
            QStringList out;
            for (const Conversation &c : list)
                out << QStringLiteral("%1/%2/%3/%4")
                           .arg(c.id, c.lastMessageText.value_or("-"))
                           .arg(c.unreadCount)
                           .arg(c.lastMessageAt ? c.lastMessageAt->toMSecsSinceEpoch() : -1);
            return out;
        };
        for (int step = 0; step < 120; ++step) {
            // Of the 20 values, 0 writes past the client, 1 and 2 read the cache, 3 and 4 give a
            // full answer, and 5 to 19 give an incremental one, so about three steps in four test
            // the merge.
            const int kind = random.bounded(20);
            if (kind == 0) {
                // A row written past the client: its records no longer cover the cache.
                QJsonObject extra = row(step);
                // An id made of x and the step number cannot clash with c0 to c24, so this is a
                // row the client has not seen. Nothing is compared here; the next incremental
                // answer or cache read has to include it.
                extra.insert("id", QStringLiteral("x%1").arg(step));
                waitTask(s.api->store->saveConversations({extra}, false));
                continue;
            }
            if (kind <= 2) {
                QCOMPARE(describe(ServiceFixture::wait(s.api->cachedConversations())), describe(readBack()));
                continue;
            }
            const bool incremental = kind > 4;
            QJsonArray rows;
            // The upper bound is exclusive: an incremental answer has 0 to 5 rows and a full one 1
            // to 5. An empty incremental answer is a normal case that must leave the list as it
            // was.
            for (int i = random.bounded(incremental ? 0 : 1, 6); i > 0; --i)
                rows.append(row(step));
            const QJsonObject answer{{"conversations", rows}, {"incremental", incremental}, {"syncedAt", "c"}};
            // Half of the answers come as a spaced body, whose texts are stored as they stand.
            const QList<Conversation> list = ServiceFixture::wait(
                random.bounded(2) ? ApiClient::_storeConversations(QJsonDocument(answer).toJson(QJsonDocument::Indented),
                                                                   s.api->store, s.api->store->generation(), s.api.get())
                                  : ApiClient::_storeConversations(answer, s.api->store, s.api->store->generation(), s.api.get()));
            // The list returned for a full answer is not compared. What that answer left in the
            // cache is covered by the next incremental answer or read, which starts from it.
            if (incremental)
                QCOMPARE(describe(list), describe(readBack()));
        }
    }

    // A read of the cache made ahead of time is what the next cache read gives, unless the cache was
    // written or cleared after it was asked for.
    void readAheadHandsOutOnlyAnUnchangedCache()
    {
        Session s;
        const auto fullAnswer = [&](const QByteArray &rows) {
            s.f.service->injectFault({ServiceFault::Respond, "/api/conversations", "GET", 200, 0, 1,
                                      "{\"conversations\":[" + rows + "],\"incremental\":false,\"syncedAt\":\"c\"}"});
            ServiceFixture::wait(s.api->conversations());
        };
        ServiceFixture::wait(s.api->conversations());
        const QStringList stored = s.cachedIds();
        // Guards the comparisons below: with an empty or tiny cache they could pass without
        // showing much.
        QVERIFY(stored.size() > 3);

        ServiceFixture::wait(s.api->preloadCachedConversations(s.api->store));
        QCOMPARE(idsOf(ServiceFixture::wait(s.api->cachedConversations())), stored);

        // Handed out once: a later read goes to the cache again and sees a write made since.
        ServiceFixture::wait(s.api->preloadCachedConversations(s.api->store));
        fullAnswer(R"({"id":"only","lastMessageAt":"2026-01-01T00:00:00Z"})");
        QCOMPARE(idsOf(ServiceFixture::wait(s.api->cachedConversations())), QStringList{"only"});

        // A write while the read ahead is still under way wins as well.
        auto reading = s.api->preloadCachedConversations(s.api->store);
        // A QCoro task starts running when it is called, so the read ahead was asked for before
        // this answer is written, although it is awaited only afterwards. Its result may hold the
        // old rows and must not win over x and y.
        fullAnswer(R"({"id":"x","lastMessageAt":"2026-01-02T00:00:00Z"},{"id":"y","lastMessageAt":"2026-01-01T00:00:00Z"})");
        ServiceFixture::wait(std::move(reading));
        QCOMPARE(idsOf(ServiceFixture::wait(s.api->cachedConversations())), (QStringList{"x", "y"}));

        // Emptied after the read ahead: nothing.
        ServiceFixture::wait(s.api->preloadCachedConversations(s.api->store));
        waitTask(s.api->store->clear());
        QCOMPARE(ServiceFixture::wait(s.api->cachedConversations()).size(), 0);

        // A read ahead of another store is never handed out.
        QTemporaryDir otherDir;
        // The second store has its own staff id and folder and gets one row. The client's own
        // store is still empty from the clear above, so a result of 0 rows shows that the other
        // store's row did not cross over.
        std::shared_ptr<LocalStore> other = waitTask(LocalStore::open(QStringLiteral("stf_other"), otherDir.path()));
        waitTask(other->saveConversations({QJsonObject{{"id", "elsewhere"}}}, true));
        ServiceFixture::wait(s.api->preloadCachedConversations(other));
        QCOMPARE(ServiceFixture::wait(s.api->cachedConversations()).size(), 0);
    }

    // Each conversation row holds the text the service wrote for it, spacing and escapes included,
    // and reads back as the record the answer gave.
    void conversationsAreStoredAsTheServiceWroteThem()
    {
        Session s;
        // The texts are chosen to trip a reader that cuts rows out by counting brackets: the first
        // has escaped quotes, square brackets inside a string and a line break between members,
        // the second a string that consists of closing brackets.
        const QByteArray first = "{ \"id\" : \"a\", \"customer\" : {\"name\":\"Jos\\u00e9 [\\\"x\\\"]\"},\n"
                                 "  \"lastMessageAt\" : \"2026-01-02T00:00:00Z\" }";
        const QByteArray second = "{\"id\":\"b\",\"lastMessageText\":\"}]\",\"lastMessageAt\":\"2026-01-01T00:00:00Z\"}";
        // The bare 5 between the rows is no object. It is skipped without failing the answer, and
        // the rows on both sides keep their own texts, so ids and stored texts still pair up as a
        // and b.
        s.f.service->injectFault({ServiceFault::Respond, "/api/conversations", "GET", 200, 0, 1,
                                  "{\"conversations\" : [\n  " + first + ",\n  5,\n  " + second
                                      + "\n],\"incremental\":false,\"syncedAt\":\"c\"}"});
        const QList<Conversation> answered = ServiceFixture::wait(s.api->conversations());
        QCOMPARE(idsOf(answered), (QStringList{"a", "b"}));
        QCOMPARE(answered.at(0).name, QStringLiteral("Jos\u00e9 [\"x\"]"));
        {
            // Reads the database file over a second connection, past the store's own code. The
            // block matters: the database and query objects must be gone before removeDatabase
            // below, because Qt warns about a connection that is still in use.
            QSqlDatabase peek = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            peek.setDatabaseName(s.api->store->path());
            QVERIFY(peek.open());
            QSqlQuery rows(peek);
            QVERIFY(rows.exec(QStringLiteral("SELECT id, json FROM conversations ORDER BY rowid")));
            QStringList ids;
            QList<QByteArray> texts;
            while (rows.next()) {
                ids << rows.value(0).toString();
                texts << rows.value(1).toByteArray();
            }
            QCOMPARE(ids, (QStringList{"a", "b"}));
            QCOMPARE(texts, (QList<QByteArray>{first, second}));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        const QList<Conversation> cached = ServiceFixture::wait(s.api->cachedConversations());
        QCOMPARE(idsOf(cached), idsOf(answered));
        QCOMPARE(cached.at(0).name, answered.at(0).name);
        QCOMPARE(cached.at(1).lastMessageText, answered.at(1).lastMessageText);
    }

    // Rows written in the service's plain form and rows that need the JSON document read back as the
    // same records fromJson makes of the stored objects, in the cache's order; an unreadable row is
    // left out.
    void cacheReadsEveryFormOfRowAsItsRecord()
    {
        Session s;
        // The first row is in the plain form. Each of the others has one trait that rules it out:
        // numbers where texts are expected, a repeated key, a customer that is a text, and a count
        // written with an exponent.
        const QList<QByteArray> rows{
            R"({"id":"plain","customer":{"name":"Sal\u00e9m \ud83d","phone":"+968 1"},"unreadCount":4,"botActive":false,)"
            R"("lastMessageText":"hi","lastMessageAt":"2026-01-03T00:00:00Z"})",
            R"({"id":7,"customerPhone":99,"lastMessageText":"numbers","lastMessageAt":"2026-01-02T00:00:00Z"})",
            R"({"id":"twice","lastMessageText":"first","lastMessageText":"second","lastMessageAt":"2026-01-01T12:00:00Z"})",
            R"({"id":"unreadable","customer":"Ali","lastMessageAt":"2026-01-01T06:00:00Z"})",
            R"({"id":"exponent","unreadCount":2e0,"lastMessageAt":"2025-12-31T00:00:00Z"})"};
        // Parsed in the same order as the raw texts, because both lists are handed to the store
        // side by side and the object at an index belongs to the text at that index.
        QList<QJsonObject> objects;
        for (const QByteArray &row : rows)
            objects << QJsonDocument::fromJson(row).object();
        QVERIFY(waitTask(s.api->store->writeConversations(objects, true, std::nullopt, false, rows)));
        // Makes sure that both ways of reading are really exercised: fromPlainJson takes the first
        // row and turns down the other four, which then have to go through the JSON document.
        QVERIFY(Conversation::fromPlainJson(rows.at(0)));
        for (qsizetype i = 1; i < rows.size(); ++i)
            QVERIFY(!Conversation::fromPlainJson(rows.at(i)));

        const auto describe = [](const Conversation &c) {
            return QStringList{c.id, c.name, c.phone, QString::number(c.unreadCount), c.botActive ? "bot" : "-",
                               c.lastMessageText.value_or("-"), c.lastMessageAt ? c.lastMessageAt->toUTC().toString(Qt::ISODate) : "-"}
                .join('/');
        };
        QStringList expected;
        for (const QJsonObject &o : waitTask(s.api->store->conversations())) {
            // The row whose customer is a text makes fromJson throw. Leaving it out here gives the
            // expected list four records for five stored rows.
            try {
                expected << describe(Conversation::fromJson(o));
            } catch (const FormatError &) {
            }
        }
        QStringList read;
        for (const Conversation &c : ServiceFixture::wait(s.api->cachedConversations()))
            read << describe(c);
        QCOMPARE(read, expected);
        // Spelled out as well, so that a mistake shared by both readers would still show. The lone
        // surrogate becomes U+FFFD, the number 99 serves as phone and, with no name given, as name
        // too, the later of two equal keys wins, 2e0 is read as 2, and a missing botActive counts
        // as on.
        QCOMPARE(read, (QStringList{QStringLiteral("plain/Sal\u00e9m \uFFFD/+968 1/4/-/hi/2026-01-03T00:00:00Z"),
                                    "7/99/99/0/bot/numbers/2026-01-02T00:00:00Z",
                                    "twice/Unknown//0/bot/second/2026-01-01T12:00:00Z",
                                    "exponent/Unknown//2/bot/-/2025-12-31T00:00:00Z"}));
    }

    void fullAnswerReplacesTheCache()
    {
        Session s;
        ServiceFixture::wait(s.api->conversations());
        // A service that ignores the cursor answers with the full list.
        s.f.service->injectFault({ServiceFault::Respond, "/api/conversations", "GET", 200, 0, 1,
                                  "{\"conversations\":[{\"id\":\"only\",\"lastMessageAt\":\"2026-01-01T00:00:00Z\"}],"
                                  "\"incremental\":false,\"syncedAt\":\"cursor-2\"}"});
        QCOMPARE(idsOf(ServiceFixture::wait(s.api->conversations())), QStringList{"only"});
        // With incremental false the 30 rows cached before must go, not stay beside the new one.
        // The answer's syncedAt is stored along with the row and becomes the cursor of the next
        // request.
        QCOMPARE(s.cachedIds(), QStringList{"only"});
        QCOMPARE(waitTask(s.api->store->cursor(LocalStore::conversationsCursor)), std::optional<QString>("cursor-2"));
    }

    void failedListWritesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("malformed row") << 200 << QByteArray("{\"conversations\":[{\"id\":\"a\"},{\"customer\":\"text\"}],\"syncedAt\":\"x\"}")
                                       << "<other: \"customer\" is not an object>";
        // The fault sits in the last row on purpose. The first row would push cnv_001 to the top
        // with its 2030 time and the second would add an id, so a client that merged rows while
        // still reading them would leave visible traces.
        QTest::newRow("malformed last row of an incremental answer")
            << 200
            << QByteArray("{\"conversations\":[{\"id\":\"cnv_001\",\"lastMessageAt\":\"2030-01-01T00:00:00Z\"},{\"id\":\"new\"},"
                          "{\"id\":\"b\",\"unreadCount\":\"two\"}],\"incremental\":true,\"syncedAt\":\"x\"}")
            << "<other: \"unreadCount\" is not a number>";
        QTest::newRow("list not a list") << 200 << QByteArray("{\"conversations\":{},\"syncedAt\":\"x\"}")
                                         << "<other: \"conversations\" is not a list>";
        QTest::newRow("server error") << 503 << QByteArray("{\"error\":\"down\"}") << "Request failed (503)";
        QTest::newRow("expired") << 401 << QByteArray("{}") << "<session expired>";
    }
    void failedListWritesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Session s;
        const QStringList before = idsOf(ServiceFixture::wait(s.api->conversations()));
        const auto cursor = waitTask(s.api->store->cursor(LocalStore::conversationsCursor));
        s.f.service->injectFault({ServiceFault::Respond, "/api/conversations", "GET", status, 0, 1, body});
        // The wrapper turns the call into a task without a result, which is what exceptionText is
        // given throughout. The client is passed as a parameter and not captured, because a
        // coroutine does not keep the captures of a temporary lambda alive once it suspends.
        const QString got = exceptionText([](ApiClient *api) -> QCoro::Task<void> { co_await api->conversations(); }(s.api.get()));
        QTEST(got, "expected");
        // Rows and cursor have to stay together. If only the cursor moved on, the next request
        // would ask for changes after the failed answer and the rows in it would never arrive.
        QCOMPARE(s.cachedIds(), before);
        QCOMPARE(waitTask(s.api->store->cursor(LocalStore::conversationsCursor)), cursor);
        // The records kept from before still match the cache for the next answer.
        QCOMPARE(idsOf(ServiceFixture::wait(s.api->conversations())), s.cachedIds());
    }

    void withoutStore()
    {
        // Without a store there is nowhere to keep a cursor or a thread. Each fetch has to ask for
        // everything, and the cached reads give an empty list or no thread instead of failing.
        Session s("agent@tolvan.demo", false);
        const QList<Conversation> first = ServiceFixture::wait(s.api->conversations());
        QCOMPARE(first.size(), 30);
        ServiceFixture::wait(s.api->conversations());
        QCOMPARE(s.last().rawQuery, QString()); // never a cursor
        QVERIFY(ServiceFixture::wait(s.api->cachedConversations()).isEmpty());
        const ConversationDetail d = ServiceFixture::wait(s.api->conversationDetail("cnv_002"));
        QVERIFY(!d.messages.isEmpty());
        ServiceFixture::wait(s.api->conversationDetail("cnv_002"));
        QCOMPARE(s.last().rawQuery, QString()); // never "after"
        QVERIFY(!ServiceFixture::wait(s.api->cachedConversationDetail("cnv_002")));
    }

    void threadThenTailMerge()
    {
        Session s;
        const ConversationDetail full = ServiceFixture::wait(s.api->conversationDetail("cnv_003"));
        QCOMPARE(s.last().rawQuery, QString());
        QVERIFY(full.messages.size() >= 3);
        const std::optional<QJsonObject> cached = waitTask(s.api->store->thread("cnv_003"));
        QVERIFY(cached);
        // The time of the newest cached message is what the next fetch sends as "after". It is
        // read before sending, since the new message would otherwise be a candidate for it.
        const QString newest = *chat::_newestMessageAt(cached);

        ServiceFixture::wait(s.api->send("cnv_003", "Yes, lunch is included"));
        const ConversationDetail merged = ServiceFixture::wait(s.api->conversationDetail("cnv_003"));
        QCOMPARE(decodedQuery(s.last().rawQuery, "after"), newest);
        // One message more, with the old ids in front in their old order, shows that the tail was
        // appended. A message at the boundary that came back a second time would make the size
        // wrong.
        QCOMPARE(merged.messages.size(), full.messages.size() + 1);
        QCOMPARE(idsOf(merged.messages).mid(0, full.messages.size()), idsOf(full.messages));
        QCOMPARE(merged.messages.last().content, QStringLiteral("Yes, lunch is included"));
        QCOMPARE(merged.messages.last().direction, MessageDirection::outbound);
        // The merged thread is what the cache now holds.
        const std::optional<ConversationDetail> fromCache = ServiceFixture::wait(s.api->cachedConversationDetail("cnv_003"));
        QVERIFY(fromCache);
        QCOMPARE(idsOf(fromCache->messages), idsOf(merged.messages));
        // A thread that was never fetched gives no detail at all, which a caller can tell apart
        // from a cached thread without messages.
        QVERIFY(!ServiceFixture::wait(s.api->cachedConversationDetail("cnv_999")));
    }

    void answerWithoutTailReplacesTheCache()
    {
        Session s;
        ServiceFixture::wait(s.api->conversationDetail("cnv_003"));
        s.f.service->injectFault({ServiceFault::Respond, "/api/conversations/cnv_003/messages", "GET", 200, 0, 1,
                                  "{\"conversation\":{\"messages\":[{\"id\":\"only\",\"createdAt\":\"2026-01-01T00:00:00Z\"}]},\"tail\":false}"});
        const ConversationDetail d = ServiceFixture::wait(s.api->conversationDetail("cnv_003"));
        // The client did ask for a tail only, but the answer says tail false. The flag in the
        // answer decides, not the question, so the single message replaces the cached thread and
        // is not appended to it.
        QVERIFY(s.last().rawQuery.startsWith("after="));
        QCOMPARE(idsOf(d.messages), QStringList{"only"});
        QCOMPARE(idsOf(ServiceFixture::wait(s.api->cachedConversationDetail("cnv_003"))->messages), QStringList{"only"});
    }

    void showcaseThread()
    {
        Session s;
        const ConversationDetail d = ServiceFixture::wait(s.api->conversationDetail("cnv_001"));
        QSet<QString> kinds;
        for (const Message &m : d.messages)
            kinds.insert(m.kind());
        for (const char *kind : {"TEXT", "IMAGE", "STICKER", "VOICE", "AUDIO", "VIDEO", "DOCUMENT", "TEMPLATE", "INTERACTIVE"})
            QVERIFY2(kinds.contains(kind), kind);
        QCOMPARE(d.notes.size(), 1);
        QCOMPARE(d.notes.first().author, QStringLiteral("Noor Al-Rawahi"));
        QVERIFY(d.sessionOpen);
        QVERIFY(d.hoursLeft > 0 && d.hoursLeft <= 24);
        // The split emoji arrives as a lone surrogate and is read as U+FFFD.
        QVERIFY(std::any_of(d.messages.cbegin(), d.messages.cend(),
                            [](const Message &m) { return m.content == QString("See you soon ") + QChar(QChar::ReplacementCharacter); }));
        // Templates keep their payload; pictures resolve to something the service serves.
        const auto templ = std::find_if(d.messages.cbegin(), d.messages.cend(), [](const Message &m) { return m.kind() == "TEMPLATE"; });
        QVERIFY(templ->raw && templ->raw->value("template").isObject());
        const auto picture = std::find_if(d.messages.cbegin(), d.messages.cend(), [](const Message &m) { return m.kind() == "IMAGE"; });
        const std::optional<QUrl> url = picture->resolvedMedia(s.api->baseUrl.toString());
        QVERIFY(url);
        std::unique_ptr<QNetworkReply> reply(s.api->client.get(QNetworkRequest(*url)));
        // Waits by running the event loop, which the network reply needs in order to finish; a
        // plain loop on isFinished() would hang.
        QTRY_VERIFY(reply->isFinished());
        // These are the first four bytes of the PNG signature, so an error body in place of the
        // picture would fail here.
        QVERIFY(reply->readAll().startsWith("\x89PNG"));
    }

    void sending()
    {
        Session s;
        ServiceFixture::wait(s.api->send("cnv_005", "Pick-up at 5:15"));
        QCOMPARE(s.last().body, json::encodeOrdered({{"content", "Pick-up at 5:15"}, {"type", "TEXT"}}));

        const QByteArray bytes = QByteArray("%PDF-1.4 stand-in document");
        ServiceFixture::wait(s.api->sendMedia(bytes, "application/pdf", "cnv_005", "voucher.pdf", "DOCUMENT"));
        // sendMedia makes two requests, the upload and then the message, so the last one recorded
        // is the message that refers to the uploaded file.
        const QJsonObject posted = QJsonDocument::fromJson(s.last().body).object();
        QCOMPARE(s.last().path, QStringLiteral("/api/conversations/cnv_005/messages"));
        // Compared as raw text because the order of the keys counts, and a QJsonObject would sort
        // them. Only the beginning is fixed; the address after it comes from the upload.
        QVERIFY(s.last().body.startsWith("{\"content\":\"\",\"type\":\"DOCUMENT\",\"mediaUrl\":"));

        ServiceFixture::wait(s.api->sendLocation("cnv_005", 23.5, 58));
        // The whole number 58 is sent as "58.0", in the form that coordinateText gives and the
        // coordinates test below covers.
        const QString location = QStringLiteral("📍 Our location: ") + s.api->config.mapLinkPrefix + "23.5,58.0";
        QCOMPARE(s.last().body, json::encodeOrdered({{"content", location}, {"type", "TEXT"}}));

        const ConversationDetail d = ServiceFixture::wait(s.api->conversationDetail("cnv_005"));
        const QList<Message> tail = d.messages.mid(d.messages.size() - 3);
        QCOMPARE(tail.at(0).content, QStringLiteral("Pick-up at 5:15"));
        QCOMPARE(tail.at(1).kind(), QStringLiteral("DOCUMENT"));
        QCOMPARE(tail.at(1).mediaUrl, std::optional<QString>(posted.value("mediaUrl").toString()));
        QCOMPARE(tail.at(2).content, location);
        // The stored attachment is served back.
        std::unique_ptr<QNetworkReply> reply(s.api->client.get(QNetworkRequest(*tail.at(1).resolvedMedia(s.api->baseUrl.toString()))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->readAll(), bytes);
    }

    void sendFailures_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status"); // 0: no injected answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("viewer cannot send") << "viewer@tolvan.demo" << "send" << 0 << QByteArray()
                                            << "Your role can read conversations but not answer them";
        QTest::newRow("blank text") << "agent@tolvan.demo" << "blank" << 0 << QByteArray() << "Type a message first";
        // The body is no JSON, so there is no error text to pass on and a fixed sentence takes its
        // place. The media row with "[]" covers valid JSON that is not an object.
        QTest::newRow("not JSON") << "agent@tolvan.demo" << "send" << 500 << QByteArray("oops") << "The message was not sent";
        // Sending reports a 401 with its ordinary failure text, while the last row expects
        // setBotActive to report an expired session for the same status.
        QTest::newRow("401 is a plain failure") << "agent@tolvan.demo" << "send" << 401 << QByteArray("{}") << "The message was not sent";
        QTest::newRow("media refused") << "agent@tolvan.demo" << "media" << 422 << QByteArray("{\"error\":\"Too large\"}") << "Too large";
        QTest::newRow("media fallback") << "agent@tolvan.demo" << "media" << 500 << QByteArray("[]") << "That attachment was not sent";
        // Notes do not pass the service's error text on: "db" is dropped in favour of the fixed
        // sentence, whereas the refused attachment above shows "Too large" as it came.
        QTest::newRow("note fixed text") << "agent@tolvan.demo" << "note" << 500 << QByteArray("{\"error\":\"db\"}") << "The note was not saved";
        QTest::newRow("viewer cannot add notes") << "viewer@tolvan.demo" << "note" << 0 << QByteArray() << "The note was not saved";
        QTest::newRow("viewer cannot switch the bot") << "viewer@tolvan.demo" << "bot" << 0 << QByteArray()
                                                      << "Your role cannot change conversations";
        QTest::newRow("bot fallback") << "agent@tolvan.demo" << "bot" << 500 << QByteArray("x") << "That change was not saved";
        QTest::newRow("bot expired") << "agent@tolvan.demo" << "bot" << 401 << QByteArray("{}") << "<session expired>";
    }
    void sendFailures()
    {
        QFETCH(QString, who);
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Session s(who, false);
        // The path has to match the request that should fail. For media it is the message post,
        // not the upload, so the upload goes through and the second step fails.
        const QString path = op == "note" ? "/api/conversations/cnv_005/notes"
                           : op == "bot"  ? "/api/conversations/cnv_005"
                                          : "/api/conversations/cnv_005/messages";
        if (status)
            s.f.service->injectFault({ServiceFault::Respond, path, op == "bot" ? "PATCH" : "POST", status, 0, 1, body});
        // Counted before the call so that the end can show that a failed operation does not fetch
        // the thread again.
        const int before = s.requests("GET", "/api/conversations/cnv_005/messages");
        ApiClient *api = s.api.get();
        QString got;
        if (op == "send")
            got = exceptionText(api->send("cnv_005", "Hello"));
        else if (op == "blank")
            got = exceptionText(api->send("cnv_005", "   "));
        else if (op == "media")
            got = exceptionText(api->sendMedia("bytes", "image/png", "cnv_005", "a.png", "IMAGE"));
        else if (op == "note")
            got = exceptionText(api->addNote("cnv_005", "Called the hotel"));
        else
            got = exceptionText(api->setBotActive("cnv_005", false));
        QTEST(got, "expected");
        QCOMPARE(s.requests("GET", "/api/conversations/cnv_005/messages"), before);
    }

    void failedUploadPostsNoMessage()
    {
        Session s("agent@tolvan.demo", false);
        s.f.service->injectFault({ServiceFault::Respond, "/api/media/upload", "POST", 413, 0, 1, "{\"error\":\"File too large\"}"});
        QCOMPARE(exceptionText(s.api->sendMedia("bytes", "image/png", "cnv_005", "a.png", "IMAGE")), QStringLiteral("File too large"));
        // Posting has to wait for the upload's success; a message sent regardless would refer to a
        // file the service does not have.
        QCOMPARE(s.requests("POST", "/api/conversations/cnv_005/messages"), 0);
    }

    void coordinates_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half") << 23.5 << "23.5";
        QTest::newRow("whole") << 58.0 << "58.0";
        QTest::newRow("negative whole") << -180.0 << "-180.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        // The sum is not exactly 0.3 in binary. The expected text has as many digits as are needed
        // to get the same double back, and no more.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("tiny, no exponent") << 1e-7 << "0.0000001";
        QTest::newRow("precise") << 23.588012345678 << "23.588012345678";
    }
    void coordinates()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(ApiClient::coordinateText(value), expected);
        // QCOMPARE allows doubles a small relative difference, so the strict check is the text
        // comparison above. This line guards the expected texts in the table against slips.
        QCOMPARE(expected.toDouble(), value);
    }

    void notesAndBot()
    {
        Session s;
        ServiceFixture::wait(s.api->addNote("cnv_006", "Asked for a vegetarian lunch"));
        QCOMPARE(s.last().body, json::encodeOrdered({{"content", "Asked for a vegetarian lunch"}}));
        ServiceFixture::wait(s.api->setBotActive("cnv_006", false));
        QCOMPARE(s.last().method, QByteArray("PATCH"));
        QCOMPARE(s.last().body, json::encodeOrdered({{"botActive", false}}));
        const ConversationDetail d = ServiceFixture::wait(s.api->conversationDetail("cnv_006"));
        QCOMPARE(d.notes.last().content, QStringLiteral("Asked for a vegetarian lunch"));
        // The request body holds only the content, so the author shown here comes from the account
        // that signed in.
        QCOMPARE(d.notes.last().author, QStringLiteral("Noor Al-Rawahi"));
        const QList<Conversation> list = ServiceFixture::wait(s.api->conversations());
        const auto row = std::find_if(list.cbegin(), list.cend(), [](const Conversation &c) { return c.id == "cnv_006"; });
        QVERIFY(row != list.cend());
        QCOMPARE(row->botActive, false);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sent"); // "<nothing>" when no request goes out
        QTest::addColumn<QString>("hitId");
        QTest::addColumn<bool>("inMessage");
        // Spaces at the ends do not count: " a " is one character long after trimming, and a
        // search needs at least two before a request goes out.
        QTest::newRow("one character") << " a " << "<nothing>" << "" << false;
        QTest::newRow("empty") << "" << "<nothing>" << "" << false;
        QTest::newRow("two characters") << "Wh" << "q=Wh" << "cnv_003" << false;
        // The outer spaces are trimmed and the inner one becomes a plus. In the phone row below a
        // real plus must therefore be sent as %2B, or the service would read it as a space.
        QTest::newRow("name with space") << " James Whit " << "q=James+Whit" << "cnv_003" << false;
        QTest::newRow("phone") << "+96899120014" << "q=%2B96899120014" << "cnv_014" << false;
        QTest::newRow("arabic name") << QStringLiteral("سالم") << "q=%D8%B3%D8%A7%D9%84%D9%85" << "cnv_002" << false;
        // An empty hitId means that the first hit's id is not checked; this row checks instead
        // that the hit was found in a message and that its subtitle shows the words.
        QTest::newRow("message text") << "sunrise dune" << "q=sunrise+dune" << "" << true;
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QString, sent);
        Session s("agent@tolvan.demo", false);
        // The sign-in is already in the recorded list, so a search that sends nothing is
        // recognised by an unchanged count, not by an empty list.
        const int before = s.f.service->received.size();
        const QList<SearchHit> hits = ServiceFixture::wait(s.api->search(query));
        if (sent == "<nothing>") {
            QCOMPARE(s.f.service->received.size(), before);
            QVERIFY(hits.isEmpty());
            return;
        }
        QCOMPARE(s.last().path, QStringLiteral("/api/search"));
        QCOMPARE(s.last().rawQuery, sent);
        QVERIFY(!hits.isEmpty());
        QFETCH(QString, hitId);
        QFETCH(bool, inMessage);
        if (!hitId.isEmpty())
            QCOMPARE(hits.first().id, hitId);
        QCOMPARE(hits.first().matchedInMessage, inMessage);
        if (inMessage)
            QVERIFY(hits.first().subtitle.contains(query, Qt::CaseInsensitive));
    }

    void translationIsCached()
    {
        Session s("agent@tolvan.demo", false);
        const QString arabic = QStringLiteral("كم سعر الرحلة لشخصين؟");
        QCOMPARE(ServiceFixture::wait(s.api->translate("m1", arabic)), QStringLiteral("How much is the trip for two people?"));
        QCOMPARE(s.last().body, json::encodeOrdered({{"text", arabic}, {"to", "en"}}));
        QCOMPARE(ServiceFixture::wait(s.api->translate("m1", arabic)), QStringLiteral("How much is the trip for two people?"));
        QCOMPARE(s.requests("POST", "/api/translate"), 1);
        // The cache key joins the message id and the target language, so one message can hold a
        // translation for each language.
        QCOMPARE(s.api->translations.value("m1:en"), QStringLiteral("How much is the trip for two people?"));

        // A failure is not cached: the next call asks again.
        s.f.service->injectFault({ServiceFault::Respond, "/api/translate", "POST", 503, 0, 1, "{\"error\":\"Translator busy\"}"});
        QCOMPARE(exceptionText([](ApiClient *api) -> QCoro::Task<void> { co_await api->translate("m2", "hello there"); }(s.api.get())),
                 QStringLiteral("Translator busy"));
        QVERIFY(!s.api->translations.contains("m2:en"));
        s.f.service->injectFault({ServiceFault::Respond, "/api/translate", "POST", 500, 0, 1, "busy"});
        QCOMPARE(exceptionText([](ApiClient *api) -> QCoro::Task<void> { co_await api->translate("m2", "hello there"); }(s.api.get())),
                 QStringLiteral("Could not translate that"));
        // An answer without a translation is kept as an empty text.
        s.f.service->injectFault({ServiceFault::Respond, "/api/translate", "POST", 200, 0, 1, "{}"});
        QCOMPARE(ServiceFixture::wait(s.api->translate("m2", "hello there")), QString());
        QCOMPARE(ServiceFixture::wait(s.api->translate("m2", "hello there")), QString());
        // The four requests are one for m1 and three for m2: the 503, the 500 and the empty
        // answer. The repeated calls for m1 and, after the empty answer, for m2 add none, so an
        // empty text counts as cached too.
        QCOMPARE(s.requests("POST", "/api/translate"), 4);
    }

    void idsAreEncodedInPaths()
    {
        Session s("agent@tolvan.demo", false);
        // The slash is sent as %2F and the id stays a single path segment. Unencoded, the two dots
        // would climb out of the conversations path and address something else.
        QCOMPARE(exceptionText([](ApiClient *api) -> QCoro::Task<void> { co_await api->conversationDetail("../cnv_001"); }(s.api.get())),
                 QStringLiteral("Request failed (404)"));
        QCOMPARE(s.last().path, QStringLiteral("/api/conversations/..%2Fcnv_001/messages"));
        // A bare question mark would start the query and a bare hash the fragment, and either
        // would cut off the rest of the path, "/messages" included.
        QCOMPARE(exceptionText(s.api->send("a?b#c", "x")), QStringLiteral("That conversation was not found"));
        QCOMPARE(s.last().path, QStringLiteral("/api/conversations/a%3Fb%23c/messages"));
    }

    void workspaceSwitchClearsTheCache()
    {
        Session s("owner@tolvan.demo");
        QCOMPARE(ServiceFixture::wait(s.api->conversations()).size(), 30);
        ServiceFixture::wait(s.api->conversationDetail("cnv_001"));
        // Fills the thread cache next to the list and its cursor, so that the checks after the
        // switch have something to find if one of the three were left behind.
        QVERIFY(waitTask(s.api->store->thread("cnv_001")));
        ServiceFixture::wait(s.api->useWorkspace("wadi-trails"));
        QVERIFY(s.cachedIds().isEmpty());
        QVERIFY(!waitTask(s.api->store->thread("cnv_001")));
        // The cursor has to go with the rows. Kept, it would make the first fetch in the new
        // workspace ask only for recent changes, and its older conversations would be missing.
        QVERIFY(!waitTask(s.api->store->cursor(LocalStore::conversationsCursor)));
        const QList<Conversation> other = ServiceFixture::wait(s.api->conversations());
        QCOMPARE(s.last().rawQuery, QString()); // a full fetch
        QCOMPARE(other.size(), 6);
        QCOMPARE(s.cachedIds().size(), 6);
    }

    void fetchInFlightDuringSwitchWritesNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("list") << "list";
        QTest::newRow("thread") << "thread";
    }
    void fetchInFlightDuringSwitchWritesNothing()
    {
        QFETCH(QString, what);
        Session s("owner@tolvan.demo");
        const QString path = what == "list" ? "/api/conversations" : "/api/conversations/cnv_001/messages";
        // Holds the request at the service until the test releases it, so the switch is sure to
        // come first without relying on a timer. The status is not used for a delay.
        s.f.service->injectFault({ServiceFault::Delay, path, "GET", 0, ServiceFault::untilReleased});
        ApiClient *api = s.api.get();
        bool done = false;
        // The coroutine starts at once, and its request is under way before the switch below. Its
        // arguments are parameters, which are kept in the coroutine's frame; done is a pointer and
        // has to outlive the task.
        auto fetch = [](ApiClient *api, QString what, bool *done) -> QCoro::Task<void> {
            if (what == "list")
                co_await api->conversations();
            else
                co_await api->conversationDetail("cnv_001");
            *done = true;
        }(api, what, &done);
        // The switch lands while the answer is on its way.
        ServiceFixture::wait(api->useWorkspace("wadi-trails"));
        // Shows that the fetch was still waiting when the switch finished. Without this check the
        // test could pass with an answer that was stored before the switch and then simply
        // cleared.
        QVERIFY(!done);
        QVERIFY(s.f.release());
        ServiceFixture::wait(std::move(fetch));
        QVERIFY(done);
        // The late answer belongs to the workspace that was left. The fetch itself still ends
        // normally, but storing its rows, thread or cursor would mix them into the cache of the
        // new workspace.
        QVERIFY(s.cachedIds().isEmpty());
        QVERIFY(!waitTask(api->store->thread("cnv_001")));
        QVERIFY(!waitTask(api->store->cursor(LocalStore::conversationsCursor)));
    }
};

// A QCoreApplication with its event loop is enough here, as nothing is drawn. The include below it
// is needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestApiChat)
#include "tst_api_chat.moc"
