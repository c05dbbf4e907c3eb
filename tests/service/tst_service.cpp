/*
 * Tests the service from both sides in one process: clients sign in and send requests to it, while
 * the test looks directly into the service object for its database, its one-time codes, its faults
 * and the caller it works out from a request. Each test builds a service of its own, so changed
 * rows, sessions and injected faults do not reach the next one. The shared pattern is to bring
 * about a state through a client or SQL and then compare what the client gets with what the
 * service holds.
 */
#include "service_fixture.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QTest>

class TestService : public QObject
{
    Q_OBJECT
private slots:
    void bindsLoopbackByDefault()
    {
        ServiceFixture f;
        QCOMPARE(f.service->url().host(), QStringLiteral("127.0.0.1"));
        // QUrl gives -1 when an address has no port, so this also shows that the service reports
        // the port it listens on.
        QVERIFY(f.service->url().port() > 0);
    }

    void tokensAreStoredHashed()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        // Signing in creates the session row that the query below reads.
        ServiceFixture::wait(api->signIn("viewer@tolvan.demo", ServiceFixture::password));
        QSqlQuery q(f.service->db);
        QVERIFY(q.exec("SELECT token_hash FROM sessions"));
        QVERIFY(q.next());
        const QByteArray stored = q.value(0).toByteArray();
        QVERIFY(stored != api->token->toUtf8());
        // The stored form is the lowercase hex text of the SHA-256 digest, 64 characters, not the
        // raw 32 bytes.
        QCOMPARE(stored, QCryptographicHash::hash(api->token->toUtf8(), QCryptographicHash::Sha256).toHex());
        // Passwords are not kept either.
        QVERIFY(q.exec("SELECT password_hash FROM staff"));
        while (q.next())
            QVERIFY(!q.value(0).toByteArray().contains(ServiceFixture::password.toUtf8()));
    }

    void everyRoleSeeded_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("role");
        for (const char *role : {"owner", "admin", "agent", "finance", "viewer"})
            QTest::newRow(role) << QStringLiteral("%1@tolvan.demo").arg(role) << QString::fromLatin1(role).toUpper();
    }
    void everyRoleSeeded()
    {
        QFETCH(QString, email);
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn(email, ServiceFixture::password));
        QTEST(api->staff->role, "role");
    }

    // The start notice lists every account; the password only when it is the public default.
    void signInNotice_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("shown");
        // The password is read from default options, so the row follows the default if that
        // changes.
        QTest::newRow("demo default") << ServiceOptions{}.demoPassword << true;
        QTest::newRow("chosen password") << QStringLiteral("chosen-on-purpose-91") << false;
    }
    void signInNotice()
    {
        QFETCH(QString, password);
        QFETCH(bool, shown);
        ServiceOptions options;
        options.demoPassword = password;
        TolvanService service(options); // the fixture sets a password of its own
        const QString notice = service.signInNotice();
        for (const char *role : {"owner", "admin", "agent", "finance", "viewer"}) {
            QVERIFY2(notice.contains(QStringLiteral("%1@tolvan.demo").arg(QLatin1String(role))), qPrintable(notice));
            // Matches the role at the start of its line, two spaces in and with a space after it.
            // The address alone would not match, because there "agent" is followed by "@".
            QVERIFY(notice.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(role))));
        }
        QVERIFY(notice.contains(QStringLiteral("+96891110003")));
        // Checks both directions: the default must appear, and a chosen password must not.
        QCOMPARE(notice.contains(password), shown);
    }

    void expiredCodeRefused()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->requestOtp("agent@tolvan.demo", false));
        QSqlQuery q(f.service->db);
        // Puts every issued code in the past without waiting. The correct code is then used, so
        // its age is the only reason left to refuse it.
        QVERIFY(q.exec("UPDATE otps SET expires_at = 0"));
        QCOMPARE(exceptionText(api->signInWithOtp("agent@tolvan.demo", f.service->lastCodeFor("agent@tolvan.demo"))),
                 QStringLiteral("That code is wrong or has expired"));
    }

    void unknownAccountGetsSameOtpAnswer()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->requestOtp("nobody@example.com", false));
        // The difference shows only inside the service: no code exists for this address.
        QVERIFY(f.service->lastCodeFor("nobody@example.com").isEmpty());
    }

    void faults()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        // The last number is how many matching requests the fault applies to; 1000 is more than
        // this test sends.
        f.service->injectFault({ServiceFault::Drop, "/api/conversations", "GET", 0, 0, 1000});
        // The client is a parameter and not a capture, because parameters are copied into the
        // coroutine's frame while captures stay in the temporary lambda. A dropped connection has
        // no HTTP status, hence the "<other:" text.
        QVERIFY(exceptionText([](ApiClient *a) -> QCoro::Task<void> { co_await a->_get("/api/conversations"); }(api.get()))
                    .startsWith("<other:"));
        // The drop still has uses left and matches the same route and method, so it has to go
        // before the next fault is tried.
        f.service->clearFaults();
        // Two uses with status 429: both requests in the loop get it, and the third goes through
        // to the route.
        f.service->injectFault({ServiceFault::Status, "/api/conversations", "GET", 429, 0, 2});
        for (int i = 0; i < 2; ++i)
            QCOMPARE(exceptionText([](ApiClient *a) -> QCoro::Task<void> { co_await a->_get("/api/conversations"); }(api.get())),
                     QStringLiteral("Request failed (429)"));
        // Faults are used up: the next request reaches the route (401 without a session).
        QCOMPARE(exceptionText([](ApiClient *a) -> QCoro::Task<void> { co_await a->_get("/api/conversations"); }(api.get())),
                 QStringLiteral("<session expired>"));
    }

    void workspaceHeaderLimitedToMemberships()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        // Built by hand and given straight to caller(), so only the choice of workspace is tested
        // and no route is involved.
        ServiceRequest r;
        r.headers.insert("authorization", "Bearer " + api->token->toUtf8());
        r.headers.insert("x-tolvan-workspace", "wadi-trails");
        // The agent is not a member of the workspace in the header, so the service falls back to
        // the agent's own and does not refuse the request.
        QCOMPARE(f.service->caller(r)->workspace, QStringLiteral("desert-rose"));
        auto owner = f.makeClient();
        ServiceFixture::wait(owner->signIn("owner@tolvan.demo", ServiceFixture::password));
        // Only the token changes; the workspace header stays, so the different result comes from
        // the owner's membership.
        r.headers.insert("authorization", "Bearer " + owner->token->toUtf8());
        QCOMPARE(f.service->caller(r)->workspace, QStringLiteral("wadi-trails"));
    }
};

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
