/*
 * Answers the app's calls on the push channel by talking to the desktop's notification server and
 * launcher over D-Bus, and reports clicks back to the app. Calls arrive through dispatchTo and
 * handle. The id the server gives a notification is stored in conversationOf or callOf, where
 * onActionInvoked later finds what the click was about. That id is known only after an awaited
 * reply, so callsPending, closedEarly and earlyActions hold what happens to a call in between.
 * This object can be destroyed during an await, so code that uses its members afterwards checks a
 * QPointer first.
 */
#include "native_channel_dbus.h"

#include "desktop_identity.h"
#include "native_channel.h"
#include "task.h"

#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

// The category starts at info level, so the debug message in tellApp appears only when logging
// rules enable it.
Q_LOGGING_CATEGORY(lcDesktop, "tolvan.desktop", QtInfoMsg)

namespace {

// Sends a method call without blocking the event loop and returns its reply message.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage message)
{
    // The watcher lives in the coroutine's frame and so survives the wait. A failed call is
    // returned as an error message rather than thrown, which is why callers check the reply's
    // type.
    QDBusPendingCallWatcher watcher(bus.asyncCall(message));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

// A text for a notification. The bus carries a string only up to its first NUL, so one inside a
// customer's text would silently cut off the rest: it shows as U+FFFD instead.
QString busText(const QVariant &value)
{
    return value.toString().replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
}

// The slots start this and drop the task, so nobody would see an exception from it: failures, such
// as an app without a handler, are logged here instead. The parameters are copies because the slot
// returns before the call ends.
QCoro::Task<void> tellApp(MethodChannel *channel, QString method, QVariant argument)
{
    try {
        co_await channel->invokeApp(method, argument);
    } catch (const std::exception &e) {
        qCDebug(lcDesktop) << method << "not delivered:" << e.what();
    }
}

} // namespace

DesktopNativeSide::DesktopNativeSide(MethodChannel &channel, QDBusConnection bus, QObject *parent)
    : QObject(parent), desktopEntry(desktop::appId()), channel(channel), bus(std::move(bus))
{
    // A call in progress runs on its own copy of the handler, which can outlast this object. The
    // QPointer then turns null, and dispatchTo answers that nobody handles the method.
    QPointer<DesktopNativeSide> target(this);
    channel.setNativeHandler([target](QString method, QVariant argument) -> QCoro::Task<QVariant> {
        return DesktopNativeSide::dispatchTo(target, std::move(method), std::move(argument));
    });
    // The parameter bus has been moved from, so the member must be named through this.
    if (this->bus.isConnected()) {
        // Signals only from whoever owns the notifications name, not from any peer on the bus.
        this->bus.connect(notificationsService, notificationsPath, notificationsService, QStringLiteral("ActionInvoked"),
                          this, SLOT(onActionInvoked(uint, QString)));
        this->bus.connect(notificationsService, notificationsPath, notificationsService,
                          QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    }
}

// The channel is held by reference and used here, so it must outlive this object.
DesktopNativeSide::~DesktopNativeSide() { channel.setNativeHandler({}); }

QCoro::Task<QVariant> DesktopNativeSide::dispatchTo(QPointer<DesktopNativeSide> target, QString method, QVariant argument)
{
    if (!target)
        throw MissingPluginError(QStringLiteral("the desktop side is gone"));
    co_return co_await target->handle(method, argument);
}

// Picks the work by method name. A null result means done or, for "register", that notifications
// cannot be shown; an unknown name throws MissingPluginError.
QCoro::Task<QVariant> DesktopNativeSide::handle(QString method, QVariant argument)
{
    if (method == QLatin1String("register")) {
        const bool reachable = co_await notificationsReachable();
        co_return reachable ? QVariant(QStringLiteral("pending")) : QVariant();
    }
    // Accepted without doing anything, so the app gets a null result instead of
    // MissingPluginError.
    if (method == QLatin1String("registerVoip") || method == QLatin1String("callAnswered"))
        co_return QVariant();
    if (method == QLatin1String("showNotification")) {
        const QVariantMap notification = argument.toMap();
        co_return co_await showNotification(notification);
    }
    if (method == QLatin1String("showCallNotification")) {
        const QVariantMap notification = argument.toMap();
        co_return co_await showCallNotification(notification);
    }
    if (method == QLatin1String("closeCallNotification")) {
        closeCallNotification(argument.toMap().value(QStringLiteral("callId")).toString());
        co_return QVariant();
    }
    if (method == QLatin1String("badge")) {
        // A missing or unreadable count becomes 0, which hides the badge.
        setBadge(argument.toMap().value(QStringLiteral("count")).toLongLong());
        co_return QVariant();
    }
    throw MissingPluginError(method);
}

// Asks the bus first whether the notification service is running, then whether the bus could start
// it on demand. Either is enough.
QCoro::Task<bool> DesktopNativeSide::notificationsReachable()
{
    if (!bus.isConnected())
        co_return false;
    QPointer self(this);
    const QString busName = QStringLiteral("org.freedesktop.DBus");
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    QDBusMessage owner = QDBusMessage::createMethodCall(busName, busPath, busName, QStringLiteral("NameHasOwner"));
    owner << notificationsService;
    const QDBusMessage ownerReply = co_await callAsync(bus, owner);
    // The next request reads the member bus, so the object must still exist. After the second
    // await no member is used, and no check is needed.
    if (!self)
        co_return false;
    if (ownerReply.type() == QDBusMessage::ReplyMessage && ownerReply.arguments().value(0).toBool())
        co_return true;
    const QDBusMessage listing = QDBusMessage::createMethodCall(busName, busPath, busName, QStringLiteral("ListActivatableNames"));
    const QDBusMessage activatable = co_await callAsync(bus, listing);
    co_return activatable.type() == QDBusMessage::ReplyMessage
        && activatable.arguments().value(0).toStringList().contains(notificationsService);
}

QCoro::Task<QVariant> DesktopNativeSide::showNotification(QVariantMap argument)
{
    if (!bus.isConnected())
        throw ChannelError(QStringLiteral("unavailable"), QStringLiteral("no session bus"));
    // A muted message is answered like a shown one, so the app sees no error. The bus is checked
    // earlier, so a missing bus is reported even while muted.
    if (isMuted())
        co_return QVariant();
    QPointer self(this);
    const QString title = busText(argument.value(QStringLiteral("title")));
    // The server may read markup in the body: a customer's "<b>" stays text.
    const QString body = busText(argument.value(QStringLiteral("body"))).toHtmlEscaped();
    const QVariant conversation = argument.value(QStringLiteral("conversationId"));
    QDBusMessage notify = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService,
                                                         QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry}};
    // The 0 asks for a new notification instead of replacing one, and -1 leaves the display time
    // to the server. Actions are pairs of key and label; onActionInvoked looks for the key
    // "default".
    notify << QStringLiteral("TolVan") << uint(0) << QString() << title << body
           << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
    const QDBusMessage reply = co_await callAsync(bus, notify);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw ChannelError(QStringLiteral("unavailable"), reply.errorMessage());
    const uint id = reply.arguments().value(0).toUInt();
    // Without a conversation id nothing is stored, and a click on the notification is ignored.
    if (self && conversation.isValid() && !conversation.isNull())
        conversationOf.insert(id, conversation.toString());
    co_return QVariant();
}

