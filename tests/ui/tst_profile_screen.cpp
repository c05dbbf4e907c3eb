/*
 * Drives the profile screen in a real window, with clicks and keys, against the test service.
 * Screen signs in, waits for the inbox and selects the profile section; the tests then find items
 * and popups by name and check what the window shows, what the app holds and what the service was
 * asked. Popups open and close over time and lists refill after requests, so such steps are waited
 * for before the next one. Items are mostly looked up again after the page may have changed, and
 * the app root after a restart.
 */
#include "api_client.h"
#include "chat_store.h"
#include "kit/toaster.h"
#include "models/bookings.h"
#include "shell/shell_state.h"
#include "task.h"
#include "ui_fixture.h"

#include <QQmlProperty>
#include <QSet>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

struct Screen
{
    UiFixture ui;
    QTemporaryDir data;

    // Has to be set before signIn(), so that the app keeps its database in this test's own
    // directory.
    Screen() { ui.env.databaseDirectory = data.path(); }

    // Looked up on each call and null while there is no root, so a wait can call it before the app
    // is ready.
    ChatStore *chat() const { return ui.root ? ui.root->chat() : nullptr; }
    ShellState *state() const { return ui.window ? ui.window->findChild<ShellState *>(QStringLiteral("shellState")) : nullptr; }
    // Signs in and opens the profile section once the inbox has rows.
    bool openProfile(QSize size, const QString &who = QStringLiteral("owner@tolvan.demo"))
    {
        // The order of the tests inside the wait matters: chat() is only followed once it is known
        // not to be null.
        if (!ui.signIn(size, who) || !QTest::qWaitFor([&] { return state() && chat() && !chat()->conversations().isEmpty(); }, 8000))
            return false;
        // 4 is the profile's section number, the same one the shortcut test expects. Selecting it
        // does not mean the page is there yet, hence the wait for its header.
        state()->select(4);
        return QTest::qWaitFor([&] {
            QQuickItem *header = ui.find(QStringLiteral("profileHeader"));
            return header && header->isVisible();
        }, 8000);
    }
    // Gives the ids as a set, so that two inboxes can be tested for overlap with intersects(). The
    // chat store must exist, as it is not checked here.
    QSet<QString> conversationIds() const
    {
        QSet<QString> ids;
        for (const Conversation &c : chat()->conversations())
            ids.insert(c.id);
        return ids;
    }
    bool shown(const char *name) const
    {
        QQuickItem *item = ui.find(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // Popups in Qt Quick Controls are plain objects and not items, so they are searched for from
    // the window and returned as QObject. The window must exist, and an unknown name gives null.
    QObject *popup(const char *name) const { return ui.window->findChild<QObject *>(QString::fromLatin1(name)); }
};

} // namespace

class ProfileScreenTest : public QObject
{
    Q_OBJECT
private slots:
    void switchingWorkspaceShowsOnlyThatBusiness()
    {
        Screen s;
        QVERIFY(s.openProfile({1280, 800}));
        QTRY_VERIFY(s.shown("workspace-wadi-trails"));
        const QSet<QString> before = s.conversationIds();
        // An empty set overlaps with nothing, so without this the check after the switch would
        // pass whatever the inbox held.
        QVERIFY(!before.isEmpty());

        s.ui.click(s.ui.find("workspace-wadi-trails"));
        QTRY_COMPARE(Toaster::instance()->message(), QStringLiteral("Now looking at Wadi Trails"));
        // The list may still be empty when the toast appears, so the new rows are waited for
        // before the ids are compared.
        QTRY_VERIFY(!s.chat()->conversations().isEmpty());
        QVERIFY(!s.conversationIds().intersects(before));
        QCOMPARE(s.ui.root->api()->workspace, std::optional<QString>(QStringLiteral("wadi-trails")));
        // The call names no workspace, so getting the other business's orders shows that the
        // switch reaches requests beyond the inbox.
        const QList<Order> orders = ServiceFixture::wait(s.ui.root->api()->orders());
        // With no orders the loop below would check nothing.
        QVERIFY(!orders.isEmpty());
        for (const Order &o : orders)
            QVERIFY2(o.orderNumber.startsWith(QLatin1String("WT-")), qPrintable(o.orderNumber));
        // The chosen workspace carries the check and no longer acts.
        QQuickItem *chosen = s.ui.find("workspace-wadi-trails");
        QVERIFY(chosen->property("chosen").toBool());
        QVERIFY(!chosen->property("tappable").toBool());
    }

