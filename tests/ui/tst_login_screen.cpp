/*
 * Drives the real sign-in screen with synthetic clicks and keys, then checks both what the screen
 * shows and which requests reached the fixture's service. Each test builds its own UiFixture,
 * waits in openOnLogin for the screen, and looks items up by name. The app answers asynchronously,
 * so a check on the effect of an action mostly polls with a QTRY macro, while request counts are
 * read after the screen has settled.
 */
#include "login/login_form.h"
#include "ui_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QtQml/QQmlExtensionPlugin>

// A statically linked QML module has to be referenced from the executable, or the linker can drop
// its plugin and the QML import fails at run time.
Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {
// The service has to know this account together with ServiceFixture::password, since the password
// tests expect that pair to reach the shell.
const QString agent = QStringLiteral("agent@tolvan.demo");

// Gives an empty string both when the error item is absent and when it is hidden, so old text in a
// hidden item does not count as a shown error.
QString errorShown(UiFixture &ui)
{
    QQuickItem *error = ui.find(QStringLiteral("error"));
    if (!error || !error->isVisible())
        return {};
    return ui.find(QStringLiteral("errorText"))->property("text").toString();
}
} // namespace

// Qt Test runs the private slots as tests, which is why openOnLogin sits in a plain private
// section.
class TestLoginScreen : public QObject
{
    Q_OBJECT
private:
    // Opens the app on the sign-in screen.
    bool openOnLogin(UiFixture &ui)
    {
        // Failure is returned instead of verified here: QVERIFY only leaves the function it stands
        // in, so the calling test would carry on. Callers wrap the result in their own QVERIFY.
        if (!ui.open())
            return false;
        // A start that ends on some other screen also returns false, once the five seconds are
        // over.
        return QTest::qWaitFor([&] { return ui.screenName() == QLatin1String("login"); }, 5000);
    }

private slots:
    void passwordSignInLandsInSignedInFrame()
    {
        UiFixture ui;
        QVERIFY(openOnLogin(ui));
        // This desktop has no Sign in with Apple, so it is not offered.
        QVERIFY(ui.find("apple") && !ui.find("apple")->isVisible());
        ui.typeInto(ui.find("identifierField"), agent);
        ui.typeInto(ui.find("passwordField"), ServiceFixture::password);
        ui.click(ui.find("mainButton"));
        QTRY_COMPARE(ui.screenName(), QStringLiteral("shell"));
        // Read only after the shell is up, because staff is dereferenced here and belongs to a
        // finished sign-in.
        QCOMPARE(ui.root->api()->staff->email, agent);
        QCOMPARE(ui.f.service->count("POST", "/api/auth/admin-login"), 1);
    }

    void wrongPasswordShowsTheServiceText()
    {
        UiFixture ui;
        QVERIFY(openOnLogin(ui));
        ui.typeInto(ui.find("identifierField"), agent);
        ui.typeInto(ui.find("passwordField"), QStringLiteral("not-the-password"));
        // The key goes to the window, which hands it to the focused item. The password therefore
        // has to be typed last.
        QTest::keyClick(ui.window, Qt::Key_Return); // submitting the password field
        QTRY_COMPARE(errorShown(ui), QStringLiteral("Incorrect e-mail, phone number or password"));
        // Checked after the error has appeared, so the refusal has already been handled and the
        // screen still did not change.
        QCOMPARE(ui.screenName(), QStringLiteral("login"));
        // The fields keep their text for another try.
        QCOMPARE(ui.find("identifierField")->property("text").toString(), agent);
    }

    void sixthCodeCharacterSignsIn()
    {
        UiFixture ui;
        QVERIFY(openOnLogin(ui));
        // The second segment switches from password to code sign-in; the main button then asks for
        // a code first.
        ui.click(ui.find("segment1"));
        ui.typeInto(ui.find("identifierField"), agent);
        ui.click(ui.find("mainButton"));
        QTRY_VERIFY(ui.find("codeField"));
        // The code field takes the focus by itself.
        QTRY_VERIFY(ui.find("codeField")->hasActiveFocus());
        QVERIFY(!ui.find("identifierField")->isEnabled());
        // Read once the code field exists; before that the service may not have issued a code for
        // this identifier.
        const QString code = ui.f.service->lastCodeFor(agent);
        QCOMPARE(code.size(), 6);
        // typeText names no target and relies on the focus awaited above. Five of the six
        // characters must not submit; the sixth does so without a click.
        ui.typeText(code.left(5));
        QCOMPARE(ui.f.service->count("POST", "/api/auth/staff-verify-otp"), 0);
        ui.typeText(code.mid(5));
        QTRY_COMPARE(ui.screenName(), QStringLiteral("shell"));
        // Exactly one also rules out an early request from the fifth character that had not
        // arrived when the count of zero was read.
        QCOMPARE(ui.f.service->count("POST", "/api/auth/staff-verify-otp"), 1);
    }

