#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QVariant>

class MethodChannel;

// The push channel's native side on a Linux desktop, over the session bus: freedesktop
// notifications whose click opens the conversation, and the launcher badge. A desktop has no
// push service, so "register" answers "pending" (never a token) when notifications can be shown.
class DesktopNativeSide : public QObject
{
    Q_OBJECT
public:
    // Attaches itself as the channel's native side until it is destroyed.
    DesktopNativeSide(MethodChannel &channel, QDBusConnection bus, QObject *parent = nullptr);
    ~DesktopNativeSide() override;

    QCoro::Task<QVariant> handle(QString method, QVariant argument);

    // The desktop file the badge and the notifications belong to.
    QString desktopEntry = QStringLiteral("tolvan");

    static inline const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    static QCoro::Task<QVariant> dispatchTo(QPointer<DesktopNativeSide> target, QString method, QVariant argument);
    QCoro::Task<bool> notificationsReachable();
    QCoro::Task<QVariant> showNotification(QVariantMap argument);
    void setBadge(qint64 count);

    MethodChannel &channel;
    QDBusConnection bus;
    // Shown notifications and the conversation each one opens.
    QHash<uint, QString> conversationOf;
};
