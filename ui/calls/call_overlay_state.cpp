/*
 * Translates the call service's state into texts and flags for the overlay, and passes button
 * presses back to it. The service's changed signal is forwarded as the overlay's own, and a timer
 * adds one per second during an active call so that the clock is read again. Without a service the
 * state is idle, so an action that has checked for another state can use the service pointer
 * without a null test.
 */
#include "calls/call_overlay_state.h"

#include "calls/call_watch.h"

CallOverlayState::CallOverlayState(QObject *parent) : QObject(parent)
{
    // The clock is redrawn once a second for as long as the overlay lives.
    tick.setInterval(tickMs);
    connect(&tick, &QTimer::timeout, this, [this] {
        // Other stages show no running time, so their ticks are dropped and bindings are not
        // evaluated for nothing.
        if (state() == CallService::CallState::Active)
            emit changed();
    });
    tick.start();
}

void CallOverlayState::setCalls(CallService *service)
{
    // The slot given here is the changed() signal itself, so the service's changes and its
    // destruction both reach the bindings directly.
    if (watchCalls(this, calls, service, &CallOverlayState::changed))
        emit changed();
}

bool CallOverlayState::isShown() const { return state() != CallService::CallState::Idle; }

QString CallOverlayState::stage() const
{
    switch (state()) {
    case CallService::CallState::Ringing: return QStringLiteral("ringing");
    case CallService::CallState::Connecting: return QStringLiteral("connecting");
    case CallService::CallState::Active: return QStringLiteral("active");
    case CallService::CallState::Ending: return QStringLiteral("ending");
    case CallService::CallState::Idle: break;
    }
    return QStringLiteral("idle");
}

QString CallOverlayState::name() const
{
    const QString held = calls ? calls->customerNameText() : QString();
    return held.isEmpty() ? QStringLiteral("Unknown") : held;
}

QString CallOverlayState::from() const { return calls ? calls->fromText() : QString(); }

QString CallOverlayState::statusText() const
{
    switch (state()) {
    case CallService::CallState::Ringing: return QStringLiteral("WhatsApp call");
    case CallService::CallState::Connecting: return QStringLiteral("Connecting");
    // Active implies a service is held, because state() answers idle without one.
    case CallService::CallState::Active: return clock(calls->elapsed());
    case CallService::CallState::Ending: return QStringLiteral("Ending");
    case CallService::CallState::Idle: break;
    }
    return QString();
}

bool CallOverlayState::isEndable() const
{
    const auto s = state();
    return s == CallService::CallState::Connecting || s == CallService::CallState::Active;
}

// Part seconds are cut off and a negative duration counts as zero. For 4503000 ms the total is
// 4503 seconds: 4503 / 60 gives 75 and the remainder is 3, so the text is "75:03". Minutes are not
// split into hours.
QString CallOverlayState::clock(std::chrono::milliseconds elapsed)
{
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The state is checked at the press, since the call may have stopped ringing after the button was
// drawn.
void CallOverlayState::answer()
{
    if (state() == CallService::CallState::Ringing)
        calls->answerTapped();
}

void CallOverlayState::decline()
{
    if (state() == CallService::CallState::Ringing)
        calls->declineTapped();
}

void CallOverlayState::end()
{
    switch (state()) {
    case CallService::CallState::Connecting:
        // Not answered yet as far as the service knows: refuse it.
        calls->declineTapped();
        break;
    case CallService::CallState::Active:
        calls->hangUpTapped();
        break;
    default:
        // Ending is already under way; a second request would end the same call twice.
        break;
    }
}

void CallOverlayState::toggleMute()
{
    if (state() == CallService::CallState::Active)
        calls->muteTapped();
}

void CallOverlayState::toggleSpeaker()
{
    if (state() == CallService::CallState::Active)
        calls->speakerTapped();
}
