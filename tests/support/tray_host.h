#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>

// A stand-in for the desktop's tray: the watcher that items offer themselves to, with a host
// registered (or not). Tests read the offered items' properties over the bus, as a tray does.
class TrayWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList items;
    bool host = true;

    QStringList registeredItems() const { return items; }
    bool hostRegistered() const { return host; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        // An item may give its path instead of a name; the caller's own name goes with it.
        const QString entry = service.startsWith(QLatin1Char('/')) ? message().service() + service : service;
        if (!items.contains(entry))
            items << entry;
        emit StatusNotifierItemRegistered(entry);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();
};

struct TrayHostOnBus
{
    explicit TrayHostOnBus(QDBusConnection connection, bool withHost = true) : bus(std::move(connection))
    {
        watcher.host = withHost;
        registered = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                            | QDBusConnection::ExportAllProperties)
                     && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~TrayHostOnBus()
    {
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }
    // The tray comes or goes while the watcher stays.
    void setHost(bool present)
    {
        watcher.host = present;
        emit(present ? watcher.StatusNotifierHostRegistered() : watcher.StatusNotifierHostUnregistered());
    }
    // Reads one property of an item as a tray does.
    QVariant itemProperty(const QString &service, const QString &name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 3000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QDBusConnection bus;
    TrayWatcher watcher;
    bool registered = false;
};
