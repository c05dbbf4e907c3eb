/*
 * Drives InboxApp through start screen, login or upgrade screen, signed-in session, sign-out and
 * quitting, against a test service. RootFixture holds the service, the database directory and the
 * environment, and make() builds an app from them; calling it again plays a later run on the same
 * stored state. Most tests call start(), wait until isBooting() is false, then finish signIn() on
 * the API client before calling _onSignedIn(). Work that completes later is awaited with the QTRY
 * macros, which keep the event loop running.
 */
#include "chat_store.h"
#include "fake_clock.h"
#include "inbox_app.h"
#include "local_store.h"
#include "service_fixture.h"

#include <QSignalSpy>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Screen = InboxApp::Screen;

// Tests declare this before the app they make, so the app is destroyed first, while the service,
// the directory and the environment still exist. The order of the members matters as well: env is
// built from f, so f must be declared above it.
struct RootFixture
{
    explicit RootFixture(ServiceOptions options = {}, QString build = QStringLiteral("100"))
        : f(options), env(f.environment(std::move(build)))
    {
        // QTemporaryDir removes its directory with the fixture, so the store files of one test are
        // not found by the next, while two apps made from one fixture do share them.
        env.databaseDirectory = databases.path();
    }
    std::unique_ptr<InboxApp> make() { return std::make_unique<InboxApp>(env); }

    ServiceFixture f;
    QTemporaryDir databases;
    // Tests that need another clock put it here before they call make().
    InboxApp::Environment env;
};

