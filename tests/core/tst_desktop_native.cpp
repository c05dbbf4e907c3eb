/*
 * Drives DesktopNativeSide through its method channel and checks what it puts on a private D-Bus
 * and what it hands back to the app. A typical test puts a notification server on the connection
 * "server" and the side on "app", invokes a channel method, then reads the server's shown and
 * closed lists. User picks travel the other way: an ActionInvoked signal leaves the server's
 * connection, and recordCalls writes down the channel call it causes. Signals and closes arrive
 * asynchronously, so their effects are awaited with the QTRY macros, and several tests rely on one
 * sender's signals arriving in order.
 */
#include "native_channel.h"
#include "native_channel_dbus.h"
#include "notification_server.h"
#include "wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

namespace {

// Records what the native side asks of the app, as "method argument".
void recordCalls(MethodChannel &channel, QStringList &calls)
{
    // The list is captured by reference, so it must still exist whenever the channel calls the
    // handler. This outer lambda is no coroutine: it records at once and then returns a task. The
    // inner coroutine captures nothing, because a temporary lambda's captures would be gone if the
    // coroutine resumed later.
    channel.setMethodCallHandler([&calls](QString method, QVariant argument) -> QCoro::Task<QVariant> {
        calls << method + QLatin1Char(' ') + argument.toString();
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    });
}

// A badge listener on the bus.
class LauncherListener : public QObject
{
    Q_OBJECT
public:
    // One entry per received signal, in order of arrival: the application URI and its properties.
    QList<std::pair<QString, QVariantMap>> updates;
public slots:
    // Qt finds this slot by the signature text given to SLOT, so a change of its parameters must
    // be repeated in the connect and disconnect calls of badgeSetsTheLauncherCount.
    void update(const QString &app, const QVariantMap &properties) { updates.append({app, properties}); }
};

} // namespace

// Qt Test runs each private slot as a test, apart from the set-up and clean-up slots and those
// ending in _data. A _data slot fills a table for the test of the same name, which then runs once
// per row.
class TestDesktopNative : public QObject
{
    Q_OBJECT
private:
    // One bus serves the whole run, from initTestCase to cleanupTestCase.
    std::unique_ptr<PrivateBus> privateBus;

    // This name hides QObject::connect inside the class, so a signal connection made in a test
    // here has to be written QObject::connect.
    QDBusConnection connect(const QString &name) { return privateBus->connect(name); }

private slots:
    void initTestCase()
    {
        privateBus = std::make_unique<PrivateBus>();
        // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs
        // without a bus.
        QVERIFY2(privateBus->start(), "dbus-daemon does not start");
    }
    void cleanupTestCase() { privateBus.reset(); }