    // A list asked for under the old workspace and answered after the switch stays out of the new inbox.
    void lateListOfTheOldWorkspaceIsDropped()
    {
        Screen s;
        QVERIFY(s.openProfile({1280, 800}));
        QTRY_VERIFY(s.shown("workspace-wadi-trails"));
        const QSet<QString> before = s.conversationIds();
        // Injected only after the page is open, so the first load of the inbox is not held back.
        s.ui.f.service->injectFault({.kind = ServiceFault::Delay, .pathPrefix = "/api/conversations", .method = "GET", .delayMs = ServiceFault::untilReleased});
        const int asked = s.ui.f.service->count("GET", "/api/conversations");
        // The task starts running when it is called. It is kept so that the test can wait for its
        // end after the release.
        QCoro::Task<void> slow = s.chat()->loadConversations();
        // The old workspace's request is at the service before the switch is asked for.
        QTRY_VERIFY(s.ui.f.service->count("GET", "/api/conversations") > asked);
        s.ui.click(s.ui.find("workspace-wadi-trails"));
        QTRY_COMPARE_WITH_TIMEOUT(Toaster::instance()->message(), QStringLiteral("Now looking at Wadi Trails"), 8000);
        // The late answer has been handled once the load that asked for it has ended.
        QVERIFY(s.ui.f.release());
        // Waiting for the old load itself matters: looking at the inbox earlier would prove
        // nothing, as the late rows might not have been handled yet.
        ServiceFixture::wait(std::move(slow));
        QTRY_VERIFY_WITH_TIMEOUT(!s.chat()->loadingConversations() && !s.conversationIds().isEmpty(), 15000);
        QVERIFY(!s.conversationIds().intersects(before));
    }

    void darkThemeSurvivesARestart()
    {
        Screen s;
        QVERIFY(s.openProfile({390, 1900}));
        QQuickItem *dark = s.ui.find("segment2");
        QVERIFY(dark);
        s.ui.click(dark);
        QTRY_COMPARE(int(s.ui.root->appearance()->mode()), int(Appearance::Dark));
        // Nothing is clicked after this, so a dark mode found afterwards can only have been kept
        // across the restart. The root is read again from the fixture each time.
        s.ui.restart();
        QTRY_VERIFY(!s.ui.root->isBooting());
        QCOMPARE(int(s.ui.root->appearance()->mode()), int(Appearance::Dark));
    }

    void detailsEditorSavesAndTheHeaderFollows()
    {
        Screen s;
        QVERIFY(s.openProfile({1280, 1400}));
        s.ui.click(s.ui.find("editDetails"));
        // "opened" turns true only when the opening transition is over, so the click that follows
        // does not land on a moving sheet.
        QTRY_VERIFY(s.popup("profileDetailsSheet")->property("opened").toBool());
        QQuickItem *name = nullptr;
        // The assignment sits inside the retried condition because the input may not exist yet;
        // the extra parentheses mark it as intended.
        QTRY_VERIFY((name = s.ui.find("detailsNameInput")));
        QQuickItem *field = name;
        s.ui.click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Selects the old name, so that the typed text replaces it and is not added to it.
        QTest::keyClick(s.ui.window, Qt::Key_A, Qt::ControlModifier);
        s.ui.typeText("Salma Owner");
        s.ui.click(s.ui.find("detailsSave"));
        QTRY_VERIFY(!s.popup("profileDetailsSheet")->property("visible").toBool());
        // Found anew on each try, so the check does not hold on to an item the page may have
        // replaced.
        QTRY_COMPARE(s.ui.find("profileName")->property("text").toString(), QStringLiteral("Salma Owner"));
    }

    void signOutAsksFirstAndLeavesNothingBehind()
    {
        Screen s;
        QVERIFY(s.openProfile({390, 844}));
        // The button ends the page: scroll to it as a person would.
        QQuickItem *scroller = s.ui.find("profileScroller");
        QVERIFY(scroller);
        // Until the page is laid out its content may be no taller than the view, and the scroll
        // position worked out below would be wrong.
        QTRY_VERIFY(scroller->property("contentHeight").toReal() > scroller->height());
        // The furthest scroll position is content height less view height: 1500 of content in a
        // view of 844 gives 656.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QObject *dialog = s.popup("signOutDialog");
        QVERIFY(dialog);

        // Dismissed: still signed in.
        s.ui.click(s.ui.find("signOut"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::keyClick(s.ui.window, Qt::Key_Escape);
        // Waits until the dialog is fully gone, as it could otherwise still take the next click.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(s.ui.root->isSignedIn());

        // Counted before leaving, because a DELETE is only expected if this session had registered
        // a device.
        const int registered = s.ui.f.service->count("POST", "/api/notifications/devices");
        scroller = s.ui.find("profileScroller");
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        s.ui.click(s.ui.find("signOut"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        s.ui.click(s.ui.find("signOutConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(s.ui.screenName(), QStringLiteral("login"), 8000);
        QVERIFY(!s.ui.root->api()->token);
        QVERIFY(s.ui.f.secrets.values.isEmpty());
        // A device this session registered is unregistered on the way out.
        if (registered > 0)
            QVERIFY(s.ui.f.service->count("DELETE", "/api/notifications/devices") > 0);
    }

    void ctrlCommaOpensTheProfile()
    {
        Screen s;
        // Signs in without openProfile(), which would select the section itself and leave the
        // shortcut nothing to show.
        QVERIFY(s.ui.signIn({1280, 800}, QStringLiteral("agent@tolvan.demo")));
        QTRY_VERIFY(s.state());
        // Starting from section 0 makes the later change to 4 the work of the key press.
        QCOMPARE(s.state()->getSection(), 0);
        QTest::keyClick(s.ui.window, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_COMPARE(s.state()->getSection(), 4);
        QTRY_VERIFY(s.shown("profileScreen"));
    }
};

QTEST_MAIN(ProfileScreenTest)
#include "tst_profile_screen.moc"