// Shows a ringing call and ties the server's id to callId. Suppose the action "answer" for id 7
// arrives before the reply: onActionInvoked keeps it in earlyActions, the reply then names id 7,
// callOf gets 7 with this callId, and the action is replayed.
QCoro::Task<QVariant> DesktopNativeSide::showCallNotification(QVariantMap argument)
{
    if (!bus.isConnected())
        throw ChannelError(QStringLiteral("unavailable"), QStringLiteral("no session bus"));
    QPointer self(this);
    const QString callId = argument.value(QStringLiteral("callId")).toString();
    const QString title = busText(argument.value(QStringLiteral("title")));
    const QString body = busText(argument.value(QStringLiteral("body"))).toHtmlEscaped();
    QDBusMessage notify = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService,
                                                         QStringLiteral("Notify"));
    // Critical urgency keeps the notification up until the call stops ringing.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                            {QStringLiteral("category"), QStringLiteral("call.incoming")}};
    // A display time of 0 means the notification does not expire by itself; closeCallNotification
    // or an action closes it.
    notify << QStringLiteral("TolVan") << uint(0) << QString() << title << body
           << QStringList{QStringLiteral("answer"), QStringLiteral("Answer"), QStringLiteral("decline"), QStringLiteral("Decline")}
           << hints << int(0);
    // Must come before the await: the slots and closeCallNotification use this entry to recognise
    // a call whose id is not known yet.
    callsPending.insert(callId);
    const QDBusMessage reply = co_await callAsync(bus, notify);
    if (!self)
        co_return QVariant();
    // Both entries are cleared before the reply is checked, so a failed call does not stay
    // pending.
    callsPending.remove(callId);
    const bool stopped = closedEarly.remove(callId);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw ChannelError(QStringLiteral("unavailable"), reply.errorMessage());
    const uint id = reply.arguments().value(0).toUInt();
    const std::optional<QString> early = earlyActions.contains(id) ? std::optional(earlyActions.take(id)) : std::nullopt;
    // The call may have stopped ringing while the server was answering.
    if (stopped) {
        closeNotification(id);
    } else {
        // The id must be in callOf before the replay, because onActionInvoked looks it up there.
        callOf.insert(id, callId);
        if (early)
            onActionInvoked(id, *early);
    }
    co_return QVariant();
}

