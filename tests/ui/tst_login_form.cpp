/*
 * Drives the login form without a screen: its text rules are called directly, while password, code
 * and Apple sign-in run against a local service that records requests. Those slots set the fields,
 * start an action and then wait for the form's state to change, since the answer comes back
 * through the event loop. The Apple path uses a fake that is installed for the whole process, so
 * its slot removes it again at the end.
 */
#include "login/apple_sign_in.h"
#include "login/login_form.h"
#include "service_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Stands in for the platform's Sign in with Apple.
class FakeAppleSignIn final : public AppleSignIn
{
public:
    enum Mode { Token, NoToken, Cancelled };
    Mode mode = Token;
    QString token;
    QStringList askedScopes;

    // Being a coroutine, it does not throw to its caller: the exception is kept in the task and
    // comes out where the task is awaited. Nothing here waits, so the outcome is ready when the
    // call returns. The scopes are recorded first, so a cancelled try shows them too.
    QCoro::Task<AppleCredential> authorize(QStringList scopes) override
    {
        askedScopes = scopes;
        if (mode == Cancelled)
            throw AppleAuthorizationError("the user cancelled");
        co_return AppleCredential{mode == NoToken ? QString() : token};
    }
};

class TestLoginForm : public QObject
{
    Q_OBJECT
private slots:
    // Three functions read the same typed text. What looks like a phone number is reduced to
    // digits behind a plus; seven digits are too few, and exactly eight without a prefix are taken
    // as local and get +968 in front. Other text is trimmed, keeps its case and is judged as an
    // e-mail address.
    void derivedValues_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("empty") << "" << false << false << "";
        QTest::newRow("blank") << "   " << false << false << "";
        QTest::newRow("eight local digits") << "91234567" << true << true << "+96891234567";
        QTest::newRow("eight digits with blanks") << " 9123 4567 " << true << true << "+96891234567";
        QTest::newRow("plus with spaces") << "+968 9123 4567" << true << true << "+96891234567";
        QTest::newRow("leading 00 is the plus") << "00968 9123 4567" << true << true << "+96891234567";
        QTest::newRow("leading 00 without blanks") << "0096891234567" << true << true << "+96891234567";
        QTest::newRow("00 in brackets") << "(00968) 9123-4567" << true << true << "+96891234567";
        // The 00 stands for the plus and is taken off before counting, which leaves 1234567. That
        // is seven digits and too few, though nine were typed.
        QTest::newRow("00 does not count as digits") << "00 123 4567" << true << false << "+1234567";
        QTest::newRow("inner 00 stays") << "+968 0091 2345" << true << true << "+96800912345";
        QTest::newRow("other count of digits") << "968-9123-4567" << true << true << "+96891234567";
        QTest::newRow("ten digits") << "5550109999" << true << true << "+5550109999";
        QTest::newRow("parentheses and hyphen") << "+1 (555) 010-9999" << true << true << "+15550109999";
        // Brackets help text to look like a phone number but do not count as digits. The five
        // digits are the same as in 12345 below, which is not taken for a phone number.
        QTest::newRow("seven characters, five digits") << "(12) 345" << true << false << "+12345";
        QTest::newRow("seven digits") << "1234567" << true << false << "+1234567";
        QTest::newRow("five digits is not phone-like") << "12345" << false << false << "12345";
        QTest::newRow("plus alone") << "+" << true << false << "+";
        QTest::newRow("e-mail with capitals and trailing blank") << "Owner@Tolvan.Demo " << false << true << "Owner@Tolvan.Demo";
        QTest::newRow("e-mail without dot") << "name@host" << false << false << "name@host";
        QTest::newRow("one-letter top level") << "a@b.c" << false << false << "a@b.c";
        // The part after the at sign ends in two letters, so it meets the top-level rule and the
        // blank alone makes the row fail. The blank is left in the text, not removed as in a phone
        // number.
        QTest::newRow("blank inside e-mail") << "a b@c.om" << false << false << "a b@c.om";
        QTest::newRow("two at signs") << "a@b@c.om" << false << false << "a@b@c.om";
    }
    void derivedValues()
    {
        QFETCH(QString, typed);
        QTEST(LoginForm::_looksLikePhone(typed), "phone");
        QTEST(LoginForm::_identifierLooksValid(typed), "valid");
        QTEST(LoginForm::_normalizedIdentifier(typed), "normalized");
    }

    void identifierCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty says nothing") << "" << "";
        QTest::newRow("short phone") << "(12) 345" << "Enter a valid phone number (e.g. 91234567)";
        QTest::newRow("not an address") << "owner@tolvan" << "That does not look like an email address";
        QTest::newRow("valid") << "owner@tolvan.demo" << "";
    }
    void identifierCheck()
    {
        QFETCH(QString, typed);
        // No client is set, so the form has to stop before it needs one. In the valid row it is
        // the empty password that stops it.
        LoginForm form;
        form.setIdentifier(typed);
        form._signInWithPassword();
        QTEST(form.identifierError(), "message");
        QVERIFY(!form.busy());
    }

    void identifierMessageFollowsTheText()
    {
        LoginForm form;
        form.setIdentifier(QStringLiteral("owner@tolvan"));
        // The first refused attempt brings the message up. From here it follows the text without
        // another attempt: 9123 is too short to look like a phone number, 912345 looks like one
        // but has too few digits, and 91234567 clears the message.
        form._sendCode();
        QCOMPARE(form.identifierError(), QStringLiteral("That does not look like an email address"));
        form.setIdentifier(QStringLiteral("9123"));
        QCOMPARE(form.identifierError(), QStringLiteral("That does not look like an email address"));
        form.setIdentifier(QStringLiteral("912345"));
        QCOMPARE(form.identifierError(), QStringLiteral("Enter a valid phone number (e.g. 91234567)"));
        form.setIdentifier(QStringLiteral("91234567"));
        QCOMPARE(form.identifierError(), QString());
    }

    void emptyPasswordIsRefusedButBlanksCount()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        LoginForm form;
        // The form is handed a plain pointer, so the client is declared first and outlives it.
        form.setApi(api.get());
        form.setIdentifier(QStringLiteral("agent@tolvan.demo"));
        form._signInWithPassword();
        QCOMPARE(form.error(), QStringLiteral("Enter your password"));
        // The form itself refuses the empty password, so the service has seen no request.
        QCOMPARE(f.service->count("POST", "/api/auth/admin-login"), 0);
        // Blanks are a password like any other: the service answers, and its text shows.
        form.setPassword(QStringLiteral("   "));
        form._signInWithPassword();
        QTRY_VERIFY(!form.busy());
        QCOMPARE(f.service->count("POST", "/api/auth/admin-login"), 1);
        QCOMPARE(form.error(), QStringLiteral("Incorrect e-mail, phone number or password"));
    }

    // What reaches the service is the normalised identifier; e-mail case is kept.
    void sendsNormalizedIdentifier_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("info");
        const QString phoneInfo = QStringLiteral("Code sent over WhatsApp. It lasts five minutes.");
        const QString mailInfo = QStringLiteral("If that account exists, a code is on its way. It lasts five minutes.");
        QTest::newRow("local number") << "91110003" << "+96891110003" << "whatsapp" << phoneInfo;
        QTest::newRow("plus and spaces") << "+968 9111 0003" << "+96891110003" << "whatsapp" << phoneInfo;
        QTest::newRow("leading 00") << "00968 9111 0003" << "+96891110003" << "whatsapp" << phoneInfo;
        QTest::newRow("e-mail") << "Agent@Tolvan.Demo " << "Agent@Tolvan.Demo" << "email" << mailInfo;
    }
    void sendsNormalizedIdentifier()
    {
        QFETCH(QString, typed);
        ServiceFixture f;
        auto api = f.makeClient();
        LoginForm form;
        form.setApi(api.get());
        form.selectMethod(1);
        form.setIdentifier(typed);
        form._sendCode();
        QTRY_VERIFY(!form.busy());
        QCOMPARE(form.error(), QString());
        QVERIFY(form.codeSent());
        QTEST(form.info(), "info");
        QCOMPARE(f.service->received.last().path, QStringLiteral("/api/auth/staff-otp"));
        // The body is read as the service received it, so this covers the whole way from field to
        // request and not just the helper function.
        const QJsonObject body = QJsonDocument::fromJson(f.service->received.last().body).object();
        QTEST(body.value("identifier").toString(), "sent");
        QTEST(body.value("channel").toString(), "channel");
    }

    void networkFailureShowsFixedSentence()
    {
        ServiceFixture f;
        ServiceConfig config;
        config.baseUrl = unreachableUrl();
        // A client of its own, with an address that cannot be reached. It is given pointers to the
        // fixture's stores, so the fixture has to outlive it.
        ApiClient api(config, &f.preferences, &f.secrets);
        LoginForm form;
        form.setApi(&api);
        form.setIdentifier(QStringLiteral("agent@tolvan.demo"));
        form.setPassword(QStringLiteral("x"));
        form._signInWithPassword();
        // Busy is set before the call returns. Without this check the wait below could pass at
        // once, with no request started.
        QVERIFY(form.busy());
        QTRY_VERIFY(!form.busy());
        QCOMPARE(form.error(), QStringLiteral("Something went wrong. Try again."));
        // The fields stay as they were, ready for another try.
        QCOMPARE(form.identifier(), QStringLiteral("agent@tolvan.demo"));
        QCOMPARE(form.password(), QStringLiteral("x"));
    }

    void forgotPasswordAndDifferentAddress()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        LoginForm form;
        form.setApi(api.get());
        form.setIdentifier(QStringLiteral("agent@tolvan.demo"));
        // Moves the form to the code method and explains why. The typed address stays, so a code
        // can be asked for straight away.
        form._forgotPassword();
        QCOMPARE(form.method(), LoginForm::Code);
        QCOMPARE(form.info(), QStringLiteral("Sign in with a one-time code instead, then set a new password from your profile."));
        QCOMPARE(form.mainLabel(), QStringLiteral("Send me a code"));
        form._sendCode();
        QTRY_VERIFY(form.codeSent());
        QCOMPARE(form.mainLabel(), QStringLiteral("Verify code"));
        form.setCode(QStringLiteral("12"));
        // Goes back one step: the sent state, the two typed digits and the hint are cleared, but
        // the address stays in its field to be changed.
        form.useDifferentAddress();
        QVERIFY(!form.codeSent());
        QCOMPARE(form.code(), QString());
        QCOMPARE(form.info(), QString());
        QCOMPARE(form.identifier(), QStringLiteral("agent@tolvan.demo"));
    }

    void apple_data()
    {
        QTest::addColumn<QString>("how"); // desktop, token, unknown, notoken, cancelled
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::newRow("seeded account") << "token" << true << "";
        QTest::newRow("account not linked") << "unknown" << false << "That Apple account is not linked to a staff member";
        QTest::newRow("no identity token") << "notoken" << false << "Apple did not return a usable sign-in";
        QTest::newRow("cancelled") << "cancelled" << false << "";
        QTest::newRow("desktop without the service") << "desktop" << false << "Apple sign-in did not work";
    }
    void apple()
    {
        QFETCH(QString, how);
        QFETCH(bool, signedIn);
        ServiceFixture f;
        auto api = f.makeClient();
        FakeAppleSignIn fake;
        fake.token = how == QLatin1String("unknown") ? QStringLiteral("test-apple:nobody@tolvan.demo")
                                                     : QStringLiteral("test-apple:owner@tolvan.demo");
        fake.mode = how == QLatin1String("notoken")     ? FakeAppleSignIn::NoToken
                    : how == QLatin1String("cancelled") ? FakeAppleSignIn::Cancelled
                                                        : FakeAppleSignIn::Token;
        // The pointer leads to a local object, so it has to be taken out again before the slot
        // ends. The desktop row installs no service at all.
        AppleSignIn::install(how == QLatin1String("desktop") ? nullptr : &fake);
        LoginForm form;
        form.setApi(api.get());
        // Offered only where the platform has the service; the path itself stays for the tests.
        QCOMPARE(form.appleAvailable(), how != QLatin1String("desktop"));
        form.setRemember(false); // never consulted on this path
        QSignalSpy done(&form, &LoginForm::signedIn);
        bool sawBusy = false;
        // The fake answers at once, so a try that fails before reaching the service may be over
        // when _apple() returns. Listening to changed catches busy in between, and has to begin
        // before the call.
        connect(&form, &LoginForm::changed, this, [&] { sawBusy = sawBusy || form.busy(); });
        form._apple();
        QVERIFY(sawBusy);
        if (signedIn) {
            QVERIFY(done.wait(5000));
            QVERIFY(form.busy()); // the screen is about to be replaced
            QCOMPARE(api->staff->email, QStringLiteral("owner@tolvan.demo"));
            // Always remembered.
            QVERIFY(f.secrets.values.contains(ApiClient::tokenKey));
        } else {
            // A failed try must let go of busy, so that the form can be used again, and must not
            // report a sign-in. A cancelled one ends the same way but leaves the error text empty.
            QTRY_VERIFY(!form.busy());
            QCOMPARE(done.count(), 0);
        }
        QTEST(form.error(), "error");
        if (how != QLatin1String("desktop"))
            QCOMPARE(fake.askedScopes, QStringList{QStringLiteral("email")});
        AppleSignIn::install(nullptr);
    }
};

QTEST_MAIN(TestLoginForm)
#include "tst_login_form.moc"