    void pastedCodeWithABlankWaitsForTheButton()
    {
        UiFixture ui;
        QVERIFY(openOnLogin(ui));
        ui.click(ui.find("segment1"));
        ui.typeInto(ui.find("identifierField"), agent);
        QTest::keyClick(ui.window, Qt::Key_Return); // submitting the identifier sends the code
        QTRY_VERIFY(ui.find("codeField"));
        const QString code = ui.f.service->lastCodeFor(agent);
        // Puts a blank after the third character, so 123456 would become "123 456", seven
        // characters long.
        QGuiApplication::clipboard()->setText(code.left(3) + QLatin1Char(' ') + code.mid(3));
        ui.click(ui.find("codeField"));
        QTest::keySequence(ui.window, QKeySequence::Paste);
        // Seven characters show that the field neither strips the inner blank nor cuts the paste
        // at six.
        QTRY_COMPARE(ui.find("codeField")->property("text").toString().size(), 7);
        // Nothing goes out by itself; the button sends the trimmed text as it is.
        QCOMPARE(ui.f.service->count("POST", "/api/auth/staff-verify-otp"), 0);
        ui.click(ui.find("mainButton"));
        // Trimming removes only outer blanks, so the inner one reaches the service, which refuses
        // the code.
        QTRY_COMPARE(errorShown(ui), QStringLiteral("That code is wrong or has expired"));
        QCOMPARE(ui.f.service->count("POST", "/api/auth/staff-verify-otp"), 1);
        QCOMPARE(ui.screenName(), QStringLiteral("login"));
    }

