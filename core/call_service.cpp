/*
 * Takes one call at a time from ringing to its end, driven by incoming events, taps, timers and
 * the peer connection's state. answer() is the long path: local media, peer connection, remote
 * offer, local answer, candidate gathering, then the answer sent through the ApiClient. Other code
 * can run at a co_await, so a sequence keeps a QPointer to the service and the serial it began
 * with, and checks them before going on. _reset() raises serial, which makes late results of an
 * old call count for nothing. localStream and peer hold the call's media until _teardown() moves
 * them out.
 */
#include "call_service.h"

#include "api_client.h"
#include "task.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCalls, "tolvan.calls", QtInfoMsg)

using webrtc::ConnectionState;
using webrtc::IceGatheringState;

namespace {

// A one-time completion signal that the gathering wait can wait on. The signal is queued, so the
// waiting sequence never resumes inside the emission of whoever completed it.
class Completion : public QObject
{
    Q_OBJECT
public:
    // Gathering finished, connection closed and time limit reached can each call this. The first
    // one wins, and `done` keeps the signal from being sent twice.
    void complete()
    {
        if (done)
            return;
        done = true;
        QMetaObject::invokeMethod(this, &Completion::completed, Qt::QueuedConnection);
    }
    bool done = false;

signals:
    void completed();
};

} // namespace

CallService::CallService(ApiClient *api, webrtc::MediaStack *media, webrtc::Configuration configuration, Clock *clock,
                         QObject *parent)
    : QObject(parent), api(api), media(media), configuration(std::move(configuration)), clock(clock)
{
}

CallService::~CallService()
{
    disposed = true;
    ringTimer.reset();
    // Closing the connection may report a new state, which must not call into this object while it
    // is being destroyed.
    if (peer)
        disconnect(peer.get(), nullptr, this, nullptr);
    // Whatever is still held is given back without waiting.
    if (localStream || peer)
        fireAndForget(release(std::exchange(localStream, {}), std::exchange(peer, {})), "call teardown");
}

void CallService::notify()
{
    if (!disposed)
        emit changed();
}

bool CallService::stillAnswering(quint64 answering) const
{
    // The state is needed besides the serial: decline() and hangUp() set Ending at once, but
    // serial moves on only in _reset(), after their waits.
    return !disposed && serial == answering && state == CallState::Connecting;
}

void CallService::incoming(QString id, QString name, std::optional<QString> caller, QString offerText)
{
    if (disposed || state != CallState::Idle)
        return;
    ++serial;
    callId = id;
    customerName = name;
    from = caller;
    offer = offerText;
    state = CallState::Ringing;
    notify();
    _probeStun();
    // Copied into the timer's callback, so a callback belonging to this call cannot reset a later
    // one that is ringing.
    const quint64 ringing = serial;
    ringTimer = clock->singleShot(ringLimit, [this, ringing] {
        // The caller gave up; the service ends the call on its side.
        if (serial == ringing && state == CallState::Ringing)
            _reset();
    });
}

QCoro::Task<bool> CallService::answer()
{
    // A second tap finds Connecting here and returns false, so one call gets one answering
    // sequence.
    if (!callId || !offer || state != CallState::Ringing)
        co_return false;
    ringTimer.reset();
    state = CallState::Connecting;
    notify();

    // The service may be deleted during a wait. `self` then turns null and must be tested before a
    // member is touched.
    QPointer self(this);
    const quint64 answering = serial;
    // Id and offer are copied because _reset() can clear the members while this sequence waits.
    const QString id = *callId;
    const QString offerText = *offer;
    std::shared_ptr<webrtc::MediaStream> stream;
    std::shared_ptr<webrtc::PeerConnection> connection;
    bool failed = false;
    bool abandoned = false;
    try {
        const webrtc::MediaConstraints constraints;
        stream = co_await media->getUserMedia(constraints);
        if (!self || !stillAnswering(answering)) {
            abandoned = true;
        } else {
            // Stream and connection go into the members as soon as they exist, so an ending that
            // comes during a later wait finds them and can release them.
            localStream = stream;
            webrtc::Configuration used = configuration;
            used.iceServers = stunServers();
            connection = media->createPeerConnection(used);
            peer = connection;
            for (webrtc::MediaTrack *track : stream->tracks())
                connection->addTrack(track, stream.get());
            connect(connection.get(), &webrtc::PeerConnection::connectionStateChanged, this,
                    [this, answering](ConnectionState s) { onConnectionState(answering, s); });
            const webrtc::SessionDescription remote{offerText, QStringLiteral("offer")};
            co_await connection->setRemoteDescription(remote);
            abandoned = !self || !stillAnswering(answering);
        }
        webrtc::SessionDescription local;
        if (!abandoned) {
            local = co_await connection->createAnswer(true);
            abandoned = !self || !stillAnswering(answering);
        }
        if (!abandoned) {
            co_await connection->setLocalDescription(local);
            abandoned = !self || !stillAnswering(answering);
        }
        if (!abandoned) {
            // The answer is sent once, so its text has to wait here for the candidates gathered
            // locally.
            local = co_await _gathered(connection, local);
            abandoned = !self || !stillAnswering(answering);
        }
        if (!abandoned) {
            co_await api->answerCall(id, local.sdp);
            abandoned = !self || !stillAnswering(answering);
        }
        if (!abandoned) {
            // Reached only after the service took the answer, so elapsed() does not count the time
            // spent connecting.
            state = CallState::Active;
            startedAt = clock->now();
            co_await media->setSpeakerphoneOn(speakerOn);
            if (!self)
                co_return false;
            notify();
            // The call may have ended during the speaker switch or in a handler of changed(), so
            // the result is checked again.
            co_return state == CallState::Active && serial == answering;
        }
    } catch (const std::exception &e) {
        qCInfo(lcCalls) << "answering failed:" << e.what();
        failed = true;
    }
    // C++ forbids co_await inside a catch block, so the handler only sets a flag and the cleanup
    // happens here. Active is included because the speaker switch can throw after the state has
    // changed. In Ending, another sequence is already finishing the call.
    if (failed && self && serial == answering && !disposed
        && (state == CallState::Connecting || state == CallState::Active)) {
        co_await _teardown();
        if (self && serial == answering)
            _reset();
        co_return false;
    }
    // The call ended while this sequence waited: give back what it made, if nobody did yet.
    if (self) {
        // Cleared only while the members still hold this sequence's own objects, since a newer
        // call may have put its own there.
        if (localStream == stream)
            localStream.reset();
        if (peer == connection)
            peer.reset();
    }
    co_await release(std::move(stream), std::move(connection));
    co_return false;
}

