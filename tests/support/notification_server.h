#pragma once

#include "native_channel_dbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// A session bus of the test's own (the machine has none), started with dbus-daemon.
class PrivateBus
{
public:
    // False when dbus-daemon does not start or print its address.
    bool start()
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000))
            return false;
        for (int i = 0; i < 50 && !daemon.canReadLine(); ++i)
            daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        for (const QString &name : std::as_const(names))
            QDBusConnection::disconnectFromBus(name);
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
    QDBusConnection connect(const QString &name)
    {
        if (!names.contains(name))
            names << name;
        return QDBusConnection::connectToBus(address, name);
    }

    QProcess daemon;
    QString address;
    QStringList names;
};

// A stand-in for the desktop's notification server: records what it is asked to show and close.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
        uint id;
    };
    QList<Shown> shown;
    QList<uint> closed;
    // Runs while a notification is being shown, before the server answers with its id.
    std::function<void(uint id)> whileShowing;

public slots:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        const uint id = uint(shown.size()) + 41;
        shown.append({appName, summary, body, actions, hints, id});
        if (whileShowing)
            whileShowing(id);
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }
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
    // The user picks an action of a shown notification.
    bool invoke(uint id, const QString &actionKey)
    {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopNativeSide::notificationsPath,
                                                         DesktopNativeSide::notificationsService, QStringLiteral("ActionInvoked"));
        signal << id << actionKey;
        return bus.send(signal);
    }

    QDBusConnection bus;
    NotificationServer server;
    bool registered = false;
};
