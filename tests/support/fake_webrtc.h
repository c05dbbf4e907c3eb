/*
 * Plays the media side of a call in memory, with no devices or network. Stack hands out streams
 * and connections and keeps shared ownership of them, so a test can inspect them after the caller
 * has let go. Its mediaGate holds getUserMedia and its remoteGate holds setRemoteDescription,
 * while refuseMicrophone and gatherAtOnce choose how later steps turn out. On a Connection, the
 * description steps throw once it is closed.
 */
#pragma once

#include "webrtc/peer_connection.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QPointer>

// Doubles of the WebRTC stack for the call state machine: every step is recorded, and a test can
// hold a step open (a gate) or make it fail.
namespace fake {

class Gate : public QObject
{
    Q_OBJECT
public:
    bool isOpen = true;
    void close() { isOpen = false; }
    void open()
    {
        isOpen = true;
        emit opened();
    }
    // Returns at once while the gate is open. A held caller goes on after the next open() without
    // looking at isOpen again.
    QCoro::Task<void> pass()
    {
        if (!isOpen)
            co_await qCoro(this, &Gate::opened);
    }
signals:
    void opened();
};

class Track final : public webrtc::MediaTrack
{
public:
    void setEnabled(bool on) override { isEnabled = on; }
    bool enabled() const override { return isEnabled; }
    QCoro::Task<void> stop() override
    {
        stopped = true;
        co_return;
    }
    bool isEnabled = true;
    bool stopped = false;
};

class Stream final : public webrtc::MediaStream
{
public:
    Stream() { ownTracks.push_back(std::make_unique<Track>()); }
    QList<webrtc::MediaTrack *> tracks() const override { return {ownTracks.front().get()}; }
    void release() override { released = true; }
    Track *track() const { return ownTracks.front().get(); }
    // The microphone is still held.
    bool live() const { return !released || !track()->stopped; }
    std::vector<std::unique_ptr<Track>> ownTracks;
    bool released = false;
};

class Connection final : public webrtc::PeerConnection
{
public:
    Connection(webrtc::Configuration configuration, Gate *remoteGate, bool gatherAtOnce)
        : configuration(std::move(configuration)), remoteGate(remoteGate), gatherAtOnce(gatherAtOnce)
    {
    }

    void addTrack(webrtc::MediaTrack *track, webrtc::MediaStream *) override { tracks.append(track); }
    QCoro::Task<void> setRemoteDescription(webrtc::SessionDescription description) override
    {
        // The gate belongs to the Stack, which a shared connection can outlive; the pointer is
        // then null and the step runs ungated.
        QPointer<Gate> gate(remoteGate);
        if (gate)
            co_await gate->pass();
        // Checked after the wait, so a connection closed while this step was held throws and
        // leaves remote unset.
        failIfClosed();
        remote = description;
    }
    QCoro::Task<webrtc::SessionDescription> createAnswer(bool offerToReceiveAudio) override
    {
        failIfClosed();
        receiveAudio = offerToReceiveAudio;
        co_return webrtc::SessionDescription{QStringLiteral("v=0\r\nfake-answer\r\n"), QStringLiteral("answer")};
    }
    QCoro::Task<void> setLocalDescription(webrtc::SessionDescription description) override
    {
        failIfClosed();
        local = description;
        // No signal is sent here. With gatherAtOnce the caller has to read iceGatheringState()
        // after this step; without it the state stays Gathering until completeGathering().
        gathering = gatherAtOnce ? webrtc::IceGatheringState::Complete : webrtc::IceGatheringState::Gathering;
        co_return;
    }
    webrtc::IceGatheringState iceGatheringState() const override { return gathering; }
    std::optional<webrtc::SessionDescription> localDescription() const override
    {
        if (!local)
            return std::nullopt;
        webrtc::SessionDescription d = *local;
        // The candidate line appears only once gathering is complete, so a description read too
        // early shows by its absence. It is added to a copy, and local stays as given.
        if (gathering == webrtc::IceGatheringState::Complete)
            d.sdp += QStringLiteral("a=candidate:1 1 UDP 1 127.0.0.1 5000 typ host\r\n");
        return d;
    }
    webrtc::ConnectionState connectionState() const override { return state; }
    QCoro::Task<void> close() override
    {
        // Repeated calls are counted, but only the first has an effect: two calls leave closeCount
        // at 2 and send one Closed signal.
        ++closeCount;
        if (closed)
            co_return;
        closed = true;
        setState(webrtc::ConnectionState::Closed);
        // Lets a held setRemoteDescription end; closed is already true, so it throws when it
        // resumes. The gate is shared by the stack's connections and stays open afterwards.
        if (remoteGate && !remoteGate->isOpen)
            remoteGate->open();
    }

    void completeGathering()
    {
        gathering = webrtc::IceGatheringState::Complete;
        emit iceGatheringStateChanged(gathering);
    }
    void setState(webrtc::ConnectionState s)
    {
        state = s;
        emit connectionStateChanged(s);
    }

    webrtc::Configuration configuration;
    QPointer<Gate> remoteGate;
    bool gatherAtOnce;
    QList<webrtc::MediaTrack *> tracks;
    std::optional<webrtc::SessionDescription> remote;
    std::optional<webrtc::SessionDescription> local;
    bool receiveAudio = false;
    webrtc::IceGatheringState gathering = webrtc::IceGatheringState::New;
    webrtc::ConnectionState state = webrtc::ConnectionState::New;
    bool closed = false;
    int closeCount = 0;

private:
    void failIfClosed() const
    {
        if (closed)
            throw webrtc::WebRtcError(QStringLiteral("the connection is closed"));
    }
};

class Stack final : public webrtc::MediaStack
{
public:
    QCoro::Task<std::shared_ptr<webrtc::MediaStream>> getUserMedia(webrtc::MediaConstraints constraints) override
    {
        // Recorded ahead of the gate, so a test can read the constraints while the request is
        // held. refuseMicrophone is read after the gate and can still be changed meanwhile.
        askedConstraints = constraints;
        co_await mediaGate.pass();
        if (refuseMicrophone)
            throw webrtc::WebRtcError(QStringLiteral("Permission denied"));
        auto stream = std::make_shared<Stream>();
        streams.append(stream);
        co_return stream;
    }
    std::shared_ptr<webrtc::PeerConnection> createPeerConnection(webrtc::Configuration configuration) override
    {
        auto connection = std::make_shared<Connection>(std::move(configuration), &remoteGate, gatherAtOnce);
        connections.append(connection);
        return connection;
    }
    QCoro::Task<void> setSpeakerphoneOn(bool on) override
    {
        routes.append(on);
        co_return;
    }

    // Streams whose microphone is still held.
    int liveCaptures() const
    {
        // The list keeps streams the caller has dropped, so one abandoned without being stopped
        // still counts.
        return int(std::count_if(streams.cbegin(), streams.cend(), [](const auto &s) { return s->live(); }));
    }
    Connection *lastConnection() const { return connections.isEmpty() ? nullptr : connections.last().get(); }

    bool refuseMicrophone = false;
    bool gatherAtOnce = true;
    Gate mediaGate;
    Gate remoteGate;
    std::optional<webrtc::MediaConstraints> askedConstraints;
    QList<std::shared_ptr<Stream>> streams;
    QList<std::shared_ptr<Connection>> connections;
    QList<bool> routes;
};

} // namespace fake
