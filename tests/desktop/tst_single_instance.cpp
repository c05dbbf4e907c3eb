/*
 * Checks the one-running-copy rule at two levels: first with SingleInstance objects in this
 * process, then with two launches of the real binary. Both levels use one private D-Bus daemon,
 * which is started before the first test and shared by all of them. The copy that holds the
 * application's bus name is the primary; a later claim passes its conversation id to that holder
 * and reports Forwarded. Because the bus is shared, a test has to see the name released before it
 * ends, or the next one could not become primary.
 */
#include "desktop_identity.h"
#include "private_bus.h"
#include "single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PrivateBus> bus;
    QTemporaryDir home;

    // Asks the daemon itself through a connection that never claims the name, so the answer does
    // not depend on what the app says about itself.
    bool nameHeld(QDBusConnection &watcher)
    {
        return watcher.interface()->isServiceRegistered(desktop::appId()).value();
    }

    // The real app, started on the test's own bus, with its own settings and data folders and a
    // service address that refuses at once.
    void prepare(QProcess &app)
    {
        // Starts from the surrounding environment so that library and program paths survive; the
        // inserts below replace only what has to be isolated.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("TOLVAN_SERVICE_URL"), QStringLiteral("http://127.0.0.1:1"));
        // Turns on the info messages of this category, since the test of the real app reads the
        // first copy's standard error.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tolvan.instance.info=true"));
        app.setProcessEnvironment(env);
        app.setProgram(QStringLiteral(TOLVAN_BINARY));
    }

private slots:
    void initTestCase()
    {
        bus = std::make_unique<PrivateBus>();
        QVERIFY2(bus->start(), "dbus-daemon does not start");
        QVERIFY(home.isValid());
    }
    void cleanupTestCase() { bus.reset(); }

    void conversationArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{"tolvan"} << "";
        QTest::newRow("separate") << QStringList{"tolvan", "--conversation", "cnv_007"} << "cnv_007";
        QTest::newRow("joined") << QStringList{"tolvan", "--service", "http://x", "--conversation=cnv_9"} << "cnv_9";
        // An option at the very end has no value to take, so the result is empty.
        QTest::newRow("missing value") << QStringList{"tolvan", "--conversation"} << "";
        // The first element is skipped as the program name; without that, this row would give "x".
        QTest::newRow("program name is not an option") << QStringList{"--conversation", "x"} << "";
    }
    void conversationArgument()
    {
        QFETCH(QStringList, arguments);
        QTEST(SingleInstance::conversationArgument(arguments), "expected");
    }

    // A later copy hands over what it was started with; the first copy comes forward and opens a
    // usable conversation id, never an unusable one.
    void laterCopyHandsOver_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("plain launch") << "" << QStringList{};
        QTest::newRow("conversation") << "cnv_042" << QStringList{"cnv_042"};
        QTest::newRow("blank inside") << "cnv 1" << QStringList{};
        // The 201 characters are plain letters, so only the length can make this id unusable.
        QTest::newRow("too long") << QString(201, QLatin1Char('x')) << QStringList{};
    }
    void laterCopyHandsOver()
    {
        QFETCH(QString, asked);
        QFETCH(QStringList, opened);
        // D-Bus gives a name to a connection, not to an object, so two copies in one process need
        // two connections to compete for it.
        QDBusConnection firstBus = bus->connect(QStringLiteral("first"));
        QDBusConnection secondBus = bus->connect(QStringLiteral("second"));
        QStringList received;
        {
            SingleInstance first(firstBus);
            QSignalSpy activated(&first, &SingleInstance::activated);
            connect(&first, &SingleInstance::conversationRequested, this, [&](const QString &id) { received << id; });
            QCOMPARE(first.claim(), SingleInstance::Role::Primary);

            SingleInstance second(secondBus);
            // The role is Forwarded for the unusable ids too; they are dropped by the first copy,
            // which still comes forward.
            QCOMPARE(second.claim(asked), SingleInstance::Role::Forwarded);
            QTRY_COMPARE(activated.count(), 1);
            // Compared without a wait of its own, so a requested conversation must have been
            // announced by the time the activation is counted.
            QCOMPARE(received, opened);
        }
        // The name went with the first copy: the next launch is the running app.
        SingleInstance next(secondBus);
        QCOMPARE(next.claim(), SingleInstance::Role::Primary);
        // The next data row uses the same two connection names, so they are taken off Qt's list
        // here.
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    // The real binary: a second launch exits 0 and the first opens what it was given; "Quit" in
    // the tray's menu ends the first in order, with exit code 0, and frees the name.
    void secondLaunchOfTheAppExitsAndTheFirstTakesOver()
    {
        QDBusConnection watcher = bus->connect(QStringLiteral("watcher"));
        QProcess first;
        prepare(first);
        first.start();
        QVERIFY(first.waitForStarted(10000));
        // The second launch must wait for this; started earlier, it could win the name and the
        // roles would be swapped.
        QTRY_VERIFY_WITH_TIMEOUT(nameHeld(watcher), 150000);

        QProcess second;
        prepare(second);
        second.setArguments({QStringLiteral("--conversation"), QStringLiteral("cnv_007")});
        second.start();
        QVERIFY(second.waitForFinished(150000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QByteArray firstLog;
        // Each read empties the pipe, so the pieces are collected; otherwise a message split
        // between two polls would not be found.
        QTRY_VERIFY_WITH_TIMEOUT((firstLog += first.readAllStandardError()).contains("asked to open a conversation"), 20000);
        QVERIFY(nameHeld(watcher));

        // The item's service name contains the process id: process 4242 would be
        // org.kde.StatusNotifierItem-4242-1.
        QDBusMessage quit = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(first.processId()), QStringLiteral("/MenuBar"),
            QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        // Entry 4 is "Quit". The event takes the id, the event name, a variant and an unsigned
        // timestamp; the QDBusVariant wrapper and uint keep those wire types.
        quit << 4 << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << uint(0);
        const QDBusMessage answer = watcher.call(quit, QDBus::Block, 10000);
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // Polled, because the daemon may notice the closed connection slightly after the process
        // has ended.
        QTRY_VERIFY(!nameHeld(watcher));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