QCoro::Task<webrtc::SessionDescription> CallService::_gathered(std::shared_ptr<webrtc::PeerConnection> connection,
                                                               webrtc::SessionDescription answer)
{
    // The coroutine resumes from completed() and may finish while that signal is still being
    // emitted. deleteLater() puts the deletion off until control is back in the event loop.
    std::unique_ptr<Completion, void (*)(Completion *)> completion(new Completion, [](Completion *c) { c->deleteLater(); });
    Completion *signal = completion.get();
    connect(connection.get(), &webrtc::PeerConnection::iceGatheringStateChanged, signal, [signal](IceGatheringState s) {
        if (s == IceGatheringState::Complete)
            signal->complete();
    });
    // A closed connection gathers no more.
    connect(connection.get(), &webrtc::PeerConnection::connectionStateChanged, signal, [signal](ConnectionState s) {
        if (s == ConnectionState::Closed)
            signal->complete();
    });
    // A timeout is not an error: the answer goes with the candidates found so far.
    const auto limit = clock->singleShot(gatheringLimit, [signal] { signal->complete(); });
    // Tested after the handlers are connected, so a completion cannot slip in between unseen. If
    // gathering was complete already, no further signal may come, and waiting would last until the
    // time limit.
    if (connection->iceGatheringState() != IceGatheringState::Complete)
        co_await qCoro(signal, &Completion::completed);
    // The connection's own description is preferred because it includes the candidates found;
    // `answer` was made before gathering.
    co_return connection->localDescription().value_or(answer);
}

QCoro::Task<void> CallService::decline()
{
    if (!callId)
        co_return;
    QPointer self(this);
    const QString id = *callId;
    const quint64 declining = serial;
    ringTimer.reset();
    // Ending makes stillAnswering() false, so an answer() still waiting gives up at its next
    // check.
    state = CallState::Ending;
    notify();
    // A call declined while connecting has media to give back.
    co_await _teardown();
    if (!self)
        co_return;
    try {
        co_await api->rejectCall(id);
    } catch (const std::exception &e) {
        qCInfo(lcCalls) << "reject not delivered:" << e.what();
    }
    // Another ending may have finished this call meanwhile, and a new one may be ringing.
    if (self && serial == declining)
        _reset();
}

QCoro::Task<void> CallService::hangUp()
{
    QPointer self(this);
    // Copied because another ending may clear callId during the teardown. Without an id the media
    // is still released, but nothing is sent.
    const std::optional<QString> id = callId;
    const quint64 ending = serial;
    ringTimer.reset();
    state = CallState::Ending;
    notify();
    co_await _teardown();
    if (!self)
        co_return;
    if (id) {
        try {
            co_await api->terminateCall(*id);
        } catch (const std::exception &e) {
            qCInfo(lcCalls) << "terminate not delivered:" << e.what();
        }
    }
    // Another ending may have finished this call meanwhile, and a new one may be ringing.
    if (self && serial == ending)
        _reset();
}

void CallService::endedElsewhere(QString id)
{
    if (disposed || !callId || *callId != id)
        return;
    // A ringing call holds no media yet, so it is reset on the spot without a request. In later
    // states hangUp() releases the media first.
    if (state == CallState::Ringing) {
        ringTimer.reset();
        _reset();
        return;
    }
    fireAndForget(hangUp(), "call hang-up");
}

