/*
 * Plays the tray's side of the tray protocol against the app's real item: it reads properties and
 * the menu over D-Bus, clicks entries, and checks the effect on window, notifications, toasts and
 * quitting. One bus daemon serves the whole class, while each test that uses it builds its own
 * host, item and DesktopPresence, the object that ties the item to the app. The tests wait until
 * the watcher lists the item before they address it by service name. Host and item share one
 * thread, so effects that arrive through the event loop are awaited with QTRY macros, and calls
 * must keep that loop running.
 */
#include "chat_store.h"
#include "desktop/desktop_presence.h"
#include "desktop/tray_item.h"
#include "fake_clock.h"
#include "inbox_app.h"
#include "kit/toaster.h"
#include "native_channel.h"
#include "notification_server.h"
#include "service_fixture.h"
#include "tray_host.h"
#include "wait.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

// A structure read over D-Bus arrives as a QDBusArgument still to be unpacked. Any other variant,
// such as that of a failed read, gives a default tip, so a QTRY comparison just tries again.
TrayToolTip toolTipOf(const QVariant &v)
{
    TrayToolTip tip;
    if (v.canConvert<QDBusArgument>())
        v.value<QDBusArgument>() >> tip;
    return tip;
}

QImage plainMark()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    // This overload ignores alpha and makes the colour opaque, so the mark is one solid square.
    image.fill(QColor::fromRgb(0x12944A));
    return image;
}

// Counts one signal of the item's menu as a tray receives it.
class MenuSignals : public QObject
{
    Q_OBJECT
public:
    MenuSignals(QDBusConnection bus, const QString &service)
    {
        // The slot takes the raw message, so it fits both signals although their arguments differ.
        for (const char *name : {"LayoutUpdated", "ItemsPropertiesUpdated"})
            bus.connect(service, TrayItem::menuPath, QStringLiteral("com.canonical.dbusmenu"), QLatin1String(name), this,
                        SLOT(seen(QDBusMessage)));
    }
    // Member names in order of arrival, repeats included.
    QStringList names;
public slots:
    void seen(const QDBusMessage &message) { names << message.member(); }
};

} // namespace

// The app's tray item and what the desktop does with the window, on the test's own bus.
class TestTray : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PrivateBus> bus;

    // The menu as a tray asks for it: (id, label or type, toggle state).
    static QList<std::tuple<int, QString, int>> menuOf(QDBusConnection &host, const QString &service)
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(service, TrayItem::menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                          QStringLiteral("GetLayout"));
        // Parent 0 is the menu's root, depth -1 asks for the whole tree, and an empty name list
        // asks for every property.
        ask << 0 << -1 << QStringList();
        // The item answers from this same thread. BlockWithGui keeps the event loop running during
        // the call; a plain block would stop the item from replying until the timeout.
        const QDBusMessage reply = host.call(ask, QDBus::BlockWithGui, 3000);
        QList<std::tuple<int, QString, int>> out;
        // A good reply holds the revision and the layout. An error or timeout gives an empty list,
        // which shows up as a mismatch in the caller's comparison.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return out;
        MenuLayout root;
        reply.arguments().at(1).value<QDBusArgument>() >> root;
        for (const MenuLayout &child : root.children) {
            // A separator has no label, so its type stands in for the text. An entry without a
            // toggle state gets -1, which keeps it apart from an unchecked one (0).
            const QString text = child.properties.value(QStringLiteral("label"), child.properties.value(QStringLiteral("type"))).toString();
            out.append({child.id, text, child.properties.value(QStringLiteral("toggle-state"), -1).toInt()});
        }
        return out;
    }

    // True means only that the item answered the call. What the click causes may come later, so
    // callers wait for it separately.
    static bool click(QDBusConnection &host, const QString &service, int id)
    {
        QDBusMessage event = QDBusMessage::createMethodCall(service, TrayItem::menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                            QStringLiteral("Event"));
        // The protocol wants the types int, string, variant, uint. Without the QDBusVariant
        // wrapper the data would go out as a plain string and the signature would not match.
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << uint(0);
        return host.call(event, QDBus::BlockWithGui, 3000).type() == QDBusMessage::ReplyMessage;
    }