// Searches by value, since callOf is keyed by notification id. A call still waiting for its id is
// marked in closedEarly, and showCallNotification closes it when the reply arrives. A call that is
// neither shown nor pending is ignored.
void DesktopNativeSide::closeCallNotification(const QString &callId)
{
    bool found = false;
    for (auto it = callOf.begin(); it != callOf.end();) {
        if (it.value() == callId) {
            closeNotification(it.key());
            it = callOf.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (!found && callsPending.contains(callId))
        closedEarly.insert(callId);
}

// Sends the request without waiting for an answer, and does nothing when the bus is gone.
void DesktopNativeSide::closeNotification(uint id)
{
    if (!bus.isConnected())
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService,
                                                        QStringLiteral("CloseNotification"));
    close << id;
    bus.send(close);
}

void DesktopNativeSide::setBadge(qint64 count)
{
    if (!bus.isConnected())
        throw ChannelError(QStringLiteral("unavailable"), QStringLiteral("no session bus"));
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/app/tolvan/inbox/launcher"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    // A count of 3 is shown; 0 or less sends count-visible as false. This goes out as a signal, so
    // no reply tells whether a launcher took it.
    const QVariantMap properties{{QStringLiteral("count"), count}, {QStringLiteral("count-visible"), count > 0}};
    update << QStringLiteral("application://%1.desktop").arg(desktopEntry) << properties;
    bus.send(update);
}

// Tries the id as a shown call, then as a call still waiting for its id, then as a message. The
// order matters: while a call is pending, "answer" or "decline" on an id not in callOf is kept for
// showCallNotification.
void DesktopNativeSide::onActionInvoked(uint id, const QString &actionKey)
{
    if (const auto call = callOf.constFind(id); call != callOf.cend()) {
        if (actionKey != QLatin1String("answer") && actionKey != QLatin1String("decline"))
            return;
        // Removed before the app is told, so a second action on the same notification is not
        // reported as another answer to this call.
        callOf.erase(call);
        // Some servers keep a critical notification after its action: it has done its work.
        closeNotification(id);
        tellApp(&channel, QStringLiteral("callAction"), actionKey);
        return;
    }
    // The server may send the action before its answer to the call's notification is read here.
    if (!callsPending.isEmpty() && (actionKey == QLatin1String("answer") || actionKey == QLatin1String("decline"))) {
        earlyActions.insert(id, actionKey);
        return;
    }
    const auto it = conversationOf.constFind(id);
    if (it == conversationOf.cend() || actionKey != QLatin1String("default"))
        return;
    // Copied first, because erasing the entry destroys the string the iterator points to.
    const QString conversation = *it;
    conversationOf.erase(it);
    tellApp(&channel, QStringLiteral("openConversation"), conversation);
}

// Forgets the id wherever it is stored, whatever the reason for closing, so entries do not pile
// up. Removing an id that is not there does nothing, as after an action that already erased it.
void DesktopNativeSide::onNotificationClosed(uint id, uint)
{
    conversationOf.remove(id);
    callOf.remove(id);
    earlyActions.remove(id);
}
