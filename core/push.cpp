/*
 * Ties one session to the native push bridge in both directions. start() installs the message
 * handler and asks for the tokens; native messages then pass through dispatchTo() to _handle(),
 * which registers tokens with the service, hands calls to the call service or emits
 * openConversation(). The two tokens are kept as members so that stop() can unregister them after
 * taking the handler off. The object, the API client and the call service may disappear during a
 * wait, hence the QPointers.
 */
#include "push.h"

#include "api_client.h"
#include "call_service.h"
#include "native_channel.h"
#include "task.h"

#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcPush, "tolvan.push", QtInfoMsg)

namespace {

// Absent, invalid and null values all become none, so callers need a single test; an empty text is
// still returned as a text.
std::optional<QString> textIn(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || !it->isValid() || it->isNull())
        return std::nullopt;
    return it->toString();
}

} // namespace

Push::Push(ApiClient *api, CallService *calls, MethodChannel &channel, QObject *parent)
    : QObject(parent), api(api), calls(calls), channel(channel)
{
}

Push::Push(ApiClient *api, CallService *calls, QObject *parent) : Push(api, calls, MethodChannel::push(), parent) {}

// The handler has to go even when stop() was not called, since the channel is held by reference
// and is not owned here.
Push::~Push() { removeHandler(); }

void Push::removeHandler()
{
    channel.removeMethodCallHandler(this);
}

QCoro::Task<void> Push::start()
{
    // One guard serves this coroutine after its waits; the other is copied into the handler, which
    // may be called once the session is gone.
    QPointer self(this);
    QPointer<Push> target(this);
    // Native messages may arrive from here on, also while "register" is still waiting.
    channel.setMethodCallHandler([target](QString method, QVariant argument) -> QCoro::Task<QVariant> {
        // The lambda only forwards and is no coroutine itself: its captures would not be kept by a
        // coroutine frame if the handler were removed during a wait. dispatchTo() receives the
        // pointer as a parameter, which its frame does keep.
        return Push::dispatchTo(target, std::move(method), std::move(argument));
    }, this);

    bool missing = false;
    QString reason;
    try {
        const QVariant answer = co_await channel.invokeMethod(QStringLiteral("register"));
        if (!self)
            co_return;
        // An answer that is not text counts as no token. After "pending" the token can still come
        // later, as an "apnsToken" message to _handle().
        const QString token = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
        if (!token.isEmpty() && token != QLatin1String("pending")) {
            // Stored before the request is awaited, so that stop() knows the token even while its
            // registration is under way.
            alertToken = token;
            co_await _register(token, QStringLiteral("ALERT"));
            if (!self)
                co_return;
        }
        // Asked for even without an alert token. The answer is not read; the VoIP token is taken
        // from the "voipToken" message.
        co_await channel.invokeMethod(QStringLiteral("registerVoip"));
    } catch (const MissingPluginError &e) {
        missing = true;
        reason = QString::fromUtf8(e.what());
    } catch (const ChannelError &) {
        // The native side said no; push simply stays off.
        co_return;
    }
    if (missing)
        qCInfo(lcPush).noquote() << QStringLiteral("[Push] No native push bridge — nothing registered (%1)").arg(reason);
}

QCoro::Task<QVariant> Push::dispatchTo(QPointer<Push> target, QString method, QVariant argument)
{
    // A message for a session that no longer exists gets an empty answer instead of an error.
    if (!target)
        co_return QVariant();
    co_return co_await target->_handle(method, argument);
}

QCoro::Task<QVariant> Push::_handle(QString method, QVariant argument)
{
    if (method == QLatin1String("apnsToken")) {
        alertToken = argument.toString();
        co_await _register(alertToken, QStringLiteral("ALERT"));
    } else if (method == QLatin1String("voipToken")) {
        voipToken = argument.toString();
        co_await _register(voipToken, QStringLiteral("VOIP"));
    } else if (method == QLatin1String("incomingCall")) {
        const QVariantMap call = argument.toMap();
        const std::optional<QString> callId = textIn(call, QStringLiteral("callId"));
        const std::optional<QString> offer = textIn(call, QStringLiteral("offer"));
        // A call needs an id and a non-empty offer, or it is ignored. The rest is optional: with
        // only those two, the name becomes "Unknown" and the number stays none.
        if (callId && offer && !offer->isEmpty() && calls) {
            calls->incoming(*callId, textIn(call, QStringLiteral("customerName")).value_or(QStringLiteral("Unknown")),
                            textIn(call, QStringLiteral("from")), *offer);
        }
    } else if (method == QLatin1String("callAction")) {
        // Named first: g++ 12 mishandles a temporary passed by value into an awaited coroutine.
        const QString action = argument.isNull() ? QString() : argument.toString();
        co_await _callAction(action);
    } else if (method == QLatin1String("openConversation")) {
        if (!argument.isNull())
            emit openConversation(argument.toString());
    }
    co_return QVariant();
}

QCoro::Task<void> Push::_register(std::optional<QString> token, QString kind)
{
    if (!token || token->isEmpty() || !api)
        co_return;
    QString failure;
    // Failures end as a log line, so start() goes on to "registerVoip" when the alert token could
    // not be registered.
    try {
        co_await api->registerDevice(kind, *token);
        // At most eight characters of the token are logged, enough to tell tokens apart without
        // writing out a long one.
        qCInfo(lcPush).noquote() << QStringLiteral("[Push] Registered %1 token (%2…)").arg(kind, token->left(8));
        co_return;
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    qCInfo(lcPush).noquote() << QStringLiteral("[Push] Failed to register %1 token: %2").arg(kind, failure);
}

QCoro::Task<void> Push::_callAction(QString action)
{
    QPointer self(this);
    if (!calls)
        co_return;
    if (action == QLatin1String("answer")) {
        const bool active = co_await calls->answer();
        // The system call screen hears "connected" only when the call really is.
        if (!self || !active)
            co_return;
        try {
            co_await channel.invokeMethod(QStringLiteral("callAnswered"));
        } catch (const std::exception &e) {
            qCDebug(lcPush) << "callAnswered not delivered:" << e.what();
        }
    } else if (action == QLatin1String("end") || action == QLatin1String("reset")) {
        co_await calls->hangUp();
    } else if (action == QLatin1String("decline")) {
        // The desktop's call notification refuses a ringing call as the call screen does.
        co_await calls->decline();
    } else if (action == QLatin1String("mute")) {
        // toggleMute() flips the state, so it is read first: a second "mute" in a row must not
        // turn the microphone back on.
        if (!calls->isMuted())
            co_await calls->toggleMute();
    } else if (action == QLatin1String("unmute")) {
        if (calls->isMuted())
            co_await calls->toggleMute();
    }
}

QCoro::Task<void> Push::stop()
{
    QPointer self(this);
    // After sign-out no native message may reach the session's call service.
    removeHandler();
    // Copied before the first wait, so the loop works on the tokens held at sign-out even if a
    // member changes meanwhile.
    const std::optional<QString> tokens[] = {alertToken, voipToken};
    for (const std::optional<QString> &token : tokens) {
        if (!token || !api)
            continue;
        // Caught for each token separately, so that a failure with the alert token does not keep
        // the VoIP token registered.
        try {
            co_await api->unregisterDevice(*token);
        } catch (const std::exception &e) {
            qCDebug(lcPush) << "unregister failed:" << e.what();
        }
        if (!self)
            co_return;
    }
    // Both are forgotten even when unregistering failed; a later stop() will not try them again.
    alertToken.reset();
    voipToken.reset();
}
