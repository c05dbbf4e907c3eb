#pragma once

#include "clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QVariant>

class MethodChannel;

// The push channel's native side on a Linux desktop, over the session bus: freedesktop
// notifications whose click opens the conversation, and the launcher badge. A desktop has no
// push service, so "register" answers "pending" (never a token) when notifications can be shown.
// A ringing call gets its own notification ("showCallNotification" with "callId", "title" and
// "body"; "closeCallNotification" with "callId") whose "Answer" and "Decline" reach the app as
// "callAction".
class DesktopNativeSide : public QObject
{
    Q_OBJECT
public:
    // Attaches itself as the channel's native side until it is destroyed.
    DesktopNativeSide(MethodChannel &channel, QDBusConnection bus, QObject *parent = nullptr);
    ~DesktopNativeSide() override;

    QCoro::Task<QVariant> handle(QString method, QVariant argument);

    // The desktop file the badge and the notifications belong to.
    QString desktopEntry;
    // The time the mute is judged by.
    Clock *clock = Clock::system();

    // Message notifications stay quiet until `until` (an invalid time ends the mute); a ringing
    // call still shows, since it cannot wait an hour.
    void muteUntil(QDateTime until) { mutedUntil = std::move(until); }
    bool isMuted() const { return mutedUntil.isValid() && clock->now() < mutedUntil; }

    static inline const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    static QCoro::Task<QVariant> dispatchTo(QPointer<DesktopNativeSide> target, QString method, QVariant argument);
    QCoro::Task<bool> notificationsReachable();
    QCoro::Task<QVariant> showNotification(QVariantMap argument);
    QCoro::Task<QVariant> showCallNotification(QVariantMap argument);
    void closeCallNotification(const QString &callId);
    void closeNotification(uint id);
    void setBadge(qint64 count);

    MethodChannel &channel;
    QDBusConnection bus;
    QDateTime mutedUntil;
    // Shown notifications and the conversation each one opens.
    QHash<uint, QString> conversationOf;
    // Shown call notifications and the call each one belongs to.
    QHash<uint, QString> callOf;
    // Calls whose notification the server has not given an id yet, and those of them that
    // stopped ringing meanwhile.
    QSet<QString> callsPending;
    QSet<QString> closedEarly;
    // A call action that came before the server's answer told whose notification it was.
    QHash<uint, QString> earlyActions;
};