QCoro::Task<void> CallService::toggleMute()
{
    muted = !muted;
    if (localStream) {
        for (webrtc::MediaTrack *track : localStream->tracks())
            track->setEnabled(!muted);
    }
    notify();
    co_return;
}

QCoro::Task<void> CallService::toggleSpeaker()
{
    QPointer self(this);
    speakerOn = !speakerOn;
    co_await media->setSpeakerphoneOn(speakerOn);
    if (self)
        notify();
}

std::chrono::milliseconds CallService::elapsed() const
{
    if (!startedAt)
        return std::chrono::milliseconds::zero();
    return std::chrono::milliseconds(startedAt->msecsTo(clock->now()));
}

void CallService::onConnectionState(quint64 answering, ConnectionState s)
{
    if (disposed || serial != answering)
        return;
    // Only Failed and Closed end a call; other states pass without effect.
    if (s != ConnectionState::Failed && s != ConnectionState::Closed)
        return;
    // Without a peer the connection is one this service already let go (a failed answer
    // closing it): nothing is left to end, and the call must not be terminated for it.
    if (!peer)
        return;
    if (state == CallState::Active || state == CallState::Connecting)
        fireAndForget(hangUp(), "call hang-up");
}

QCoro::Task<void> CallService::_teardown()
{
    // Both members are emptied before the first wait. onConnectionState() then finds no peer when
    // close() reports Closed, and a second teardown finds nothing to release.
    std::shared_ptr<webrtc::MediaStream> stream = std::exchange(localStream, {});
    std::shared_ptr<webrtc::PeerConnection> connection = std::exchange(peer, {});
    co_await release(stream, connection);
}

// Being static and holding its own shared pointers, this can go on after the service is gone, as
// when the destructor starts it.
QCoro::Task<void> CallService::release(std::shared_ptr<webrtc::MediaStream> stream,
                                       std::shared_ptr<webrtc::PeerConnection> connection)
{
    if (stream) {
        for (webrtc::MediaTrack *track : stream->tracks())
            co_await track->stop();
        stream->release();
    }
    if (connection)
        co_await connection->close();
}

void CallService::_probeStun()
{
    // With one server or none there is nothing to choose between.
    if (configuration.iceServers.size() < 2 || (stunProbe && !stunProbe->isDone()))
        return;
    // A finished probe is replaced at the next ring, while a running one is left to finish. Until
    // the new result arrives, reachableStun keeps the earlier one.
    stunProbe = std::make_unique<webrtc::StunProbe>(configuration.iceServers, clock);
    connect(stunProbe.get(), &webrtc::StunProbe::finished, this, [this] {
        if (stunProbe && stunProbe->isDone()) {
            // Assigned even when no server answered; the empty value sends stunServers() back to
            // the configured list.
            reachableStun = stunProbe->reachable();
            qCInfo(lcCalls) << "STUN server for calls:" << reachableStun.value_or(QStringLiteral("<none answered>"));
        }
    });
}

QStringList CallService::stunServers() const
{
    if (reachableStun)
        return {*reachableStun};
    return configuration.iceServers;
}

void CallService::_reset()
{
    // The first call raises serial from 0 to 1 and its answer() remembers 1. This makes it 2, so
    // stillAnswering(1) is false even once another call is connecting.
    ++serial;
    ringTimer.reset();
    callId.reset();
    customerName.reset();
    from.reset();
    offer.reset();
    startedAt.reset();
    // speakerOn is left alone, so the speaker choice carries over to the next call.
    muted = false;
    state = CallState::Idle;
    notify();
}

QCoro::Task<void> CallService::dispose()
{
    QPointer self(this);
    ringTimer.reset();
    // Must be worked out before hangUp(), which changes the state to Ending and in the end clears
    // callId.
    const bool answered = callId && (state == CallState::Connecting || state == CallState::Active);
    // Set before the waits, so that notify() stays silent and incoming() takes no new call during
    // the teardown.
    disposed = true;
    if (answered) {
        // The customer must not stay on a dead call: terminate while the credentials still hold.
        co_await hangUp();
    } else {
        co_await _teardown();
    }
    if (!self)
        co_return;
    // Without hangUp() no _reset() has run, so serial is raised here to make remaining sequences
    // stale.
    ++serial;
    state = CallState::Idle;
}

void CallService::answerTapped() { fireAndForget(answer(), "call answer"); }
void CallService::declineTapped() { fireAndForget(decline(), "call decline"); }
void CallService::hangUpTapped() { fireAndForget(hangUp(), "call hang-up"); }
void CallService::muteTapped() { fireAndForget(toggleMute(), "call mute"); }
void CallService::speakerTapped() { fireAndForget(toggleSpeaker(), "call speaker"); }

#include "call_service.moc"
