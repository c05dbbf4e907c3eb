/*
 * Turns the state of a call service into a desktop alert. Every change of the service runs
 * follow(), which compares the ringing call with the one already alerted and starts or ends the
 * alert. The id kept in alertedCall drives this: it is set while an alert runs, names the
 * notification to close, and is empty otherwise. Notifications are sent without waiting, and a
 * failed one is only logged.
 */
#include "calls/call_alert.h"

#include "app_bridge.h"
#include "calls/call_watch.h"
#include "json.h"
#include "native_channel.h"
#include "task.h"

#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcCallAlert, "tolvan.callalert", QtInfoMsg)

namespace {

MethodChannel &rootChannel()
{
    InboxApp *root = AppBridge::currentRoot();
    return root ? root->pushChannel() : MethodChannel::push();
}

// The channel, method and argument are parameters held in the coroutine's own frame, so a send can
// finish after the alert object is gone. The channel itself has to outlive the send.
QCoro::Task<void> sendQuietly(MethodChannel *channel, QString method, QVariantMap argument)
{
    try {
        co_await channel->invokeMethod(method, argument);
    } catch (const std::exception &e) {
        // A desktop without a notification server still rings on screen.
        qCDebug(lcCallAlert) << method << "not delivered:" << e.what();
    }
}

} // namespace

CallAlert::CallAlert(QObject *parent) : CallAlert(rootChannel(), webrtc::GstAudioSettings::fromEnvironment(), parent) {}

CallAlert::CallAlert(MethodChannel &channel, webrtc::GstAudioSettings audio, QObject *parent)
    : QObject(parent), channel(channel), tone(std::move(audio))
{
}

CallAlert::~CallAlert()
{
    // Signed out or closed while ringing: nothing may keep ringing.
    blockSignals(true);
    // Signals are blocked first because finish() emits changed(), and listeners should not read an
    // object that is being destroyed.
    finish();
}

void CallAlert::setCalls(CallService *service)
{
    if (!watchCalls(this, calls, service, &CallAlert::follow))
        return;
    // The new service may already be ringing, or may be null; following at once starts or ends the
    // alert without waiting for its next change.
    follow();
    emit changed();
}

void CallAlert::setWindow(QWindow *w)
{
    if (window == w)
        return;
    window = w;
    emit changed();
}

void CallAlert::follow()
{
    const bool ringing = calls && calls->getState() == CallService::CallState::Ringing;
    if (ringing && alertedCall != calls->callIdText()) {
        // A different call can start ringing with no quiet state in between, so the old
        // notification is closed under its own id before the new one is shown.
        finish();
        begin();
    } else if (!ringing) {
        finish();
    }
}

void CallAlert::begin()
{
    // A call without an id gets a placeholder, since an empty alertedCall means no alert and
    // finish() would then leave the notification open.
    alertedCall = calls->callIdText();
    if (alertedCall.isEmpty())
        alertedCall = QStringLiteral("call");
    if (window) {
        if (window->windowStates() & Qt::WindowMinimized)
            window->showNormal();
        window->raise();
        window->requestActivate();
        // Urgent until the window is active again, where the window manager refuses to raise it.
        window->alert(0);
    }
    tone.play();
    // The native side turns a lone surrogate into "?"; clean it here as every shown text is.
    const QString caller = json::_cleanUtf16(calls->customerNameText());
    const QString name = caller.isEmpty() ? QStringLiteral("Unknown") : caller;
    const QString from = json::_cleanUtf16(calls->fromText());
    const QString body = from.isEmpty() ? QStringLiteral("WhatsApp call") : QStringLiteral("WhatsApp call · ") + from;
    fireAndForget(sendQuietly(&channel, QStringLiteral("showCallNotification"),
                              QVariantMap{{QStringLiteral("callId"), alertedCall},
                                          {QStringLiteral("title"), name},
                                          {QStringLiteral("body"), body}}),
                  "call notification");
    emit changed();
}

void CallAlert::finish()
{
    tone.stop();
    if (alertedCall.isEmpty())
        return;
    // Takes the id and clears the member in one step, so listeners of changed() already see
    // alerting as false.
    const QString call = std::exchange(alertedCall, QString());
    fireAndForget(sendQuietly(&channel, QStringLiteral("closeCallNotification"), QVariantMap{{QStringLiteral("callId"), call}}),
                  "call notification close");
    emit changed();
}
