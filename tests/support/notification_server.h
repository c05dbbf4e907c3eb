#pragma once

#include "native_channel_dbus.h"
#include "private_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <functional>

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