    void registerAnswersPendingOnlyWithANotificationServer()
    {
        MethodChannel channel(QStringLiteral("test"));
        QDBusConnection app = connect(QStringLiteral("app"));
        // Checked first so that the null answer below comes from the missing server and not from a
        // missing bus.
        QVERIFY(app.isConnected());
        DesktopNativeSide side(channel, app);
        QVERIFY(waitTask(channel.invokeMethod(QStringLiteral("register"))).isNull());

        // The server appears only after the side was built and asked once. The same side must now
        // answer differently, so the answer cannot be fixed at construction.
        ServerOnBus notifications(connect(QStringLiteral("server")));
        QVERIFY(notifications.registered);
        QCOMPARE(waitTask(channel.invokeMethod(QStringLiteral("register"))), QVariant(QStringLiteral("pending")));
        QVERIFY(waitTask(channel.invokeMethod(QStringLiteral("registerVoip"))).isNull());
        QVERIFY(waitTask(channel.invokeMethod(QStringLiteral("callAnswered"))).isNull());
        // An unknown method throws, which keeps it distinct from a known one that answers null.
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, waitTask(channel.invokeMethod(QStringLiteral("somethingElse"))));
    }

    void registerWithoutABus()
    {
        MethodChannel channel(QStringLiteral("test"));
        // The socket path does not exist, so the side gets a connection that was never
        // established. Asking to register then still answers null, while showing a notification is
        // an error the caller sees.
        DesktopNativeSide side(channel, QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                      QStringLiteral("nowhere")));
        QVERIFY(waitTask(channel.invokeMethod(QStringLiteral("register"))).isNull());
        QVERIFY_THROWS_EXCEPTION(ChannelError, waitTask(channel.invokeMethod(
                                                   QStringLiteral("showNotification"), QVariantMap{{"title", "t"}})));
    }

    void notificationShowsEscapedAndClickOpensTheConversation_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentBody");
        QTest::newRow("plain") << "Is the 9am tour full?" << "Is the 9am tour full?";
        // Each special character is escaped once: "<" becomes "&lt;" and not "&amp;lt;", and the
        // lone "&" becomes "&amp;".
        QTest::newRow("markup stays text") << "<b>Hi</b> & <a href=\"x\">y</a>"
                                           << "&lt;b&gt;Hi&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;y&lt;/a&gt;";
        QTest::newRow("arabic") << "هل الرحلة متاحة؟" << "هل الرحلة متاحة؟";
        // D-Bus strings cannot hold a NUL, so it is expected as U+FFFD while the other characters
        // pass unchanged. QStringLiteral takes its length from the literal, so the text after the
        // NUL is part of the test.
        QTest::newRow("control characters") << QStringLiteral("bell\u0007 tab\t nul\u0000 after \u202Eflipped")
                                            << QStringLiteral("bell\u0007 tab\t nul\uFFFD after \u202Eflipped");
    }
    void notificationShowsEscapedAndClickOpensTheConversation()
    {
        QFETCH(QString, body);
        ServerOnBus notifications(connect(QStringLiteral("server")));
        QVERIFY(notifications.registered);

        MethodChannel channel(QStringLiteral("test"));
        DesktopNativeSide side(channel, connect(QStringLiteral("app")));
        QStringList opened;
        recordCalls(channel, opened);

        waitTask(channel.invokeMethod(QStringLiteral("showNotification"),
                                      QVariantMap{{"title", "Salma <Al-Harthy>"}, {"body", body}, {"conversationId", "conv7"}}));
        QCOMPARE(notifications.server.shown.size(), 1);
        // A reference into the server's list, good only while no further notification is shown in
        // this test.
        const auto &n = notifications.server.shown.first();
        QCOMPARE(n.appName, QStringLiteral("TolVan"));
        // The title goes out as it was given, unlike the body, which is escaped.
        QCOMPARE(n.summary, QStringLiteral("Salma <Al-Harthy>"));
        QTEST(n.body, "sentBody");
        QVERIFY(n.actions.contains(QStringLiteral("default")));

        // Another action, or another notification's id, opens nothing.
        auto click = [&](uint id, const QString &key) {
            // Built by hand so that any id and key can be sent, including an id the server never
            // gave out.
            QDBusMessage signal = QDBusMessage::createSignal(DesktopNativeSide::notificationsPath,
                                                             DesktopNativeSide::notificationsService,
                                                             QStringLiteral("ActionInvoked"));
            // The order matters: ActionInvoked carries the notification's id first, then the
            // action's key.
            signal << id << key;
            QVERIFY(notifications.bus.send(signal));
        };
        // The bus delivers one sender's signals in order: when the real click has opened its
        // conversation, the two before it have been read and opened nothing.
        click(n.id + 100, QStringLiteral("default"));
        click(n.id, QStringLiteral("dismiss"));
        click(n.id, QStringLiteral("default"));
        QTRY_COMPARE(opened, QStringList{QStringLiteral("openConversation conv7")});
    }

    void clickFromAnotherPeerIsIgnored()
    {
        ServerOnBus notifications(connect(QStringLiteral("server")));
        QVERIFY(notifications.registered);
        MethodChannel channel(QStringLiteral("test"));
        DesktopNativeSide side(channel, connect(QStringLiteral("app")));
        QStringList opened;
        recordCalls(channel, opened);
        waitTask(channel.invokeMethod(QStringLiteral("showNotification"),
                                      QVariantMap{{"title", "t"}, {"body", "b"}, {"conversationId", "conv8"}}));
        // A second connection has its own unique name on the bus. Path, interface, id and key all
        // match a real click, so the sender is the only difference.
        QDBusConnection stranger = connect(QStringLiteral("stranger"));
        QDBusMessage signal = QDBusMessage::createSignal(DesktopNativeSide::notificationsPath,
                                                         DesktopNativeSide::notificationsService, QStringLiteral("ActionInvoked"));
        signal << notifications.server.shown.first().id << QStringLiteral("default");
        QVERIFY(stranger.send(signal));
        // A call the bus answers after it has passed the stranger's signal on; the server's own
        // click goes out after that, so the app reads the stranger's first.
        QVERIFY(stranger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).isValid());
        QVERIFY(notifications.bus.send(signal));
        QTRY_COMPARE(opened, QStringList{QStringLiteral("openConversation conv8")});
        // Qt holds a named connection open after its QDBusConnection goes out of scope, until it
        // is dropped by name.
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    }

    void callNotificationActionsReachTheApp_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("answer") << "answer" << QStringList{QStringLiteral("callAction answer")};
        QTest::newRow("decline") << "decline" << QStringList{QStringLiteral("callAction decline")};
        // A click on the body must reach the app as nothing, so the list starts empty and gains
        // only the later call's decline.
        QTest::newRow("body click") << "default" << QStringList();
    }
    void callNotificationActionsReachTheApp()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, expected);
        ServerOnBus notifications(connect(QStringLiteral("server")));
        QVERIFY(notifications.registered);
        MethodChannel channel(QStringLiteral("test"));
        DesktopNativeSide side(channel, connect(QStringLiteral("app")));
        QStringList told;
        recordCalls(channel, told);

        waitTask(channel.invokeMethod(QStringLiteral("showCallNotification"),
                                      QVariantMap{{"callId", "call-9"}, {"title", "Salma"}, {"body", "WhatsApp call · <+968>"}}));
        QCOMPARE(notifications.server.shown.size(), 1);
        // A copy, since the second call's notification is appended to the list and may move its
        // elements.
        const auto n = notifications.server.shown.first();
        QCOMPARE(n.summary, QStringLiteral("Salma"));
        QCOMPARE(n.body, QStringLiteral("WhatsApp call · &lt;+968&gt;"));
        // Keys and labels alternate in one flat list: "answer" is the key that comes back in the
        // signal, "Answer" the text on the button.
        QCOMPARE(n.actions, (QStringList{"answer", "Answer", "decline", "Decline"}));
        QCOMPARE(n.hints.value(QStringLiteral("urgency")).toInt(), 2);

        // A second pick of the same notification is not a second answer.
        QVERIFY(notifications.invoke(n.id, action));
        QVERIFY(notifications.invoke(n.id, action));
        // Signals of one sender arrive in order: the next call's decline comes after both.
        waitTask(channel.invokeMethod(QStringLiteral("showCallNotification"), QVariantMap{{"callId", "call-10"}, {"title", "Noor"}}));
        QVERIFY(notifications.invoke(notifications.server.shown.at(1).id, QStringLiteral("decline")));
        // Taken before the next line appends to the list, or it would be true for the body click
        // as well. In the "answer" row expected becomes answer, decline; a second answer would put
        // a third entry in told.
        const bool acted = !expected.isEmpty();
        expected << QStringLiteral("callAction decline");
        QTRY_COMPARE(told, expected);
        // A notification whose action was taken is closed; a click on its body leaves it up.
        QTRY_VERIFY(notifications.server.closed.contains(notifications.server.shown.at(1).id));
        // A plain compare, made after the wait for the later call's close: true in the answer and
        // decline rows, false for the body click.
        QCOMPARE(notifications.server.closed.contains(n.id), acted);
    }

    // A pick that the server sends before its answer to the notification is still taken.
    void callActionBeforeTheServersAnswerIsTaken()
    {
        ServerOnBus notifications(connect(QStringLiteral("server")));
        QVERIFY(notifications.registered);
        MethodChannel channel(QStringLiteral("test"));
        DesktopNativeSide side(channel, connect(QStringLiteral("app")));
        QStringList told;
        recordCalls(channel, told);
        // The hook runs while the server is still handling the show, so the pick leaves before the
        // app has been told which id its notification got.
        notifications.server.whileShowing = [&](uint id) { notifications.invoke(id, QStringLiteral("answer")); };
        waitTask(channel.invokeMethod(QStringLiteral("showCallNotification"), QVariantMap{{"callId", "call-9"}, {"title", "Salma"}}));
        QTRY_COMPARE(told, QStringList{QStringLiteral("callAction answer")});
        QTRY_VERIFY(notifications.server.closed.contains(notifications.server.shown.first().id));
    }

    void callNotificationClosesWhenTheCallStopsRinging()
    {
        ServerOnBus notifications(connect(QStringLiteral("server")));
        QVERIFY(notifications.registered);
        MethodChannel channel(QStringLiteral("test"));
        DesktopNativeSide side(channel, connect(QStringLiteral("app")));

        // Closed after it was shown.
        waitTask(channel.invokeMethod(QStringLiteral("showCallNotification"), QVariantMap{{"callId", "c1"}, {"title", "A"}}));
        // The app names the call, not the notification, so the side has to find the notification's
        // id from the callId.
        waitTask(channel.invokeMethod(QStringLiteral("closeCallNotification"), QVariantMap{{"callId", "c1"}}));
        QTRY_COMPARE(notifications.server.closed.size(), 1);
        QCOMPARE(notifications.server.closed.first(), notifications.server.shown.at(0).id);

        // Closed while the server was still answering the show: it is closed once its id is known.
        auto showing = channel.invokeMethod(QStringLiteral("showCallNotification"), QVariantMap{{"callId", "c2"}, {"title", "B"}});
        waitTask(channel.invokeMethod(QStringLiteral("closeCallNotification"), QVariantMap{{"callId", "c2"}}));
        waitTask(std::move(showing));
        QTRY_COMPARE(notifications.server.closed.size(), 2);
        QCOMPARE(notifications.server.closed.last(), notifications.server.shown.at(1).id);

        // An action on a closed call's notification answers nothing.
        QStringList told;
        recordCalls(channel, told);
        // Index 0 is the notification of c1, closed above; index 2 below is that of c3, still
        // ringing.
        QVERIFY(notifications.invoke(notifications.server.shown.at(0).id, QStringLiteral("answer")));
        waitTask(channel.invokeMethod(QStringLiteral("showCallNotification"), QVariantMap{{"callId", "c3"}, {"title", "C"}}));
        QVERIFY(notifications.invoke(notifications.server.shown.at(2).id, QStringLiteral("answer")));
        QTRY_COMPARE(told, QStringList{QStringLiteral("callAction answer")});
    }

    void badgeSetsTheLauncherCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("some") << 7;
        QTest::newRow("cleared") << 0;
    }
    void badgeSetsTheLauncherCount()
    {
        QFETCH(int, count);
        // No notification server is set up on this connection: the badge has to work without one.
        QDBusConnection listenerBus = connect(QStringLiteral("server"));
        LauncherListener listener;
        // The empty service and path match any sender and any object, so the interface and signal
        // name alone select the updates.
        QVERIFY(listenerBus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                    QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));
        MethodChannel channel(QStringLiteral("test"));
        DesktopNativeSide side(channel, connect(QStringLiteral("app")));
        waitTask(channel.invokeMethod(QStringLiteral("badge"), QVariantMap{{"count", count}}));
        QTRY_COMPARE(listener.updates.size(), 1);
        QCOMPARE(listener.updates.first().first, QStringLiteral("application://app.tolvan.inbox.desktop"));
        QCOMPARE(listener.updates.first().second.value("count").toLongLong(), qint64(count));
        // A count of 7 is shown; a count of 0 is still sent, but with the badge hidden.
        QCOMPARE(listener.updates.first().second.value("count-visible").toBool(), count > 0);
        listenerBus.disconnect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                               QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap)));
    }
};

// Runs on a QCoreApplication, so no display is needed, yet there is an event loop for D-Bus and
// the QTRY waits.
QTEST_GUILESS_MAIN(TestDesktopNative)
#include "tst_desktop_native.moc"
