#include "native_channel.h"
#include "native_channel_dbus.h"
#include "wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

namespace {

// A stand-in for the desktop's notification server: records what it is asked to show.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString appName, summary, body;
        QStringList actions;
        uint id;
    };
    QList<Shown> shown;

public slots:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        const uint id = uint(shown.size()) + 41;
        shown.append({appName, summary, body, actions, id});
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body-markup")}; }
};

// A notification server that is on the bus for as long as it lives.
struct ServerOnBus
{
    explicit ServerOnBus(QDBusConnection connection) : bus(std::move(connection))
    {
        registered = bus.registerObject(DesktopNativeSide::notificationsPath, &server, QDBusConnection::ExportAllSlots)
                     && bus.registerService(DesktopNativeSide::notificationsService);
    }
    ~ServerOnBus()
    {
        bus.unregisterService(DesktopNativeSide::notificationsService);
        bus.unregisterObject(DesktopNativeSide::notificationsPath);
    }
    QDBusConnection bus;
    NotificationServer server;
    bool registered = false;
};

// Records what the native side asks of the app, as "method argument".
void recordCalls(MethodChannel &channel, QStringList &calls)
{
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
    QList<std::pair<QString, QVariantMap>> updates;
public slots:
    void update(const QString &app, const QVariantMap &properties) { updates.append({app, properties}); }
};

} // namespace

class TestDesktopNative : public QObject
{
    Q_OBJECT
private:
    QProcess daemon;
    QString address;

    QDBusConnection connect(const QString &name) { return QDBusConnection::connectToBus(address, name); }

private slots:
    void initTestCase()
    {
        // A private session bus of our own: the machine has none.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY2(daemon.waitForStarted(5000), "dbus-daemon does not start");
        QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), 5000);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        daemon.terminate();
        daemon.waitForFinished(3000);
    }

    void registerAnswersPendingOnlyWithANotificationServer()
    {
        MethodChannel channel(QStringLiteral("test"));
        QDBusConnection app = connect(QStringLiteral("app"));
        QVERIFY(app.isConnected());
        DesktopNativeSide side(channel, app);
        QVERIFY(waitTask(channel.invokeMethod(QStringLiteral("register"))).isNull());

        ServerOnBus notifications(connect(QStringLiteral("server")));
        QVERIFY(notifications.registered);
        QCOMPARE(waitTask(channel.invokeMethod(QStringLiteral("register"))), QVariant(QStringLiteral("pending")));
        QVERIFY(waitTask(channel.invokeMethod(QStringLiteral("registerVoip"))).isNull());
        QVERIFY(waitTask(channel.invokeMethod(QStringLiteral("callAnswered"))).isNull());
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, waitTask(channel.invokeMethod(QStringLiteral("somethingElse"))));
    }

    void registerWithoutABus()
    {
        MethodChannel channel(QStringLiteral("test"));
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
        QTest::newRow("markup stays text") << "<b>Hi</b> & <a href=\"x\">y</a>"
                                           << "&lt;b&gt;Hi&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;y&lt;/a&gt;";
        QTest::newRow("arabic") << "هل الرحلة متاحة؟" << "هل الرحلة متاحة؟";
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
        const auto &n = notifications.server.shown.first();
        QCOMPARE(n.appName, QStringLiteral("TolVan"));
        QCOMPARE(n.summary, QStringLiteral("Salma <Al-Harthy>"));
        QTEST(n.body, "sentBody");
        QVERIFY(n.actions.contains(QStringLiteral("default")));

        // Another action, or another notification's id, opens nothing.
        auto click = [&](uint id, const QString &key) {
            QDBusMessage signal = QDBusMessage::createSignal(DesktopNativeSide::notificationsPath,
                                                             DesktopNativeSide::notificationsService,
                                                             QStringLiteral("ActionInvoked"));
            signal << id << key;
            QVERIFY(notifications.bus.send(signal));
        };
        click(n.id + 100, QStringLiteral("default"));
        click(n.id, QStringLiteral("dismiss"));
        QTest::qWait(100);
        QCOMPARE(opened, QStringList());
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
        QDBusConnection stranger = connect(QStringLiteral("stranger"));
        QDBusMessage signal = QDBusMessage::createSignal(DesktopNativeSide::notificationsPath,
                                                         DesktopNativeSide::notificationsService, QStringLiteral("ActionInvoked"));
        signal << notifications.server.shown.first().id << QStringLiteral("default");
        QVERIFY(stranger.send(signal));
        QTest::qWait(150);
        QCOMPARE(opened, QStringList());
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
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
        QDBusConnection listenerBus = connect(QStringLiteral("server"));
        LauncherListener listener;
        QVERIFY(listenerBus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                    QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));
        MethodChannel channel(QStringLiteral("test"));
        DesktopNativeSide side(channel, connect(QStringLiteral("app")));
        waitTask(channel.invokeMethod(QStringLiteral("badge"), QVariantMap{{"count", count}}));
        QTRY_COMPARE(listener.updates.size(), 1);
        QCOMPARE(listener.updates.first().first, QStringLiteral("application://tolvan.desktop"));
        QCOMPARE(listener.updates.first().second.value("count").toLongLong(), qint64(count));
        QCOMPARE(listener.updates.first().second.value("count-visible").toBool(), count > 0);
        listenerBus.disconnect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                               QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap)));
    }
};

QTEST_GUILESS_MAIN(TestDesktopNative)
#include "tst_desktop_native.moc"
