/*
 * Runs an API client against a local test service and checks both sides of each exchange: what the
 * caller gets back and which bytes, headers and paths reached the service. Most tests build a
 * fixture holding the service and two in-memory stores, one for the token and one for preferences,
 * then make a client on it and wait for its coroutines. Failures are compared as text, with
 * markers such as "<session expired>" for outcomes that are not a plain message. Canned answers
 * are injected before the call they are meant for. The captured log is the only state shared
 * between tests, so the test that searches it clears it first.
 */
#include "domain_test_support.h"
#include "service_fixture.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QJsonDocument>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <limits>

// Grows through the whole run, since the handler is installed once and appends every message it
// receives.
static QStringList capturedLog;
static QtMessageHandler previousHandler = nullptr;
// Stores each message as "category: text" and then passes it on, so installing this handler does
// not silence the normal test output. A missing category becomes an empty string, because the
// context may carry a null pointer.
static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedLog << QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category ? context.category : ""), message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Qt Test calls the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name then runs once for each row, fetching its columns by name.
class TestApiClient : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so all later tests run with capturing already
    // on.
    void initTestCase()
    {
        // Everything the app logs, at every level, is searched for secrets below.
        QLoggingCategory::setFilterRules(QStringLiteral("tolvan.*=true"));
        // The returned handler is kept because capture() forwards to it.
        previousHandler = qInstallMessageHandler(capture);
    }

    // The three identifiers must all lead to the same staff member, which is why the test compares
    // against one fixed id and one stored e-mail.
    void passwordSignIn_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("e-mail") << "agent@tolvan.demo";
        QTest::newRow("e-mail, other case") << "Agent@Tolvan.Demo";
        QTest::newRow("phone") << "+96891110003";
    }
    void passwordSignIn()
    {
        QFETCH(QString, identifier);
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn(identifier, ServiceFixture::password));
        QVERIFY(api->token.has_value());
        QCOMPARE(api->staff->id, QStringLiteral("stf_agent"));
        // The two halves of a session go to different stores: the token to the secret store, the
        // staff record as JSON to the preferences.
        QCOMPARE(f.secrets.values.value(ApiClient::tokenKey), *api->token);
        const QJsonObject stored = QJsonDocument::fromJson(f.preferences.values.value(ApiClient::staffKey).toUtf8()).object();
        QCOMPARE(stored.value("email").toString(), QStringLiteral("agent@tolvan.demo"));
        // The body keys in their order, and no credentials sent along.
        const auto &sent = f.service->received.last();
        QCOMPARE(sent.body, json::encodeOrdered({{"email", identifier}, {"password", ServiceFixture::password}}));
        // The checks on sent come before the next request, because that request adds to the
        // received list and can move the entry sent refers to.
        QVERIFY(!sent.headers.contains("authorization"));
        // The token works for a read.
        const QJsonObject me = ServiceFixture::wait(api->_get(QStringLiteral("/api/staff/me")));
        QCOMPARE(me.value("staff").toObject().value("role").toString(), QStringLiteral("AGENT"));
    }

    // The message comes through unchanged, and a refused sign-in leaves both memory and the secret
    // store empty.
    void wrongPasswordShowsServiceText()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        QCOMPARE(exceptionText(api->signIn("agent@tolvan.demo", "wrong")),
                 QStringLiteral("Incorrect e-mail, phone number or password"));
        QVERIFY(!api->token);
        QVERIFY(!api->staff);
        QVERIFY(f.secrets.values.isEmpty());
    }

    // Rows with a readable message expect it in full. Rows starting with "<other:" fix only the
    // kind of failure, since the test compares with startsWith and the rest of that text may vary.
    void signInAnswerRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // Only 200 counts as success here: a 201 with a complete session in its body is still a
        // failure, and with no error text to show the general message is used.
        QTest::newRow("201 with token") << 201 << QByteArray(R"({"token":"t","staff":{"id":"x"}})")
                                        << QStringLiteral("Could not sign in");
        QTest::newRow("401 with error") << 401 << QByteArray(R"({"error":"Account locked"})")
                                        << QStringLiteral("Account locked");
        // An error value that is not a string is turned into text, so 42 is shown as "42" and does
        // not fall back to the general message.
        QTest::newRow("500 numeric error") << 500 << QByteArray(R"({"error":42})") << QStringLiteral("42");
        QTest::newRow("200 without token") << 200 << QByteArray(R"({"staff":{"id":"x"}})")
                                           << QStringLiteral("The server did not return a session");
        QTest::newRow("200 without staff") << 200 << QByteArray(R"({"token":"abc"})") << QStringLiteral("<other:");
        // One field of the wrong type rejects the whole staff record, so a valid token beside it
        // does not produce a half-read session.
        QTest::newRow("200 staff with numeric phone") << 200 << QByteArray(R"({"token":"abc","staff":{"phone":5}})")
                                                      << QStringLiteral("<other:");
        QTest::newRow("not json") << 200 << QByteArray("<html>") << QStringLiteral("<other:");
        QTest::newRow("json list") << 400 << QByteArray("[]") << QStringLiteral("<other:");
    }
    void signInAnswerRules()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        ServiceFixture f;
        // The injected answer replaces the service's own, so the correct password used below
        // cannot influence the outcome. Only the row's status and body decide it.
        f.service->injectFault({ServiceFault::Respond, "/api/auth/admin-login", "POST", status, 0, 1, body});
        auto api = f.makeClient();
        const QString got = exceptionText(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        QVERIFY2(got.startsWith(expected), qPrintable(got));
        // A failed sign-in leaves nothing behind, in memory or stored.
        QVERIFY(!api->token);
        QVERIFY(!api->staff);
        QVERIFY(f.secrets.values.isEmpty());
        QVERIFY(!f.preferences.values.contains(ApiClient::staffKey));
    }

    void otpSignIn()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        // The second argument selects the channel: true asks for WhatsApp, false for e-mail, as
        // the next test shows.
        ServiceFixture::wait(api->requestOtp("+96891110004", true));
        QCOMPARE(f.service->received.last().body, QByteArray(R"({"identifier":"+96891110004","channel":"whatsapp"})"));
        const QString code = f.service->lastCodeFor("+96891110004");
        QCOMPARE(code.size(), 6);
        // The wrong code is chosen against the issued one: normally "000000", but "111111" if the
        // service happened to issue "000000". The right code is used only afterwards, so this also
        // proves that one wrong attempt does not use it up.
        QCOMPARE(exceptionText(api->signInWithOtp("+96891110004", code == "000000" ? "111111" : "000000")),
                 QStringLiteral("That code is wrong or has expired"));
        ServiceFixture::wait(api->signInWithOtp("+96891110004", code));
        QCOMPARE(api->staff->role, QStringLiteral("FINANCE"));
        // A code works once.
        auto second = f.makeClient();
        QCOMPARE(exceptionText(second->signInWithOtp("+96891110004", code)), QStringLiteral("That code is wrong or has expired"));
    }

    void otpByEmailAndFallbacks()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->requestOtp("owner@tolvan.demo", false));
        QVERIFY(f.service->received.last().body.contains("\"channel\":\"email\""));
        // The body "oops" is not JSON, so there is no error text to take and the call's own
        // fallback message must appear.
        f.service->injectFault({ServiceFault::Respond, "/api/auth/staff-otp", "POST", 503, 0, 1, "oops"});
        QCOMPARE(exceptionText(api->requestOtp("owner@tolvan.demo", false)), QStringLiteral("The code could not be sent"));
        // The verify answer is read leniently: a non-object body gives the fallback.
        f.service->injectFault({ServiceFault::Respond, "/api/auth/staff-verify-otp", "POST", 401, 0, 1, "[1]"});
        QCOMPARE(exceptionText(api->signInWithOtp("owner@tolvan.demo", "123456")), QStringLiteral("That code is not valid"));
    }

    // The caller passes only the identity token; the client adds the provider name itself. A
    // second, fresh client is used for the refused token, so the first session plays no part in
    // it.
    void providerSignIn()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signInWithProvider("test-apple:admin@tolvan.demo"));
        QCOMPARE(api->staff->id, QStringLiteral("stf_admin"));
        QCOMPARE(f.service->received.last().body, QByteArray(R"({"provider":"apple","idToken":"test-apple:admin@tolvan.demo"})"));
        auto other = f.makeClient();
        QCOMPARE(exceptionText(other->signInWithProvider("forged")),
                 QStringLiteral("That Apple account is not linked to a staff member"));
    }

    // 401 has an outcome of its own, so callers can tell an ended session from other failures. The
    // other statuses only put their number in the message: 403 gives "Request failed (403)".
    void readStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("401") << 401 << QStringLiteral("<session expired>");
        QTest::newRow("403") << 403 << QStringLiteral("Request failed (403)");
        QTest::newRow("500") << 500 << QStringLiteral("Request failed (500)");
    }
    void readStatuses()
    {
        QFETCH(int, status);
        QFETCH(QString, expected);
        ServiceFixture f;
        auto api = f.makeClient();
        // The session is valid before the fault is injected, so the 401 row shows a session ending
        // during use and not one that never existed.
        ServiceFixture::wait(api->signIn("owner@tolvan.demo", ServiceFixture::password));
        f.service->injectFault({ServiceFault::Status, "/api/staff/me", "GET", status});
        // The wrapper awaits the read and drops its result, giving a task without a value. The
        // client is passed as a parameter and not captured, because a coroutine copies its
        // parameters into its frame, while captures live in the lambda object and may be gone when
        // it resumes.
        QCOMPARE(exceptionText([](ApiClient *a) -> QCoro::Task<void> { co_await a->_get("/api/staff/me"); }(api.get())),
                 expected);
    }

    // Never having signed in gives the same outcome as a 401 during a session, so callers have one
    // case to handle.
    void readWithoutSessionIsExpired()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        QCOMPARE(exceptionText([](ApiClient *a) -> QCoro::Task<void> { co_await a->_get("/api/staff/me"); }(api.get())),
                 QStringLiteral("<session expired>"));
    }

    // A successful read whose body is a list gives an empty object and no exception. Sign-in is
    // stricter: a list there ends as "<other:".
    void successArrayDecodesEmpty()
    {
        ServiceFixture f;
        f.service->injectFault({ServiceFault::Respond, "/api/staff/me", "GET", 200, 0, 1, "[1,2]"});
        auto api = f.makeClient();
        QVERIFY(ServiceFixture::wait(api->_get("/api/staff/me")).isEmpty());
    }

    // Covers the four outcomes of a change in turn: the service's error text, the fallback for an
    // unreadable body, the expired session for 401, and success for a 204 with no body at all.
    void patchErrors()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        f.service->injectFault({ServiceFault::Respond, "/api/x", "PATCH", 422, 0, 1, R"({"error":"Too late"})"});
        QCOMPARE(exceptionText(api->_patch("/api/x", {{"a", 1}})), QStringLiteral("Too late"));
        f.service->injectFault({ServiceFault::Respond, "/api/x", "PATCH", 422, 0, 1, "nope"});
        QCOMPARE(exceptionText(api->_patch("/api/x", {{"a", 1}})), QStringLiteral("That change was not saved"));
        f.service->injectFault({ServiceFault::Respond, "/api/x", "PATCH", 401, 0, 1, "{}"});
        QCOMPARE(exceptionText(api->_patch("/api/x", {{"a", 1}})), QStringLiteral("<session expired>"));
        f.service->injectFault({ServiceFault::Respond, "/api/x", "PATCH", 204, 0, 1, ""});
        QCOMPARE(exceptionText(api->_patch("/api/x", {{"a", 1}})), QStringLiteral("<no exception>"));
        QCOMPARE(f.service->received.last().body, QByteArray(R"({"a":1})"));
    }

    void headers()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        // With no token and no workspace the two headers must be absent, not present with an empty
        // value.
        ServiceFixture::wait(api->_ping());
        auto sent = f.service->received.last().headers;
        QCOMPARE(sent.value("content-type"), QByteArray("application/json"));
        QVERIFY(!sent.contains("authorization"));
        QVERIFY(!sent.contains("x-tolvan-workspace"));

        // The fields are set directly, without signing in. The next request must pick them up,
        // which shows that headers are built from the current values for each request.
        api->token = QStringLiteral("tok");
        api->workspace = QStringLiteral("desert-rose");
        ServiceFixture::wait(api->_ping());
        sent = f.service->received.last().headers;
        QCOMPARE(sent.value("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(sent.value("x-tolvan-workspace"), QByteArray("desert-rose"));
        QCOMPARE(sent.value("content-type"), QByteArray("application/json"));
    }

    void idsAreEncodedInUrls_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        // The dots stay and each slash becomes %2F, so the id remains one path segment and cannot
        // climb out of /api/conversations/.
        QTest::newRow("slash and dots") << "../../api/auth" << "/api/conversations/..%2F..%2Fapi%2Fauth";
        QTest::newRow("query marks") << "a?b=c#d" << "/api/conversations/a%3Fb%3Dc%23d";
        QTest::newRow("space and arabic") << "x y" << "/api/conversations/x%20y";
    }
    void idsAreEncodedInUrls()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        ServiceFixture f;
        auto api = f.makeClient();
        // The id is encoded before it is joined to the path. Encoding the joined text instead
        // would also escape the slashes that separate the segments.
        const QUrl url = api->_url("/api/conversations/" + ApiClient::enc(id));
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        // The fully encoded form is needed here: the default form of path() decodes, and %20 would
        // then compare as a plain space.
        QCOMPARE(url.path(QUrl::FullyEncoded), path);
        // Left unencoded, "a?b=c#d" would be split into the path end "a", the query "b=c" and the
        // fragment "d".
        QVERIFY(!url.hasFragment());
        QVERIFY(!url.hasQuery());
    }

    // "." and ".." cannot travel as one segment (the URL layer decodes "%2E" and collapses the
    // dots), so every endpoint group that names an id refuses them without sending anything,
    // instead of reaching another address.
    void dotIdsAreNeverSent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("one dot") << "." << "%2E";
        QTest::newRow("two dots") << ".." << "%2E%2E";
    }
    void dotIdsAreNeverSent()
    {
        QFETCH(QString, id);
        QFETCH(QString, encoded);
        // Encoding still returns a value for dot ids, so the refusal checked below happens later,
        // when a request is made.
        QCOMPARE(ApiClient::enc(id), encoded);
        ServiceFixture f;
        auto api = signedInAs(f, "owner@tolvan.demo");
        // Each entry holds a name for failure messages and a call that starts only when run, so
        // the number of received requests can be read just before it. The calls capture by
        // reference and must run while id and api exist.
        const QList<std::pair<QString, std::function<QString()>>> requests = {
            {"conversationDetail", [&] { return failureOf(api->conversationDetail(id)); }},
            {"addNote", [&] { return failureOf(api->addNote(id, "n")); }},
            {"setBotActive", [&] { return failureOf(api->setBotActive(id, false)); }},
            {"smartReplies", [&] { return failureOf(api->smartReplies(id)); }},
            {"customer", [&] { return failureOf(api->customer(id)); }},
            {"order", [&] { return failureOf(api->order(id)); }},
            {"verifyPayment", [&] { return failureOf(api->verifyPayment(id, true)); }},
            {"terminateCall", [&] { return failureOf(api->terminateCall(id)); }},
        };
        for (const auto &[name, run] : requests) {
            // An unchanged count proves that the call failed before anything reached the service,
            // which the failure text alone would not show.
            const qsizetype before = f.service->received.size();
            const QString failure = run();
            QVERIFY2(failure.startsWith("<other: an address segment of only dots"), qPrintable(name + ": " + failure));
            QVERIFY2(f.service->received.size() == before, qPrintable(name));
        }
        // Dots inside a longer id, or as a query value, are sent as they are.
        failureOf(api->customer(id + "x"));
        QCOMPARE(f.service->received.last().path, "/api/customers/" + id + "x");
        // Only the sent query matters, so the result of the call is ignored. In a query "." has no
        // special meaning and arrives as "id=.".
        failureOf(api->revokeDevice(id));
        QCOMPARE(f.service->received.last().rawQuery, "id=" + id);
    }

    // The last column counts requests made by restore() alone. Half a session, in either form,
    // must be turned down without asking the service.
    void restore_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("staff");
        QTest::addColumn<QString>("server"); // up, down, refuses
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("requests");
        QTest::newRow("nothing stored") << false << false << "up" << false << 0;
        QTest::newRow("token without staff") << true << false << "up" << false << 0;
        QTest::newRow("staff without token") << false << true << "up" << false << 0;
        QTest::newRow("valid session") << true << true << "up" << true << 1;
        // No request is counted because the client is pointed at another address, not because it
        // skips the check. An unreachable server is no proof that the session ended, so the stored
        // one is kept.
        QTest::newRow("server unreachable keeps session") << true << true << "down" << true << 0;
        QTest::newRow("401 signs out") << true << true << "refuses" << false << 1;
    }
    void restore()
    {
        QFETCH(bool, token);
        QFETCH(bool, staff);
        QFETCH(QString, server);
        QFETCH(bool, expected);
        QFETCH(int, requests);
        ServiceFixture f;
        {
            // A first client fills both stores through an ordinary sign-in and is gone before the
            // second client reads them, like two starts of the application sharing the same
            // storage.
            auto first = f.makeClient();
            ServiceFixture::wait(first->signIn("agent@tolvan.demo", ServiceFixture::password));
        }
        if (!token)
            f.secrets.values.remove(ApiClient::tokenKey);
        if (!staff)
            f.preferences.values.remove(ApiClient::staffKey);
        f.preferences.setValue(ApiClient::workspaceKey, "desert-rose");
        // The row has both halves stored, but the token is one the service did not issue, so the
        // refusal comes from the service and not from the stores.
        if (server == "refuses")
            f.secrets.values.insert(ApiClient::tokenKey, "revoked-token");
        ServiceConfig config = f.config();
        // Only this copy of the configuration changes. The fixture's service keeps running, so its
        // request count can still be compared.
        if (server == "down")
            config.baseUrl = unreachableUrl();
        ApiClient api(config, &f.preferences, &f.secrets);
        // Taken after the setup sign-in, which the service has already recorded.
        const int before = f.service->received.size();
        QCOMPARE(ServiceFixture::wait(api.restore()), expected);
        QCOMPARE(f.service->received.size() - before, requests);
        // Token and staff must agree with the returned value, so a failed restore may not leave
        // one of them set.
        QCOMPARE(api.token.has_value(), expected);
        QCOMPARE(api.staff.has_value(), expected);
        if (expected)
            QCOMPARE(api.workspace.value_or(""), QStringLiteral("desert-rose"));
        // A refusal from the service also clears the stored workspace, so the next start does not
        // begin from anything belonging to the ended session.
        if (server == "refuses") {
            QVERIFY(!f.secrets.values.contains(ApiClient::tokenKey));
            QVERIFY(!f.preferences.values.contains(ApiClient::staffKey));
            QVERIFY(!f.preferences.values.contains(ApiClient::workspaceKey));
        }
    }

    // The phone is a number where text is expected, so the staff record cannot be read. Both
    // halves are then removed and no request is sent, since a token without its staff record is
    // not a session.
    void restoreDropsUnreadableStaff()
    {
        ServiceFixture f;
        f.secrets.values.insert(ApiClient::tokenKey, "t");
        f.preferences.setValue(ApiClient::staffKey, R"({"id":"x","phone":968})");
        auto api = f.makeClient();
        QVERIFY(!ServiceFixture::wait(api->restore()));
        QVERIFY(f.secrets.values.isEmpty());
        QVERIFY(!f.preferences.values.contains(ApiClient::staffKey));
        QCOMPARE(f.service->received.size(), 0);
    }

    void forgetOnCloseAndWorkspace()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn("owner@tolvan.demo", ServiceFixture::password));
        // Sets the workspace for the running client and stores it as well; both are checked below.
        ServiceFixture::wait(api->useWorkspace("wadi-trails"));
        QCOMPARE(f.preferences.value(ApiClient::workspaceKey).value_or(""), QStringLiteral("wadi-trails"));
        // Empties both stores but leaves memory alone. Signing out is the step that ends the
        // running session and clears token, staff and workspace together.
        ServiceFixture::wait(api->forgetOnClose());
        QVERIFY(f.secrets.values.isEmpty());
        QVERIFY(f.preferences.values.isEmpty());
        QVERIFY(api->token); // the running session goes on
        QCOMPARE(api->workspace.value_or(""), QStringLiteral("wadi-trails"));
        ServiceFixture::wait(api->signOut());
        QVERIFY(!api->token && !api->staff && !api->workspace);
    }

    void noSecretStoreKeepsNothing()
    {
        ServiceFixture f;
        // Sign-in must still succeed without a secret store, but the token then lives in memory
        // only.
        f.secrets.available = false;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        QVERIFY(api->token); // this run is signed in
        QVERIFY(f.secrets.values.isEmpty());
        // Searches every preference value, because the token must not end up there as a substitute
        // for the missing secret store.
        for (const QString &v : std::as_const(f.preferences.values))
            QVERIFY(!v.contains(*api->token));
        // A new client on the same stores stands for the next start. It finds no token and
        // therefore cannot restore.
        ApiClient next(f.config(), &f.preferences, &f.secrets);
        QVERIFY(!ServiceFixture::wait(next.restore())); // the next start asks again
    }

    void upload()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        // Set so that the missing workspace header below means the upload leaves it out, not that
        // there was none to send.
        api->workspace = QStringLiteral("desert-rose");
        // These 5008 bytes begin with one that is not valid UTF-8 and contain a line break pair,
        // so treating the content as text on the way would show in the comparison below.
        const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, '\x07');
        const QString url = ServiceFixture::wait(api->uploadImage("photo 1.png", bytes, "image/png"));
        // The returned address is relative to the service, which is why it goes through resolve()
        // before being fetched.
        QVERIFY(url.startsWith('/'));
        const auto &sent = f.service->received.last();
        QVERIFY(sent.headers.value("content-type").startsWith("multipart/form-data"));
        QVERIFY(!sent.headers.contains("x-tolvan-workspace"));
        QCOMPARE(sent.headers.value("authorization"), "Bearer " + api->token->toUtf8());
        // Served back at the returned address.
        QNetworkReply *reply = api->client.get(QNetworkRequest(QUrl(api->resolve(url))));
        // This is a plain reply and not a coroutine, so the event loop has to be run until it
        // finishes. The macro does that and fails the test after its timeout.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->readAll(), bytes);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
        // Qt leaves deleting a finished reply to the caller.
        reply->deleteLater();

        // A 200 with an empty address counts as a failure, as the caller would have nothing to
        // show.
        f.service->injectFault({ServiceFault::Respond, "/api/media/upload", "POST", 200, 0, 1, R"({"url":""})"});
        QCOMPARE(exceptionText([](ApiClient *a) -> QCoro::Task<void> { co_await a->uploadImage("a", "b", "text/plain"); }(api.get())),
                 QStringLiteral("The upload returned no address"));
        // Unlike reads and changes, a 401 here gives the upload's own message and not the expired
        // session.
        f.service->injectFault({ServiceFault::Respond, "/api/media/upload", "POST", 401, 0, 1, "{}"});
        QCOMPARE(exceptionText([](ApiClient *a) -> QCoro::Task<void> { co_await a->uploadImage("a", "b", "text/plain"); }(api.get())),
                 QStringLiteral("That image was not accepted"));
    }

    void resolveJoinsWithOneSlash_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leading slash") << "http://127.0.0.1:8787" << "/media/a.png" << "http://127.0.0.1:8787/media/a.png";
        QTest::newRow("no slash") << "http://127.0.0.1:8787" << "media/a.png" << "http://127.0.0.1:8787/media/a.png";
        // An address with its own scheme is returned as it is and the base is ignored.
        QTest::newRow("absolute") << "http://127.0.0.1:8787" << "https://cdn.example/a.png" << "https://cdn.example/a.png";
        QTest::newRow("base with slash") << "https://svc.example/" << "media/a.png" << "https://svc.example/media/a.png";
    }
    void resolveJoinsWithOneSlash()
    {
        QFETCH(QString, base);
        QFETCH(QString, address);
        // No service is needed: joining addresses uses only the configured base.
        MemoryPreferences p;
        MemorySecretStore s;
        ServiceConfig c;
        c.baseUrl = QUrl(base);
        ApiClient api(c, &p, &s);
        QTEST(api.resolve(address), "expected");
    }

    // The first column configures the service's own answer. A non-empty second column replaces
    // that body, and then the first has no effect on the result.
    void versionGate_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QByteArray>("override");
        QTest::addColumn<int>("expected");
        QTest::newRow("minimum from service") << 120 << QByteArray() << 120;
        QTest::newRow("no minimum") << 0 << QByteArray() << 0;
        QTest::newRow("minimum as text") << 0 << QByteArray(R"({"minimumBuild":"120"})") << 0;
        // One unreadable field discards the whole answer: the valid minimum of 120 is dropped too
        // and the result is 0.
        QTest::newRow("latest not a number") << 0 << QByteArray(R"({"minimumBuild":120,"latestBuild":"x"})") << 0;
        QTest::newRow("fraction truncated") << 0 << QByteArray(R"({"minimumBuild":120.9})") << 120;
        QTest::newRow("null minimum") << 0 << QByteArray(R"({"minimumBuild":null,"message":"m"})") << 0;
        QTest::newRow("not an object") << 0 << QByteArray("[120]") << 0;
        QTest::newRow("beyond the int range") << 0 << QByteArray(R"({"minimumBuild":1e12})") << std::numeric_limits<int>::max();
        // This is one more than the largest int, 2147483647. The value must be held at that limit,
        // because a plain conversion of an out-of-range number is undefined and could turn a high
        // minimum into a negative one.
        QTest::newRow("just past the int range") << 0 << QByteArray(R"({"minimumBuild":2147483648})") << std::numeric_limits<int>::max();
        QTest::newRow("far below the int range") << 0 << QByteArray(R"({"minimumBuild":-1e12})") << std::numeric_limits<int>::min();
    }
    void versionGate()
    {
        QFETCH(int, minimum);
        QFETCH(QByteArray, override);
        ServiceOptions o;
        // Set before the fixture is built, since the options are handed to its constructor.
        o.minimumBuild = minimum;
        ServiceFixture f(o);
        if (!override.isEmpty())
            f.service->injectFault({ServiceFault::Respond, "/api/app-version", "GET", 200, 0, 1, override});
        auto api = f.makeClient();
        // Token and workspace are set on purpose, so their absence from the request shows that
        // this call leaves them out.
        api->token = "t";
        api->workspace = "desert-rose";
        const AppVersion v = ServiceFixture::wait(api->appVersion());
        QTEST(v.minimumBuild, "expected");
        // Sent without any header of the app: no credentials, no workspace, no content type.
        const auto &sent = f.service->received.last().headers;
        QVERIFY(!sent.contains("authorization"));
        QVERIFY(!sent.contains("x-tolvan-workspace"));
        QVERIFY(!sent.contains("content-type"));
        // Checked only for the row where the service gives its own answer with a minimum.
        if (minimum > 0)
            QCOMPARE(v.storeUrl, f.service->options.storeUrl);
    }

    // A failed version check must not lock anyone out: no connection, an error status and a
    // dropped answer all return the same fallback and throw nothing.
    void versionGateFailsOpen()
    {
        MemoryPreferences p;
        MemorySecretStore s;
        ServiceConfig c;
        c.baseUrl = unreachableUrl();
        ApiClient down(c, &p, &s);
        QCOMPARE(ServiceFixture::wait(down.appVersion()), AppVersion::fallback);

        ServiceOptions o;
        // The service would demand build 500 if it answered normally, so getting the fallback
        // shows that the failed answers contributed nothing.
        o.minimumBuild = 500;
        ServiceFixture f(o);
        auto api = f.makeClient();
        f.service->injectFault({ServiceFault::Status, "/api/app-version", "GET", 503});
        QCOMPARE(ServiceFixture::wait(api->appVersion()), AppVersion::fallback);
        f.service->injectFault({ServiceFault::Drop, "/api/app-version", "GET", 0, 0, 1000});
        QCOMPARE(ServiceFixture::wait(api->appVersion()), AppVersion::fallback);
    }

    void noSecretInLogsOrPreferencesFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("prefs.ini");
        ServiceFixture f;
        MemorySecretStore secrets;
        // A settings file on disk is used in place of the in-memory store, so the written bytes
        // themselves can be searched.
        SettingsPreferences prefs(std::make_unique<QSettings>(file, QSettings::IniFormat));
        // Drops messages from earlier tests, so the later check that the log is not empty speaks
        // for this test alone.
        capturedLog.clear();
        QString token;
        {
            ApiClient api(f.config(), &prefs, &secrets);
            ServiceFixture::wait(api.signIn("admin@tolvan.demo", ServiceFixture::password));
            ServiceFixture::wait(api.useWorkspace("desert-rose"));
            // The wrong password is a distinctive string that can be searched for in the log. This
            // failure comes after a good sign-in and must leave that session in place, because the
            // token is read on the next line.
            exceptionText(api.signIn("admin@tolvan.demo", "not-the-password-9"));
            token = *api.token;
            // The second client reads the same stores and runs restore, upload and code request,
            // so the log lines of those paths are searched as well.
            ApiClient again(f.config(), &prefs, &secrets);
            QVERIFY(ServiceFixture::wait(again.restore()));
            ServiceFixture::wait(again.uploadImage("x.txt", "hello", "text/plain"));
            ServiceFixture::wait(again.requestOtp("admin@tolvan.demo", false));
        }
        QVERIFY(!token.isEmpty());
        QFile f2(file);
        QVERIFY(f2.open(QIODevice::ReadOnly));
        const QByteArray contents = f2.readAll();
        // Shows that the file really has content. Without this, the two searches below would also
        // pass on an empty file.
        QVERIFY(contents.contains("kesbar_staff"));
        QVERIFY(!contents.contains(token.toUtf8()));
        QVERIFY(!contents.contains(ServiceFixture::password.toUtf8()));
        QVERIFY(!capturedLog.isEmpty()); // the log was really captured
        for (const QString &line : std::as_const(capturedLog)) {
            QVERIFY2(!line.contains(token), qPrintable(line));
            QVERIFY2(!line.contains(ServiceFixture::password), qPrintable(line));
            QVERIFY2(!line.contains("not-the-password-9"), qPrintable(line));
        }
    }
};

// Starts the tests with a core application only: the network calls need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