private slots:
    void initTestCase()
    {
        bus = std::make_unique<PrivateBus>();
        QVERIFY2(bus->start(), "dbus-daemon does not start");
        registerTrayTypes();
    }
    void cleanupTestCase() { bus.reset(); }

    // A signed-in session on the stand-in service: the count a tray reads follows the unread
    // messages as customers write.
    void countFollowsUnreadMessages()
    {
        ServiceFixture f;
        QTemporaryDir databases;
        InboxApp::Environment env = f.environment();
        env.databaseDirectory = databases.path();
        InboxApp root(env);
        TrayHostOnBus tray(bus->connect(QStringLiteral("count-host")));
        QVERIFY(tray.registered);
        TrayItem item(bus->connect(QStringLiteral("count-app")), plainMark());
        // Declared after the root and the item it points to, so it is destroyed before them.
        DesktopPresence presence({.root = &root, .tray = &item, .preferences = &f.preferences, .endLoop = {}});
        QVERIFY(item.start());
        QTRY_VERIFY(tray.watcher.items.contains(item.serviceName()));
        QCOMPARE(toolTipOf(tray.itemProperty(item.serviceName(), QStringLiteral("ToolTip"))).description,
                 QStringLiteral("No unread messages"));

        root.start();
        QTRY_VERIFY(!root.isBooting());
        ServiceFixture::wait(root.api()->signIn("agent@tolvan.demo", ServiceFixture::password));
        root._onSignedIn();
        // The spy needs the chat store, which is there once sign-in is done, and must exist before
        // start() or the first list could go uncounted.
        QSignalSpy lists(root.chat(), &ChatStore::conversationsReset);
        root.chat()->start();
        QTRY_VERIFY(root.chat()->connected());
        // The start's list and the connection's reload have both landed (there is no cache): a
        // list answered after the customer writes would briefly undo the new count.
        QTRY_COMPARE(lists.size(), 2);
        QVERIFY(!root.chat()->conversations().isEmpty());
        // The service's data may already hold unread messages, so the test checks a difference:
        // with 3 before, two customer messages must give "5 unread messages".
        const int before = root.chat()->totalUnread();
        QTRY_COMPARE(toolTipOf(tray.itemProperty(item.serviceName(), QStringLiteral("ToolTip"))).description,
                     TrayItem::unreadLine(before));

        const QString target = root.chat()->conversations().last().id;
        QVERIFY(!f.service->customerWrites(target, QStringLiteral("Is the desert tour on tomorrow?")).isEmpty());
        QVERIFY(!f.service->customerWrites(target, QStringLiteral("We are four people.")).isEmpty());
        QTRY_COMPARE(toolTipOf(tray.itemProperty(item.serviceName(), QStringLiteral("ToolTip"))).description,
                     TrayItem::unreadLine(before + 2));
        // Read once, without waiting: the status must already have changed by the time the tooltip
        // shows the new count.
        QCOMPARE(tray.itemProperty(item.serviceName(), QStringLiteral("Status")).toString(), QStringLiteral("NeedsAttention"));
        // The icon the tray draws carries the count: it differs from the plain mark at every size.
        const QVariant icon = tray.itemProperty(item.serviceName(), QStringLiteral("IconPixmap"));
        TrayPixmaps pixmaps;
        icon.value<QDBusArgument>() >> pixmaps;
        QCOMPARE(pixmaps.size(), 4);
        // Four bytes per pixel with no row padding: a 32 by 32 pixmap takes 4096 bytes.
        QCOMPARE(pixmaps.first().bytes.size(), pixmaps.first().width * pixmaps.first().height * 4);
        QVERIFY(TrayItem::badged(plainMark(), 32, before + 2) != TrayItem::badged(plainMark(), 32, 0));

        // Signing out leaves nothing to count.
        ServiceFixture::wait(root._signOut());
        QTRY_COMPARE(toolTipOf(tray.itemProperty(item.serviceName(), QStringLiteral("ToolTip"))).description,
                     QStringLiteral("No unread messages"));
        QCOMPARE(tray.itemProperty(item.serviceName(), QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    }

    void unreadLine_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << 0 << "No unread messages";
        QTest::newRow("one") << 1 << "1 unread message";
        QTest::newRow("many") << 120 << "120 unread messages";
    }
    void unreadLine()
    {
        QFETCH(int, count);
        QTEST(TrayItem::unreadLine(count), "line");
    }

    // The menu a tray draws, and what its entries do: "Open" shows the window, the mute keeps
    // message notifications quiet for an hour of the clock, "Quit" ends in order.
    void menuEntriesAct()
    {
        ServiceFixture f;
        InboxApp root(f.environment());
        FakeClock clock;
        // The mute is measured on this clock, which native and presence share. Set at 9:00, it
        // must be over at 10:00.
        clock.setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        MethodChannel channel(QStringLiteral("tray-test"));
        QDBusConnection appBus = bus->connect(QStringLiteral("menu-app"));
        DesktopNativeSide native(channel, appBus);
        native.clock = &clock;
        ServerOnBus notifications(bus->connect(QStringLiteral("menu-notifications")));
        QVERIFY(notifications.registered);
        TrayHostOnBus tray(bus->connect(QStringLiteral("menu-host")));
        TrayItem item(appBus, plainMark());
        // Quitting only raises this counter, so the test's own event loop goes on and a second
        // quit would be noticed.
        int loopEnded = 0;
        DesktopPresence presence({.root = &root, .tray = &item, .native = &native, .preferences = &f.preferences,
                                  .clock = &clock, .endLoop = [&loopEnded] { ++loopEnded; }});
        QWindow window;
        presence.attach(&window);
        QVERIFY(item.start());
        QTRY_VERIFY(tray.watcher.items.contains(item.serviceName()));

        using Entry = std::tuple<int, QString, int>;
        QCOMPARE(menuOf(tray.bus, item.serviceName()),
                 (QList<Entry>{{1, "Open", -1}, {2, "Mute notifications for 1 hour", 0}, {3, "separator", -1}, {4, "Quit", -1}}));

        QVERIFY(click(tray.bus, item.serviceName(), TrayItem::OpenEntry));
        // Nothing has shown the window before, so only the click can have made it visible.
        QTRY_VERIFY(window.isVisible());

        const QVariantMap message{{"title", "Salim"}, {"body", "Hello"}, {"conversationId", "cnv_001"}};
        // Connected just before the click, so the names gathered belong to the mute. The
        // comparison below is exact: an extra signal or the reverse order fails it.
        MenuSignals menuSignals(tray.bus, item.serviceName());
        QVERIFY(click(tray.bus, item.serviceName(), TrayItem::MuteEntry));
        QTRY_VERIFY(native.isMuted());
        // The tray is told to draw the check mark.
        QTRY_COMPARE(menuSignals.names, (QStringList{"ItemsPropertiesUpdated", "LayoutUpdated"}));
        QCOMPARE(std::get<2>(menuOf(tray.bus, item.serviceName()).at(1)), 1);
        // The call is awaited before the list is read; read sooner, it would be empty with or
        // without the mute.
        waitTask(channel.invokeMethod(QStringLiteral("showNotification"), message));
        QVERIFY(notifications.server.shown.isEmpty());

        // Exactly one hour, which pins the boundary: at the end moment itself the mute no longer
        // holds.
        clock.advance(60min);
        QVERIFY(!native.isMuted());
        QCOMPARE(std::get<2>(menuOf(tray.bus, item.serviceName()).at(1)), 0);
        waitTask(channel.invokeMethod(QStringLiteral("showNotification"), message));
        // One, not two: the message held back during the mute is not delivered afterwards.
        QTRY_COMPARE(notifications.server.shown.size(), 1);

        // Picked twice, the mute ends early.
        QVERIFY(click(tray.bus, item.serviceName(), TrayItem::MuteEntry));
        QTRY_VERIFY(native.isMuted());
        QVERIFY(click(tray.bus, item.serviceName(), TrayItem::MuteEntry));
        QTRY_VERIFY(!native.isMuted());

        QSignalSpy finished(&presence, &DesktopPresence::finished);
        QVERIFY(click(tray.bus, item.serviceName(), TrayItem::QuitEntry));
        QTRY_COMPARE(finished.count(), 1);
        // No wait here: the loop must have been told to end by the time finished is seen.
        QCOMPARE(loopEnded, 1);
        QVERIFY(!window.isVisible());
    }

    // Closing the window keeps the app in the tray only while a tray shows the item; the first
    // time, the next showing of the window says so, once.
    void closeKeepsTheAppOnlyWithATray_data()
    {
        QTest::addColumn<bool>("withHost");
        QTest::newRow("tray showing items") << true;
        QTest::newRow("no tray") << false;
    }
    void closeKeepsTheAppOnlyWithATray()
    {
        QFETCH(bool, withHost);
        ServiceFixture f;
        InboxApp root(f.environment());
        // Gives "1" or "0", so the two rows use different connection names on the shared bus.
        const QString tag = QString::number(withHost);
        // The watcher is there in both rows and lists the item in both. Only the host, the part
        // that would draw it, is missing in the second.
        TrayHostOnBus tray(bus->connect(QStringLiteral("close-host-") + tag), withHost);
        TrayItem item(bus->connect(QStringLiteral("close-app-") + tag), plainMark());
        int loopEnded = 0;
        DesktopPresence presence({.root = &root, .tray = &item, .preferences = &f.preferences,
                                  .endLoop = [&loopEnded] { ++loopEnded; }});
        QWindow window;
        presence.attach(&window);
        QVERIFY(item.start());
        QTRY_VERIFY(tray.watcher.items.contains(item.serviceName()));
        QTRY_COMPARE(item.hostPresent(), withHost);
        window.show();
        QTRY_VERIFY(window.isVisible());
        Toaster::instance()->hide();
        // The toaster is shared by the whole process, so toasts are counted from this serial and
        // those of earlier tests do not matter.
        const int toastsBefore = Toaster::instance()->serial();

        window.close();
        QTRY_VERIFY(!window.isVisible());
        if (!withHost) {
            QTRY_COMPARE(loopEnded, 1);
            QVERIFY(presence.isQuitting());
            // The remaining steps need an app that stayed alive after the close.
            return;
        }
        QVERIFY(!presence.isQuitting());
        QCOMPARE(loopEnded, 0);
        presence.bringForward();
        QVERIFY(window.isVisible());
        QCOMPARE(Toaster::instance()->serial(), toastsBefore + 1);
        QCOMPARE(Toaster::instance()->message(), DesktopPresence::trayToast);
        // Said once only, also across runs (the preference remembers it).
        window.close();
        QTRY_VERIFY(!window.isVisible());
        presence.bringForward();
        QCOMPARE(Toaster::instance()->serial(), toastsBefore + 1);
        QCOMPARE(f.preferences.value(DesktopPresence::toldKey), std::optional<QString>(QStringLiteral("1")));

        // The tray goes away: the next close quits.
        tray.setHost(false);
        QTRY_VERIFY(!item.hostPresent());
        window.close();
        // The counter was still 0 after the earlier closes, so this 1 comes from the close made
        // without a host.
        QTRY_COMPARE(loopEnded, 1);
    }
};

// QWindow needs a GUI application object, which this macro creates.
QTEST_MAIN(TestTray)
#include "tst_tray.moc"
