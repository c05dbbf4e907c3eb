/*
 * Tests the chat routes over real requests: who may call them, which workspace they show, how a
 * client fetches only what changed, and whether the seeded data covers the cases an inbox has to
 * draw. Each test starts a fresh service and signs in through a client. Refusals are checked with
 * raw requests that keep the HTTP status, while successful answers are read as JSON. The expected
 * counts and conversation ids rest on the seed.
 */
#include "service_fixture.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QTest>

namespace {

// A raw request through the client's transport, so statuses are seen as they are.
ApiClient::Answer request(ApiClient &api, const QByteArray &method, const QString &path, std::optional<json::Fields> body = std::nullopt)
{
    // Goes below _get(), which turns an error status into an exception; here a 401 or 404 comes
    // back as a plain answer to compare.
    return waitTask(api._send(method, path, body));
}

} // namespace

class TestServiceChat : public QObject
{
    Q_OBJECT
private slots:
    void everyRouteWantsASession_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // The method is wrapped in QByteArray because the stream operator needs the column's exact
        // type.
        QTest::newRow("list") << QByteArray("GET") << "/api/conversations";
        QTest::newRow("thread") << QByteArray("GET") << "/api/conversations/cnv_001/messages";
        QTest::newRow("send") << QByteArray("POST") << "/api/conversations/cnv_001/messages";
        QTest::newRow("note") << QByteArray("POST") << "/api/conversations/cnv_001/notes";
        QTest::newRow("bot") << QByteArray("PATCH") << "/api/conversations/cnv_001";
        QTest::newRow("search") << QByteArray("GET") << "/api/search?q=ali";
        QTest::newRow("translate") << QByteArray("POST") << "/api/translate";
    }
    void everyRouteWantsASession()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        ServiceFixture f;
        auto api = f.makeClient();
        // One body with the fields of all the writing routes, so a missing field cannot be the
        // reason for a refusal.
        const json::Fields body{{"content", "x"}, {"type", "TEXT"}, {"botActive", false}, {"text", "x"}, {"to", "en"}};
        QCOMPARE(request(*api, method, path, body).status, 401);
        // A token that was never issued must be treated like no token at all.
        api->token = QStringLiteral("not-a-token");
        QCOMPARE(request(*api, method, path, body).status, 401);
    }

    void workspacesAreKeptApart()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn("owner@tolvan.demo", ServiceFixture::password));
        // Shows first that the conversation exists and is readable, so the 404 after the switch
        // can only come from the workspace.
        QCOMPARE(request(*api, "GET", "/api/conversations/cnv_001/messages").status, 200);
        ServiceFixture::wait(api->useWorkspace("wadi-trails"));
        // The answer is 404 and not 403, so it does not reveal that the id exists elsewhere.
        QCOMPARE(request(*api, "GET", "/api/conversations/cnv_001/messages").status, 404);
        QCOMPARE(request(*api, "POST", "/api/conversations/cnv_001/messages", json::Fields{{"content", "x"}, {"type", "TEXT"}}).status, 404);
        const QJsonObject list = ServiceFixture::wait(api->_get("/api/conversations"));
        // Comparing the ids as text works because the numbers are padded to three digits:
        // "cnv_009" sorts before "cnv_031".
        for (const QJsonValue &c : list.value("conversations").toArray())
            QVERIFY(c.toObject().value("id").toString() >= QStringLiteral("cnv_031"));
        // A workspace the member does not belong to is not taken from the header.
        auto agent = f.makeClient();
        ServiceFixture::wait(agent->signIn("agent@tolvan.demo", ServiceFixture::password));
        // Sets the field directly instead of calling useWorkspace(), so the request names a
        // workspace this member does not belong to.
        agent->workspace = QStringLiteral("wadi-trails");
        // The 30 conversations are those of the agent's own workspace, the same number that
        // cursorAndTail() gets as the full list.
        QCOMPARE(ServiceFixture::wait(agent->_get("/api/conversations")).value("conversations").toArray().size(), 30);
    }

    void cursorAndTail()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        const QJsonObject full = ServiceFixture::wait(api->_get("/api/conversations"));
        // The default is the opposite of the expected value, so a missing field fails here instead
        // of passing as false.
        QCOMPARE(full.value("incremental").toBool(true), false);
        // The cursor comes from the service's answer and not from the test's clock, so the two
        // need not agree.
        const QString cursor = full.value("syncedAt").toString();
        // Encoded because a timestamp can contain characters such as "+", which a query string
        // would read as a space.
        const QString since = "/api/conversations?since=" + ApiClient::formEncode(cursor);
        // Nothing has changed since the cursor, so the list is empty; the first answer's own
        // moment must not bring its conversations back.
        QCOMPARE(ServiceFixture::wait(api->_get(since)).value("conversations").toArray().size(), 0);
        // An unreadable cursor gives the full list.
        const QJsonObject unreadable = ServiceFixture::wait(api->_get("/api/conversations?since=yesterday"));
        QCOMPARE(unreadable.value("incremental").toBool(true), false);
        QCOMPARE(unreadable.value("conversations").toArray().size(), 30);

        const QJsonObject thread = ServiceFixture::wait(api->_get("/api/conversations/cnv_010/messages"));
        QCOMPARE(thread.value("tail").toBool(true), false);
        const QJsonArray messages = thread.value("conversation").toObject().value("messages").toArray();
        // Messages come oldest first, so the last one marks the point from which the tail is asked
        // for later.
        const QString newest = messages.last().toObject().value("createdAt").toString();
        ServiceFixture::wait(api->send("cnv_010", "See you at 5"));
        ServiceFixture::wait(api->setBotActive("cnv_010", false));
        QVERIFY(!f.service->customerWrites("cnv_011", "Is there parking?").isEmpty());
        // The send, the bot switch and the customer's message are the only changes since the cursor.
        const QJsonArray changed = ServiceFixture::wait(api->_get(since)).value("conversations").toArray();
        // Three changes but two conversations: the send and the bot switch both fall on cnv_010
        // and are reported as one entry.
        QCOMPARE(changed.size(), 2);
        // The order of the two entries is left open. With cnv_011 first, the customer's entry is
        // at 0 and the staff's at 1; otherwise the positions are swapped.
        const bool customerFirst = changed.at(0).toObject().value("id").toString() == "cnv_011";
        const QJsonObject customerTurn = changed.at(customerFirst ? 0 : 1).toObject();
        const QJsonObject staffTurn = changed.at(customerFirst ? 1 : 0).toObject();
        QCOMPARE(customerTurn.value("id").toString(), QStringLiteral("cnv_011"));
        QCOMPARE(staffTurn.value("id").toString(), QStringLiteral("cnv_010"));
        QCOMPARE(customerTurn.value("lastMessageText").toString(), QStringLiteral("Is there parking?"));
        // At least 1 and not exactly 1, because the seed may already have left unread messages
        // there.
        QVERIFY(customerTurn.value("unreadCount").toInt() >= 1);
        QCOMPARE(staffTurn.value("botActive").toBool(true), false);
        QCOMPARE(staffTurn.value("lastMessageText").toString(), QStringLiteral("See you at 5"));

        const QJsonObject tail = ServiceFixture::wait(api->_get("/api/conversations/cnv_010/messages?after=" + ApiClient::formEncode(newest)));
        QCOMPARE(tail.value("tail").toBool(), true);
        const QJsonArray tailMessages = tail.value("conversation").toObject().value("messages").toArray();
        // The message at the "after" time itself is not repeated, and the bot switch adds no
        // message, so only the new one is left.
        QCOMPARE(tailMessages.size(), 1);
        QCOMPARE(tailMessages.first().toObject().value("content").toString(), QStringLiteral("See you at 5"));
        QCOMPARE(tailMessages.first().toObject().value("direction").toString(), QStringLiteral("OUTBOUND"));
        // A tail carries the session as well, so a client that fetches only new messages still
        // learns its state.
        QVERIFY(tail.value("session").isObject());
    }

    void seedCoversTheInbox()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        const QJsonArray list = ServiceFixture::wait(api->_get("/api/conversations")).value("conversations").toArray();
        int arabic = 0, unnamed = 0, unread = 0, closedWindows = 0;
        for (const QJsonValue &v : list) {
            const QJsonObject c = v.toObject();
            const QJsonValue name = c.value("customer").toObject().value("name");
            // A customer without a name is an explicit JSON null; a missing field would be
            // undefined and not counted. The bool adds 0 or 1.
            unnamed += name.isNull();
            // Counts names with at least one character from the Arabic block, U+0600 to U+06FF. A
            // null name reads as empty text and does not match.
            arabic += name.toString().contains(QRegularExpression("[\\x{0600}-\\x{06FF}]"));
            unread += c.value("unreadCount").toInt() > 0;
            // Whether the session is open is read from the thread's answer, so each conversation
            // costs one request.
            const QJsonObject thread = ServiceFixture::wait(api->_get("/api/conversations/" + c.value("id").toString() + "/messages"));
            closedWindows += !thread.value("session").toObject().value("open").toBool();
        }
        QVERIFY(arabic >= 5);
        QVERIFY(unnamed >= 1);
        QVERIFY(unread >= 1);
        // Both kinds have to occur: with 30 conversations, anything from 1 to 29 closed windows
        // passes.
        QVERIFY(closedWindows >= 1 && closedWindows < list.size());
    }
};

QTEST_GUILESS_MAIN(TestServiceChat)
#include "tst_service_chat.moc"