    void switchingMethodClearsTheError()
    {
        UiFixture ui;
        QVERIFY(openOnLogin(ui));
        ui.typeInto(ui.find("identifierField"), agent);
        ui.typeInto(ui.find("passwordField"), QStringLiteral("wrong"));
        ui.click(ui.find("mainButton"));
        // An error has to be showing first, or the check that it clears would pass without proving
        // anything.
        QTRY_VERIFY(!errorShown(ui).isEmpty());
        ui.click(ui.find("segment1"));
        QTRY_COMPARE(errorShown(ui), QString());
        QVERIFY(!ui.find("passwordField")->isVisible());
        QCOMPARE(ui.find("mainButton")->property("label").toString(), QStringLiteral("Send me a code"));
        // The identifier keeps its text across the switch.
        QCOMPARE(ui.find("identifierField")->property("text").toString(), agent);
        // The raised segment's shadow, wherever the segment went, stays inside the control.
        QQuickItem *control = ui.find("method");
        QQuickItem *shadow = ui.find("segmentShadow");
        QVERIFY(control && shadow);
        // The second segment starts at half the control's width, for example at 150 in a control
        // 300 wide. Waiting for that value keeps the rectangles below from being measured
        // mid-move.
        QTRY_COMPARE(shadow->x(), control->width() / 2); // the segment has moved across
        QList<QQuickItem *> layers;
        for (QQuickItem *child : shadow->childItems()) {
            // A Repeater is itself a child item without a size, and QRectF::contains is false for
            // a null rectangle, so it would fail the check below.
            if (child->width() > 0) // the layers, not their repeater
                layers << child;
        }
        // With no layers the loop would check nothing and still pass.
        QVERIFY(!layers.isEmpty());
        for (QQuickItem *layer : layers) {
            // Mapping into the control's coordinates takes in the offsets of the items in between;
            // a failure prints the box as x,y and width x height.
            const QRectF box = layer->mapRectToItem(control, QRectF(0, 0, layer->width(), layer->height()));
            QVERIFY2(QRectF(0, 0, control->width(), control->height()).contains(box),
                     qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        }
    }

    void signInPressedTwiceSendsOneRequest()
    {
        UiFixture ui;
        // The answer waits until both presses are in.
        ui.f.service->injectFault({ServiceFault::Delay, "/api/auth/admin-login", "POST", 0, ServiceFault::untilReleased});
        QVERIFY(openOnLogin(ui));
        ui.typeInto(ui.find("identifierField"), agent);
        ui.typeInto(ui.find("passwordField"), ServiceFixture::password);
        ui.click(ui.find("mainButton"));
        // Busy shows that the first press was taken, so the second click falls while its answer is
        // still held back. Releasing the answer any earlier would let the screen change before
        // that click.
        QTRY_VERIFY(ui.find("mainButton")->property("busy").toBool());
        QCOMPARE(ui.find("mainButton")->opacity(), 0.55);
        ui.click(ui.find("mainButton"));
        QVERIFY(ui.f.release());
        QTRY_COMPARE_WITH_TIMEOUT(ui.screenName(), QStringLiteral("shell"), 5000);
        // One request in total means the second press was dropped and not queued for later.
        QCOMPARE(ui.f.service->count("POST", "/api/auth/admin-login"), 1);
    }

    void rememberDecidesTheNextStart_data()
    {
        QTest::addColumn<bool>("untick");
        QTest::addColumn<QString>("nextStart");
        QTest::newRow("remember me on") << false << "shell";
        QTest::newRow("remember me off") << true << "login";
    }
    // The box starts out ticked: the "on" row never touches it and still expects the shell after a
    // restart.
    void rememberDecidesTheNextStart()
    {
        QFETCH(bool, untick);
        UiFixture ui;
        QVERIFY(openOnLogin(ui));
        ui.typeInto(ui.find("identifierField"), agent);
        ui.typeInto(ui.find("passwordField"), ServiceFixture::password);
        if (untick) {
            ui.click(ui.find("remember"));
            // The new state has to be in place before the sign-in click, which is when the choice
            // matters.
            QTRY_VERIFY(!ui.find("remember")->property("checked").toBool());
        }
        ui.click(ui.find("mainButton"));
        // Either way the running app is signed in.
        QTRY_COMPARE(ui.screenName(), QStringLiteral("shell"));
        ui.restart();
        // The screen name is compared only after booting ends, when the app has decided where to
        // start.
        QTRY_VERIFY(!ui.root->isBooting());
        QFETCH(QString, nextStart);
        QTRY_COMPARE(ui.screenName(), nextStart);
    }

    void invalidIdentifierShowsItsMessageUntilFixed()
    {
        UiFixture ui;
        QVERIFY(openOnLogin(ui));
        ui.typeInto(ui.find("identifierField"), QStringLiteral("(12) 345"));
        ui.click(ui.find("mainButton"));
        QTRY_COMPARE(ui.find("identifierFieldError")->property("text").toString(),
                     QStringLiteral("Enter a valid phone number (e.g. 91234567)"));
        // The message comes from a check in the app, so no request was sent.
        QCOMPARE(ui.f.service->count("POST", "/api/auth/admin-login"), 0);
        // Focus left the fields while the check ran; typing on fixes it.
        ui.typeInto(ui.find("identifierField"), QStringLiteral("678"));
        // typeInto adds to the text already there: five digits failed, and three more make "(12)
        // 345678" with eight, which passes.
        QTRY_VERIFY(!ui.find("identifierFieldError")->isVisible());
    }

    void eyeButtonShowsAndHidesThePassword()
    {
        UiFixture ui;
        QVERIFY(openOnLogin(ui));
        QQuickItem *password = ui.find("passwordField");
        QCOMPARE(password->property("echoMode").toInt(), 2); // TextInput.Password
        QQuickItem *eye = ui.find("eye");
        // Accessible.name is an attached property that plain property() cannot reach; QQmlProperty
        // resolves it through the item's QML context. The name tells what the next click will do,
        // so it reads "Show" while the password is hidden.
        QCOMPARE(QQmlProperty::read(eye, "Accessible.name", qmlContext(eye)).toString(), QStringLiteral("Show password"));
        ui.click(eye);
        QTRY_COMPARE(password->property("echoMode").toInt(), 0); // TextInput.Normal
        QCOMPARE(QQmlProperty::read(eye, "Accessible.name", qmlContext(eye)).toString(), QStringLiteral("Hide password"));
    }
};

// The class is declared in a .cpp file, so moc's output is included below; without it the Q_OBJECT
// members would be undefined at link time.
QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
