/*
 * Tests how the app meets the desktop session, against a private message bus and a temporary
 * config folder instead of the user's own. Setup points the environment at both and registers a
 * small settings portal on that bus, so it has to run before any code under test looks for either.
 * One group of tests switches log-in start on and off and inspects the resulting desktop entry on
 * disk. The other changes the portal's colour preference and checks that the theme follows it only
 * while the appearance mode is System.
 */
#include "appearance.h"
#include "autostart.h"
#include "desktop/login_start.h"
#include "kit/toaster.h"
#include "private_bus.h"
#include "settings.h"
#include "theme/desktop_settings.h"
#include "theme/theme.h"
#include "wait.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A stand-in for the desktop's settings portal, holding a light/dark preference.
class SettingsPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Holds 1 for dark, 2 for light and 0 for no preference, the values the darkFromScheme rows
    // map.
    uint scheme = 0;

    // Stores the value before emitting, so a Read made in answer to the signal already returns the
    // new preference.
    void change(uint value)
    {
        scheme = value;
        emit SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                            QDBusVariant(QVariant::fromValue(value)));
    }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            // The error becomes the reply to the caller, and the empty variant returned next is
            // not sent.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("not set"));
            return {};
        }
        // Read wraps the number in two variants while SettingChanged wraps it in one, so the
        // reader has to unwrap both depths.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

} // namespace

// The app and the desktop session: starting at log-in, and light/dark following the desktop.
class TestSessionIntegration : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PrivateBus> bus;
    SettingsPortal portal;
    QTemporaryDir config;

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // The app's session bus is the test's own, with a portal that prefers dark from the start.
        bus = std::make_unique<PrivateBus>();
        QVERIFY2(bus->start(), "dbus-daemon does not start");
        // Qt takes the address when it first opens the session bus; set later, it would not move a
        // connection already made.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address.toUtf8());
        QDBusConnection portalBus = bus->connect(QStringLiteral("portal"));
        portal.scheme = 1;
        QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // The name is claimed after the object is registered, so a client that sees the name also
        // finds the object.
        QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    void cleanupTestCase()
    {
        // The named connection is dropped while its daemon still runs.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        bus.reset();
    }

    void execValue_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "/usr/bin/tolvan" << "/usr/bin/tolvan";
        QTest::newRow("blank") << "/opt/Tol Van/tolvan" << "\"/opt/Tol Van/tolvan\"";
        // Two layers of escaping add up: quoting the argument turns $ into \$, and escaping the
        // entry's string value doubles that backslash, giving \\$ in the file.
        QTest::newRow("dollar") << "/home/a$b/tolvan" << "\"/home/a\\\\$b/tolvan\"";
        QTest::newRow("quote") << "/x/\"q\"/tolvan" << "\"/x/\\\\\"q\\\\\"/tolvan\"";
        // A lone % would start a field code in an Exec line, so it is doubled; it does not call
        // for quotes.
        QTest::newRow("percent") << "/builds/100%/tolvan" << "/builds/100%%/tolvan";
    }
    void execValue()
    {
        QFETCH(QString, program);
        QTEST(Autostart::execValue(program), "value");
    }

    // The switch writes an entry the desktop accepts under XDG_CONFIG_HOME and removes it again;
    // an entry the desktop's own settings switched off reads as off.
    void loginStartSwitch()
    {
        const QString path = config.filePath(QStringLiteral("autostart/app.tolvan.inbox.desktop"));
        QCOMPARE(Autostart(QStringLiteral("/x")).entryPath(), path);
        LoginStart *start = LoginStart::create(nullptr, nullptr);
        QSignalSpy changed(start, &LoginStart::changed);
        QVERIFY(!start->enabled());

        start->setEnabled(true);
        QVERIFY(start->enabled());
        QCOMPARE(changed.count(), 1);
        QVERIFY(QFile::exists(path));
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {path});
        QVERIFY(validate.waitForFinished(20000));
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
        QFile entry(path);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        entry.close();
        // The line breaks on both sides make this match the whole Exec line, which names the
        // running test binary.
        QVERIFY(text.contains("\nExec=" + Autostart::execValue(QCoreApplication::applicationFilePath()).toUtf8() + "\n"));

        QVERIFY(entry.open(QIODevice::Append));
        entry.write("Hidden=true\n");
        entry.close();
        // Nothing told the object about the edit, so enabled() has to look at the file's content
        // again, not just its existence or a remembered state.
        QVERIFY(!start->enabled());

        // The switch already reads as off here, yet switching off must still delete the hidden
        // entry.
        start->setEnabled(false);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!start->enabled());
        delete start;
    }

    // A folder that cannot be written leaves the switch off and says so.
    void loginStartFailureIsShown()
    {
        QTemporaryDir other;
        QFile blocker(other.filePath(QStringLiteral("autostart")));
        // Unlike missing write permission, this also stops a test run as root.
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        qputenv("XDG_CONFIG_HOME", other.path().toUtf8());
        LoginStart *start = LoginStart::create(nullptr, nullptr);
        start->setEnabled(true);
        QVERIFY(!start->enabled());
        QCOMPARE(Toaster::instance()->message(), LoginStart::failure);
        QCOMPARE(Toaster::instance()->tone(), int(Tones::Danger));
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        delete start;
    }

    void darkFromScheme_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected"); // -1 none, 0 light, 1 dark
        QTest::newRow("prefers dark") << QVariant::fromValue(1u) << 1;
        QTest::newRow("prefers light") << QVariant::fromValue(2u) << 0;
        QTest::newRow("no preference") << QVariant::fromValue(0u) << -1;
        // The same nesting that the portal's Read returns.
        QTest::newRow("wrapped twice") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))) << 1;
        QTest::newRow("not a number") << QVariant(QStringLiteral("dark")) << -1;
    }
    void darkFromScheme()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        const std::optional<bool> dark = DesktopSettings::darkFromScheme(value);
        QCOMPARE(dark ? int(*dark) : -1, expected);
    }

    // "Automatic" follows the desktop as it changes; a chosen theme does not.
    void automaticFollowsTheDesktopLive()
    {
        MemoryPreferences preferences;
        Appearance appearance(&preferences);
        Theme *theme = Theme::instance();
        theme->follow(&appearance);
        QCOMPARE(appearance.mode(), Appearance::System);
        // The portal answers over the bus through the event loop, so the dark value from setup may
        // arrive late and is waited for.
        QTRY_VERIFY(theme->dark());

        portal.change(2);
        QTRY_VERIFY(!theme->dark());
        portal.change(1);
        QTRY_VERIFY(theme->dark());

        waitTask(appearance.set(Appearance::Light));
        QVERIFY(!theme->dark());
        portal.change(2);
        // The theme should not move now, so the wait is on DesktopSettings, which shows that each
        // signal has arrived. Ending on dark matters: a theme still following the desktop would
        // then fail the check below.
        QTRY_VERIFY(!DesktopSettings::instance()->systemDark());
        portal.change(1);
        QTRY_VERIFY(DesktopSettings::instance()->systemDark());
        QVERIFY(!theme->dark());

        waitTask(appearance.set(Appearance::System));
        // No wait is needed, since the desktop's dark preference has already been received.
        QVERIFY(theme->dark());
        // The theme is a shared instance that outlives the local appearance object, so it must let
        // go of it before the test returns.
        theme->follow(nullptr);
    }
};

QTEST_MAIN(TestSessionIntegration)
#include "tst_session_integration.moc"
