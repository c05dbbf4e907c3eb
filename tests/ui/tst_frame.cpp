/*
 * Checks which screen the window shows and when, from the splash to sign-in, the shell or the
 * upgrade notice, together with the colour theme and the screenshot tool. Window tests set up a
 * UiFixture, put a clock, options or a stored session in place before open(), and then wait for
 * the screen name to change. With the fake clock a test itself decides when the 650 ms have
 * passed. The screenshot tests start the application as a separate process and judge its exit code
 * and output. Overrides in process-wide singletons are undone at the end of a test, since later
 * tests share them.
 */
#include "theme/desktop_settings.h"
#include "chat_store.h"
#include "review/screen_registry.h"
#include "splash/splash_clock.h"
#include "theme/theme.h"
#include "fake_clock.h"
#include "ui_fixture.h"
#include "url_launcher.h"

#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

class TestFrame : public QObject
{
    Q_OBJECT
private slots:
    // The frame leaves the splash when the session's clock says 650 ms have passed.
    void splashStaysAtLeast650ms()
    {
        // Declared before the fixture so that it is destroyed after it; the environment is given
        // only its address.
        FakeClock clock;
        UiFixture ui;
        ui.env.clock = &clock;
        QVERIFY(ui.open());
        QCOMPARE(ui.screenName(), QStringLiteral("splash"));
        QCOMPARE(ui.window->title(), QStringLiteral("TolVan"));
        // Waits until the delay has been asked for, and asked for once. Time moved on before that
        // would not count towards it.
        QTRY_COMPARE(clock.delays, QList<int>{650});
        clock.advance(std::chrono::milliseconds(649));
        // Gives a change that comes too early the chance to happen, so that still seeing the
        // splash at 649 ms means something.
        QCoreApplication::processEvents();
        QCOMPARE(ui.screenName(), QStringLiteral("splash"));
        // 649 + 1 reaches 650 exactly, which must be enough.
        clock.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(ui.screenName(), QStringLiteral("login"));
    }