class TestInboxApp : public QObject
{
    Q_OBJECT
private slots:
    // Text that is not wholly a non-negative number gives 0, with no partial reading: "12a" does
    // not become 12, nor "1.2" become 1.
    void parseBuild_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "42" << 42;
        QTest::newRow("dotted") << "1.2" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "12a" << 0;
        QTest::newRow("negative") << "-3" << 0;
    }
    void parseBuild()
    {
        QFETCH(QString, text);
        QTEST(InboxApp::parseBuild(text), "expected");
    }

    // The splash's minimum runs on the session's clock: restoring took no time on it here, so the
    // whole 650 ms is asked for, and the login screen comes when they have passed, not before.
    void splashStaysAtLeast650ms()
    {
        FakeClock clock;
        RootFixture r;
        r.env.clock = &clock;
        auto app = r.make();
        app->start();
        QCOMPARE(app->screen(), Screen::SplashScreen);
        // Waits until the boot has asked for its delay, so that the clock is moved while that wait
        // is pending.
        QTRY_COMPARE(clock.delays, QList<int>{650});
        clock.advance(std::chrono::milliseconds(649));
        // Lets the event loop run once, so that a boot ending 1 ms too early would show in the
        // checks below instead of going unnoticed.
        QCoreApplication::processEvents();
        QVERIFY(app->isBooting());
        QCOMPARE(app->screen(), Screen::SplashScreen);
        clock.advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(!app->isBooting());
        QCOMPARE(app->screen(), Screen::LoginScreen);
    }

    void upgradeGate_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("expected");
        QTest::newRow("below minimum") << "99" << 100 << int(Screen::UpgradeScreen);
        // The minimum itself is accepted: 99 is stopped, 100 passes.
        QTest::newRow("equal to minimum") << "100" << 100 << int(Screen::LoginScreen);
        QTest::newRow("above minimum") << "101" << 100 << int(Screen::LoginScreen);
        QTest::newRow("no minimum") << "5" << 0 << int(Screen::LoginScreen);
        // "1.2" reads as 0, which is below 100, yet the login screen comes: a build that cannot be
        // read does not count as an old one.
        QTest::newRow("unreadable build") << "1.2" << 100 << int(Screen::LoginScreen);
    }
    void upgradeGate()
    {
        QFETCH(QString, build);
        QFETCH(int, minimum);
        ServiceOptions o;
        o.minimumBuild = minimum;
        RootFixture r(o, build);
        auto app = r.make();
        app->start();
        QTRY_VERIFY(!app->isBooting());
        QFETCH(int, expected);
        // The version answer may arrive after the boot has ended, so the final screen is waited
        // for rather than read once.
        QTRY_COMPARE(int(app->screen()), expected);
    }

    void lateVersionAnswerSwitchesToUpgrade()
    {
        ServiceOptions o;
        o.minimumBuild = 200;
        RootFixture r(o, "100");
        // Holds back the answer to the version check until release(), which lets the boot finish
        // on the login screen without it.
        r.f.service->injectFault({ServiceFault::Delay, "/api/app-version", "GET", 0, ServiceFault::untilReleased});
        auto app = r.make();
        app->start();
        QTRY_COMPARE(app->screen(), Screen::LoginScreen);
        QVERIFY(r.f.release());
        QTRY_COMPARE_WITH_TIMEOUT(app->screen(), Screen::UpgradeScreen, 5000);
        QCOMPARE(app->upgradeMessage(), r.f.service->options.upgradeMessage);
        // A resume whose check fails lifts the gate again.
        // The network client retries a dropped request once, so drop it every time.
        r.f.service->injectFault({ServiceFault::Drop, "/api/app-version", "GET", 0, 0, 1000});
        app->onResumed();
        QTRY_COMPARE(app->screen(), Screen::LoginScreen);
    }

    void storedSessionOpensSignedIn()
    {
        RootFixture r;
        {
            // The client lives only in this block; the app made afterwards has just what signing
            // in left in the fixture to restore from.
            auto api = r.f.makeClient();
            ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        }
        auto app = r.make();
        app->start();
        QTRY_VERIFY(!app->isBooting());
        QCOMPARE(app->screen(), Screen::SignedInScreen);
        QCOMPARE(app->api()->staff->id, QStringLiteral("stf_agent"));
    }

    // With a stored session the staff member's store is opened while the start screen shows (its
    // file appears before the screen ends); the session that follows uses that store.
    void storedSessionOpensItsStoreDuringTheStartScreen()
    {
        FakeClock clock;
        RootFixture r;
        r.env.clock = &clock;
        QString staffId;
        {
            // The file name depends on the staff id, so the id is taken from a sign-in before the
            // app exists.
            auto api = r.f.makeClient();
            ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
            staffId = api->staff->id;
        }
        const QString file = r.databases.filePath(LocalStore::fileNameFor(staffId));
        // The file must be absent now, or finding it later would not prove that the boot created
        // it.
        QVERIFY(!QFileInfo::exists(file));
        auto app = r.make();
        app->start();
        // From here the boot is held on the fake clock, so whatever appears before the next
        // advance happened while the start screen was showing.
        QTRY_COMPARE(clock.delays, QList<int>{650});
        QTRY_VERIFY(QFileInfo::exists(file));
        QVERIFY(app->isBooting());
        // Opening the store early does not bring the chat store forward: that one waits for the
        // signed-in screen.
        QVERIFY(!app->chat());

        clock.advance(std::chrono::milliseconds(650));
        QTRY_COMPARE(app->screen(), Screen::SignedInScreen);
        // The screen can change before the API client has its store, so this is a separate wait.
        QTRY_VERIFY(app->api()->store);
        QCOMPARE(app->api()->store->path(), file);
        app->chat()->start();
        QTRY_VERIFY(!app->chat()->conversations().isEmpty());
        // The service's list went into that store.
        QTRY_COMPARE(ServiceFixture::wait(app->api()->store->conversations()).size(), app->chat()->conversations().size());
    }

    // The root says ahead of time that the signed-in frame follows the start screen: only with a
    // stored session that holds, and only while the start screen shows.
    void signedInAheadOnlyWhileAStoredSessionBoots()
    {
        FakeClock clock;
        RootFixture r;
        r.env.clock = &clock;
        // The first app starts with no stored session, so the flag has to stay false both during
        // and after its start screen.
        auto fresh = r.make();
        fresh->start();
        QTRY_COMPARE(clock.delays, QList<int>{650});
        QVERIFY(!fresh->isSignedInAhead());
        // The start screen's wait ends before this root goes, so that nothing is left waiting on the clock.
        clock.advance(std::chrono::milliseconds(650));
        QTRY_VERIFY(!fresh->isBooting());
        QVERIFY(!fresh->isSignedInAhead());
        // The first app goes while its clock is still the one in the environment; the second clock
        // is put in only for the next app.
        fresh.reset();

        {
            auto api = r.f.makeClient();
            ServiceFixture::wait(api->signIn("agent@tolvan.demo", ServiceFixture::password));
        }
        // The first clock has already recorded a 650, so a new one is needed for the list to equal
        // a single 650 again.
        FakeClock second;
        r.env.clock = &second;
        auto app = r.make();
        app->start();
        QTRY_COMPARE(second.delays, QList<int>{650});
        QVERIFY(app->isSignedInAhead());
        QVERIFY(app->isBooting());
        QVERIFY(!app->chat());
        second.advance(std::chrono::milliseconds(650));
        QTRY_COMPARE(app->screen(), Screen::SignedInScreen);
        // The flag speaks only of what is to come, so it falls once the signed-in screen is there.
        QVERIFY(!app->isSignedInAhead());
    }

    void signInThenSignOutTwice()
    {
        RootFixture r;
        auto app = r.make();
        app->start();
        QTRY_VERIFY(!app->isBooting());
        ServiceFixture::wait(app->api()->signIn("owner@tolvan.demo", ServiceFixture::password));
        // Called by the test itself once signIn() has finished; the signed-in screen is expected
        // directly after it, with no wait.
        app->_onSignedIn();
        QCOMPARE(app->screen(), Screen::SignedInScreen);
        ServiceFixture::wait(app->_signOut());
        QCOMPARE(app->screen(), Screen::LoginScreen);
        QVERIFY(!app->api()->token);
        QVERIFY(r.f.secrets.values.isEmpty());
        // Nothing left to dispose: a second sign-out still completes.
        ServiceFixture::wait(app->_signOut());
        QCOMPARE(app->screen(), Screen::LoginScreen);
    }

    // The business chosen by one staff member is not where the next one on this machine starts.
    void signOutForgetsTheChosenWorkspace()
    {
        RootFixture r;
        auto app = r.make();
        app->start();
        QTRY_VERIFY(!app->isBooting());
        ServiceFixture::wait(app->api()->signIn("owner@tolvan.demo", ServiceFixture::password));
        app->_onSignedIn();
        ServiceFixture::wait(app->api()->useWorkspace("wadi-trails"));
        // A missing entry becomes an empty text here, so the comparison fails plainly instead of
        // reading an empty optional.
        QCOMPARE(r.f.preferences.value(ApiClient::workspaceKey).value_or(""), QStringLiteral("wadi-trails"));
        ServiceFixture::wait(app->_signOut());
        QVERIFY(!r.f.preferences.value(ApiClient::workspaceKey));

        // The same app and API client now serve another person, so a choice kept in memory would
        // show up as well as a stored one.
        ServiceFixture::wait(app->api()->signIn("agent@tolvan.demo", ServiceFixture::password));
        app->_onSignedIn();
        // Destroyed without a sign-out, so the agent's session stays stored for the next app.
        app.reset();
        // The next start restores the new person's session without the old choice.
        const qsizetype before = r.f.service->received.size();
        auto next = r.make();
        next->start();
        QTRY_VERIFY(!next->isBooting());
        QCOMPARE(next->screen(), Screen::SignedInScreen);
        QCOMPARE(next->api()->staff->id, QStringLiteral("stf_agent"));
        QVERIFY(!next->api()->workspace);
        // Only requests received from the next app's start onwards are examined, since those made
        // while wadi-trails was chosen may rightly carry the header.
        const auto since = r.f.service->received.mid(before);
        // Makes sure that the conversation list was really requested; with no requests at all, the
        // loop below would pass without checking anything.
        QVERIFY(std::any_of(since.cbegin(), since.cend(), [](const auto &q) { return q.path == "/api/conversations"; }));
        for (const auto &q : since)
            QVERIFY2(!q.headers.contains("x-tolvan-workspace"), qPrintable(q.path));
    }

    void sessionOpensTheStoreAndSignOutEmptiesIt()
    {
        RootFixture r;
        auto app = r.make();
        app->start();
        QTRY_VERIFY(!app->isBooting());
        ServiceFixture::wait(app->api()->signIn("agent@tolvan.demo", ServiceFixture::password));
        app->_onSignedIn();
        QTRY_VERIFY(app->api()->store);
        // A second owner keeps the store object alive after sign-out has cleared the client's
        // pointer, so that it can still be asked below.
        const std::shared_ptr<LocalStore> store = app->api()->store;
        QCOMPARE(QFileInfo(store->path()).absolutePath(), QDir(r.databases.path()).absolutePath());
        QCOMPARE(QFileInfo(store->path()).fileName(), LocalStore::fileNameFor("stf_agent"));
        ServiceFixture::wait(app->api()->conversations());
        // Something must be waiting in the outbox before sign-out, or the empty outbox found
        // afterwards would prove nothing.
        QVERIFY(waitTask(store->enqueue("cnv_001", QDateTime::currentDateTime(), "queued-1", "typed offline")));

        ServiceFixture::wait(app->_signOut());
        QVERIFY(!app->api()->store);
        // Closed: it answers neutrally. Reopened: nothing of the staff member is left.
        QVERIFY(waitTask(store->conversations()).isEmpty());
        // Staff id and directory are the same as before, so this opens the same file and shows
        // what is on disk, not what the closed object answers.
        auto reopened = waitTask(LocalStore::open("stf_agent", r.databases.path()));
        QVERIFY(waitTask(reopened->conversations()).isEmpty());
        QVERIFY(waitTask(reopened->outbox()).isEmpty());
        QVERIFY(!waitTask(reopened->cursor(LocalStore::conversationsCursor)));
    }

    // The chat store exists exactly while signed in; opening the store and returning to the
    // foreground send what waits in the outbox; sign-out closes the stream.
    void chatStoreLivesForTheSession()
    {
        RootFixture r;
        const QString path = QStringLiteral("/api/conversations/cnv_002/messages");
        {
            // A reply queued in an earlier run.
            auto earlier = waitTask(LocalStore::open("stf_agent", r.databases.path()));
            QVERIFY(waitTask(earlier->enqueue("cnv_002", QDateTime::currentDateTime(), "queued-5", "from yesterday")));
            // Closed before the app opens the same staff member's file, as a finished run would
            // leave it.
            waitTask(earlier->close());
        }
        auto app = r.make();
        app->start();
        QTRY_VERIFY(!app->isBooting());
        QVERIFY(!app->chat());
        QCOMPARE(app->screen(), Screen::LoginScreen);
        ServiceFixture::wait(app->api()->signIn("agent@tolvan.demo", ServiceFixture::password));
        app->_onSignedIn();
        QVERIFY(app->chat());
        QCOMPARE(app->screen(), Screen::SignedInScreen);
        // The queued reply goes out before the test has called chat()->start(), so sending does
        // not depend on the stream being open.
        QTRY_COMPARE(r.f.service->count("POST", path), 1);
        QTRY_VERIFY(waitTask(app->api()->store->outbox()).isEmpty());

        QVERIFY(waitTask(app->api()->store->enqueue("cnv_002", QDateTime::currentDateTime(), "queued-6", "after resume")));
        app->onResumed();
        // The count runs from the start of the fixture: 2 means queued-5 and queued-6, one request
        // for each.
        QTRY_COMPARE(r.f.service->count("POST", path), 2);

        app->chat()->start();
        QTRY_COMPARE(r.f.service->openStreams(), 1);
        // A QPointer becomes null when its object is deleted, so the last check can see the
        // deletion without keeping the chat store alive.
        QPointer<ChatStore> chat = app->chat();
        ServiceFixture::wait(app->_signOut());
        QVERIFY(!app->chat());
        QCOMPARE(app->screen(), Screen::LoginScreen);
        // The service may notice the closed stream, and the chat store may be deleted, only after
        // _signOut() has completed, so both are waited for.
        QTRY_COMPARE(r.f.service->openStreams(), 0);
        QTRY_VERIFY(!chat);
    }

    // Quitting closes the stream and the store but keeps the session, its credentials and the
    // replies still waiting in the outbox for the next run.
    void quitKeepsTheSessionAndTheOutbox()
    {
        RootFixture r;
        auto app = r.make();
        app->start();
        QTRY_VERIFY(!app->isBooting());
        ServiceFixture::wait(app->api()->signIn("agent@tolvan.demo", ServiceFixture::password));
        app->_onSignedIn();
        QTRY_VERIFY(app->api()->store);
        app->chat()->start();
        QTRY_COMPARE(r.f.service->openStreams(), 1);
        // A reply the service has not taken yet.
        r.f.service->injectFault({.kind = ServiceFault::Status,
                                   .pathPrefix = QStringLiteral("/api/conversations/cnv_003/messages"),
                                   .method = "POST",
                                   .status = 503,
                                   .count = 100});
        // The 503 fault is already in place when the reply is queued. In the other order the
        // service could take the reply first, and the outbox would be empty at the end.
        QVERIFY(waitTask(app->api()->store->enqueue("cnv_003", QDateTime::currentDateTime(), "queued-9", "still to go")));
        const std::shared_ptr<LocalStore> store = app->api()->store;

        ServiceFixture::wait(app->shutDown());
        QTRY_COMPARE(r.f.service->openStreams(), 0);
        // Unlike after a sign-out, chat() still returns the object here, but a disposed one, so a
        // non-null pointer does not mean a usable chat store after shutDown().
        QVERIFY(app->chat()->isDisposed());
        QVERIFY(!app->api()->store);
        QVERIFY(waitTask(store->outbox()).isEmpty()); // closed: answers neutrally
        // Not a sign-out: still signed in, nothing forgotten, nothing unregistered.
        QCOMPARE(app->screen(), Screen::SignedInScreen);
        QVERIFY(!r.f.secrets.values.isEmpty());
        // Signing out is what may take this device off the service's list; quitting must leave it
        // registered.
        QCOMPARE(r.f.service->count("DELETE", QStringLiteral("/api/notifications/devices")), 0);
        auto reopened = waitTask(LocalStore::open("stf_agent", r.databases.path()));
        const QList<QueuedMessage> waiting = waitTask(reopened->outbox());
        // Read from the file by a new store object, since the closed one would answer with an
        // empty list whatever is on disk.
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting.first().text, QStringLiteral("still to go"));
        waitTask(reopened->close());
    }

    void themeWrittenOnlyOnChange()
    {
        RootFixture r;
        // Stored before the app is made, so restore() has a choice to find.
        r.f.preferences.setValue(Appearance::key, "dark");
        auto app = r.make();
        Appearance *a = app->appearance();
        QSignalSpy spy(a, &Appearance::changed);
        ServiceFixture::wait(a->restore());
        QCOMPARE(a->mode(), Appearance::Dark);
        QCOMPARE(spy.count(), 1); // restore always notifies
        // Takes the stored value away without telling Appearance. If set(Dark) wrote although the
        // mode is already Dark, the key would come back and the check below would fail.
        r.f.preferences.values.remove(Appearance::key);
        ServiceFixture::wait(a->set(Appearance::Dark));
        QCOMPARE(spy.count(), 1);
        QVERIFY(!r.f.preferences.values.contains(Appearance::key));
        ServiceFixture::wait(a->set(Appearance::Light));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(r.f.preferences.values.value(Appearance::key), QStringLiteral("light"));
        // System is stored as a word of its own; choosing it does not remove the key.
        ServiceFixture::wait(a->set(Appearance::System));
        QCOMPARE(r.f.preferences.values.value(Appearance::key), QStringLiteral("system"));
    }

    void restoreReadsThemeChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << "light" << int(Appearance::Light);
        QTest::newRow("dark") << "dark" << int(Appearance::Dark);
        QTest::newRow("system") << "system" << int(Appearance::System);
        // The match is case-sensitive, so "DARK" counts as unknown and falls back to System, not
        // Dark.
        QTest::newRow("unknown") << "DARK" << int(Appearance::System);
    }
    void restoreReadsThemeChoice()
    {
        QFETCH(QString, stored);
        MemoryPreferences p;
        p.setValue(Appearance::key, stored);
        Appearance a(&p);
        // Starting from Dark makes the light, system and unknown rows prove that restore()
        // replaces a mode already held, even when the stored text is unknown.
        a.setMode(Appearance::Dark);
        QTRY_COMPARE(a.mode(), Appearance::Dark);
        p.setValue(Appearance::key, stored); // as if another run had stored it
        ServiceFixture::wait(a.restore());
        QTEST(int(a.mode()), "mode");
    }
};

// Runs on a QCoreApplication: the tests get the event loop they wait on without needing a display.
QTEST_GUILESS_MAIN(TestInboxApp)
#include "tst_inbox_app.moc"