    // With reduced motion the clock jumps to its end: the only value it ever takes is 1.
    void splashUnderReducedMotionShowsTheFinalPicture_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("reduced motion") << true;
        QTest::newRow("motion") << false;
    }
    void splashUnderReducedMotionShowsTheFinalPicture()
    {
        QFETCH(bool, reduced);
        // Both overrides are made before open(), so the splash starts under them.
        DesktopSettings::instance()->forceReduceMotion(reduced);
        // Pinned, so the splash outlives its whole clock.
        ScreenRegistry::instance()->force(QStringLiteral("splash"));
        UiFixture ui;
        QVERIFY(ui.open());
        QQuickItem *splash = ui.find("splash");
        QVERIFY(splash);
        // QML hands the clock over as a plain QObject, so the cast both gives access to it and
        // proves its type.
        auto *clock = qobject_cast<SplashClock *>(splash->property("clock").value<QObject *>());
        QVERIFY(clock);
        QList<qreal> seen;
        const auto record = QObject::connect(clock, &SplashClock::changed, this, [&] { seen << clock->progress(); });
        // No fake clock is set in this test, so the animation runs in real time and 3 seconds is
        // just the upper limit.
        QTRY_COMPARE_WITH_TIMEOUT(clock->progress(), 1.0, 3000);
        // The lambda refers to a local list while its context object, the test class, lives on, so
        // the connection is cut once the recording is complete.
        QObject::disconnect(record);
        QCOMPARE(ui.find("splashMark")->opacity(), 1.0);
        QCOMPARE(ui.find("splashLogo")->opacity(), 1.0);
        QCOMPARE(ui.find("tagline")->opacity(), 1.0);
        // The mark shows once, on the plate; the word under it is the word mark alone.
        QStringList brandImages;
        for (QQuickItem *item : splash->findChildren<QQuickItem *>()) {
            const QString source = item->property("source").toString();
            // The image class is private to Qt Quick, so it is matched by class name. Images from
            // outside the assets are not counted.
            if (item->inherits("QQuickImage") && source.contains(QLatin1String("/assets/")))
                brandImages << source;
        }
        QCOMPARE(brandImages, QStringList{QStringLiteral("qrc:/assets/mark.png")});
        // Reduced motion allows a single change, straight to 1. Otherwise the number of steps
        // depends on the frame rate, so the test asks only for more than three.
        if (reduced)
            QCOMPARE(seen, QList<qreal>{1.0});
        else
            QVERIFY2(seen.size() > 3, qPrintable(QString::number(seen.size())));
        // Left in place, the forced screen would hold later tests on the splash.
        ScreenRegistry::instance()->force(QString());
        DesktopSettings::instance()->forceReduceMotion(std::nullopt);
    }

    // With a stored session the signed-in frame is built beneath the start screen: it takes no
    // input and asks nothing of the service until the start screen ends, and it is then the very
    // frame shown, which starts the inbox.
    void storedSessionBuildsTheFrameBeneathTheStartScreen()
    {
        FakeClock clock;
        UiFixture ui;
        ui.env.clock = &clock;
        {
            // Signs in with a client of its own before the window exists, which leaves a stored
            // session behind. The block ends that client, so the window has to work from what was
            // stored.
            auto api = ui.f.makeClient();
            ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        }
        QVERIFY(ui.open());
        QTRY_COMPARE(clock.delays, QList<int>{650});
        QTRY_VERIFY(ui.window->findChild<QQuickItem *>(QStringLiteral("shell")));
        // A QPointer becomes null when its item is deleted, so the comparison further down can
        // tell the surviving shell from a newly built one.
        const QPointer<QQuickItem> shell = ui.window->findChild<QQuickItem *>(QStringLiteral("shell"));
        QVERIFY(QTest::qWaitForWindowExposed(ui.window));
        bool framed = false;
        connect(ui.window, &QQuickWindow::frameSwapped, this, [&] { framed = true; });
        // A still scene may not draw on its own, so a frame is requested. The checks after it then
        // hold for a window that has been painted with the shell beneath the splash.
        ui.window->update();
        QTRY_VERIFY(framed);
        QCOMPARE(ui.screenName(), QStringLiteral("splash"));
        QVERIFY(!shell->isEnabled());
        // The chat store does not exist yet either; it is expected only once the shell takes over.
        QVERIFY(!ui.root->chat());
        // Keys meant for the shell do nothing to it while the start screen shows.
        QTest::keyClick(ui.window, Qt::Key_Comma, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QObject *state = shell->findChild<QObject *>(QStringLiteral("shellState"));
        QVERIFY(state);
        // Section 0 is still current, so the shortcut did not move the shell.
        QCOMPARE(state->property("section").toInt(), 0);
        // Only the probe that found the stored session still valid.
        QCOMPARE(ui.f.service->count("GET", QStringLiteral("/api/conversations")), 1);

        clock.advance(std::chrono::milliseconds(650));
        QTRY_COMPARE(ui.screenName(), QStringLiteral("shell"));
        // The same item as before, not one built again when the splash ended.
        QCOMPARE(ui.find("shell"), shell.data());
        QVERIFY(shell->isEnabled());
        QVERIFY(!ui.find("splash"));
        // Anything above one is a request beyond the first probe, which means the inbox has
        // started.
        QTRY_VERIFY(ui.f.service->count("GET", QStringLiteral("/api/conversations")) > 1);
        QTRY_VERIFY(ui.root->chat() && !ui.root->chat()->conversations().isEmpty());
    }

    // Once the service says this build is too old, no frame waits beneath the start screen.
    void tooOldBuildBuildsNoFrameBeneathTheStartScreen()
    {
        // The service asks for build 200 at least and the fixture reports 100, so this build is
        // too old.
        ServiceOptions options;
        options.minimumBuild = 200;
        FakeClock clock;
        UiFixture ui(options, QStringLiteral("100"));
        ui.env.clock = &clock;
        {
            auto api = ui.f.makeClient();
            ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        }
        QVERIFY(ui.open());
        QTRY_COMPARE(clock.delays, QList<int>{650});
        // The version answer has to be in before the shell is judged. A shell may have been
        // started for the stored session by then, so its absence is polled.
        QTRY_COMPARE(ui.root->getVersion().minimumBuild, 200);
        QTRY_VERIFY(!ui.window->findChild<QQuickItem *>(QStringLiteral("shell")));
        // Being too old does not cut the splash short: it stays until the clock reaches 650 ms.
        QVERIFY(ui.root->isBooting());
        clock.advance(std::chrono::milliseconds(650));
        QTRY_COMPARE(ui.screenName(), QStringLiteral("upgrade"));
        QVERIFY(!ui.window->findChild<QQuickItem *>(QStringLiteral("shell")));
    }

    void upgradeScreenWhenBuildIsTooOld()
    {
        ServiceOptions options;
        options.minimumBuild = 200;
        UiFixture ui(options, QStringLiteral("100"));
        QList<QUrl> opened;
        // Stands in for the real launcher: addresses are collected, no browser opens, and
        // returning true reports success.
        UrlLauncher::instance()->setOpener([&opened](const QUrl &u) {
            opened << u;
            return true;
        });
        QVERIFY(ui.open());
        QTRY_COMPARE(ui.screenName(), QStringLiteral("upgrade"));
        QCOMPARE(ui.find("upgradeTitle")->property("text").toString(), QStringLiteral("Time to update"));
        QCOMPARE(ui.find("upgradeMessage")->property("text").toString(), options.upgradeMessage);
        // Clicked twice because the button must keep working after its first use; two clicks give
        // two openings.
        ui.click(ui.find("updateNow"));
        ui.click(ui.find("updateNow"));
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened.first(), QUrl(options.storeUrl));
        QCOMPARE(ui.screenName(), QStringLiteral("upgrade"));
        // The opener refers to the local list, so it must be taken out before this function
        // returns.
        UrlLauncher::instance()->setOpener({});
    }

    void upgradeScreenTexts_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("storeUrl");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("button");
        // An empty message falls back to the built-in sentence, and without a store address there
        // is nothing to open, so the button is hidden.
        QTest::newRow("empty message, no store")
            << "" << "" << "This version of TolVan is too old to work with the server. Install the latest one to carry on." << false;
        QTest::newRow("service message and store") << "Please update." << "https://tolvan.example/d" << "Please update." << true;
    }
    void upgradeScreenTexts()
    {
        QFETCH(QString, message);
        QFETCH(QString, storeUrl);
        ServiceOptions options;
        options.minimumBuild = 200;
        options.upgradeMessage = message;
        options.storeUrl = storeUrl;
        UiFixture ui(options, QStringLiteral("100"));
        QVERIFY(ui.open());
        QTRY_COMPARE(ui.screenName(), QStringLiteral("upgrade"));
        QTEST(ui.find("upgradeMessage")->property("text").toString(), "shown");
        QTEST(ui.find("updateNow")->isVisible(), "button");
    }

    void themeFollowsTheAppearance()
    {
        // The check for a colour between the two needs the animation, whatever the desktop's own
        // setting is.
        DesktopSettings::instance()->forceReduceMotion(false);
        UiFixture ui;
        QVERIFY(ui.open());
        QTRY_COMPARE(ui.screenName(), QStringLiteral("login"));
        // Gives a known start. On a desktop that is already dark, going straight to Dark would
        // change nothing.
        ui.root->appearance()->setMode(Appearance::Light);
        QTRY_COMPARE(ui.window->color(), QColor(0xF8, 0xFA, 0xFC));
        ui.root->appearance()->setMode(Appearance::Dark);
        // The theme reports dark at once; only the window colour takes time to follow.
        QVERIFY(Theme::instance()->dark());
        // The change runs over 200 ms: first between the two, then the dark page.
        QVERIFY(ui.window->color() != QColor(0x09, 0x0D, 0x14));
        QTRY_COMPARE(ui.window->color(), QColor(0x09, 0x0D, 0x14));
        // The choice is also written to the preferences, as text and not as the enum's number.
        QCOMPARE(ui.f.preferences.values.value(Appearance::key), QStringLiteral("dark"));
        DesktopSettings::instance()->forceReduceMotion(std::nullopt);
    }

    // The review tool, run as a user runs it, against the service on loopback.
    void screenshotTool_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QSize>("size");
        QTest::newRow("sign-in, wide, light") << "login" << "light" << QSize(1280, 800);
        QTest::newRow("sign-in, narrow, dark") << "login" << "dark" << QSize(390, 844);
        // An empty name leaves out the --screen option, so the application picks the screen
        // itself.
        QTest::newRow("root's choice, dark") << "" << "dark" << QSize(390, 844);
    }
    void screenshotTool()
    {
        QFETCH(QString, screen);
        QFETCH(QString, theme);
        QFETCH(QSize, size);
        ServiceFixture f;
        QTemporaryDir dir;
        const QString file = dir.filePath("shot.png");
        QStringList args{"--service", f.service->url().toString(), "--screenshot", file, "--theme", theme, "--size",
                         QStringLiteral("%1x%2").arg(size.width()).arg(size.height())};
        if (!screen.isEmpty())
            args << "--screen" << screen;
        QProcess app;
        // Sends the tool's error output on to the test log, which helps when the exit code is
        // wrong.
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Connected before the start, so even a process that ends at once is noticed.
        QSignalSpy finished(&app, &QProcess::finished);
        app.start(QStringLiteral(TOLVAN_APP_BINARY), args);
        QVERIFY(finished.wait(60000));
        QCOMPARE(app.exitCode(), 0);
        const QImage image(file);
        // The image must have exactly the requested pixels, which also fails if the file is
        // missing or unreadable, as the image is then empty.
        QCOMPARE(image.size(), size);
        // The page corner shows the theme: near-white in light mode, near-black in dark mode.
        const int lightness = QColor(image.pixel(2, 2)).lightness();
        QVERIFY2(theme == QLatin1String("dark") ? lightness < 60 : lightness > 200, qPrintable(QString::number(lightness)));
        // The tool asked the service for the version, as the app does.
        QVERIFY(f.service->count("GET", "/api/app-version") >= 1);
    }

    void screenshotToolRefusesUnknownScreen()
    {
        QProcess app;
        QSignalSpy finished(&app, &QProcess::finished);
        app.start(QStringLiteral(TOLVAN_APP_BINARY), {"--screenshot", "/tmp/never.png", "--screen", "nowhere"});
        QVERIFY(finished.wait(30000));
        // A refused argument has an exit code of its own, different from the 0 of a picture taken.
        QCOMPARE(app.exitCode(), 2);
        // The channels keep their defaults here, unlike in screenshotTool, so the error text can
        // be read. It must quote the wrong name and mention a valid one.
        const QString said = QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(said.contains("unknown screen \"nowhere\"") && said.contains("login"), qPrintable(said));
    }

};

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
