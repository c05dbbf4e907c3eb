#pragma once

#include "clock.h"
#include "webrtc/peer_connection.h"
#include "webrtc/stun_probe.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

class ApiClient;

// The one call the app can handle at a time: ringing, answering over WebRTC, the active call
// with mute and speaker, and every way a call ends.
class CallService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CallState state READ getState NOTIFY changed)
    Q_PROPERTY(QString callId READ callIdText NOTIFY changed)
    Q_PROPERTY(QString customerName READ customerNameText NOTIFY changed)
    Q_PROPERTY(QString from READ fromText NOTIFY changed)
    Q_PROPERTY(bool muted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool speakerOn READ isSpeakerOn NOTIFY changed)
    Q_PROPERTY(QDateTime startedAt READ startedAtTime NOTIFY changed)
public:
    enum class CallState { Idle, Ringing, Connecting, Active, Ending };
    Q_ENUM(CallState)

    static constexpr std::chrono::milliseconds ringLimit{55000};
    static constexpr std::chrono::milliseconds gatheringLimit{3000};

    CallService(ApiClient *api, webrtc::MediaStack *media, webrtc::Configuration configuration,
                Clock *clock = Clock::system(), QObject *parent = nullptr);
    ~CallService() override;

    void incoming(QString callId, QString customerName, std::optional<QString> from, QString offer);
    // True when this answer made the call active.
    QCoro::Task<bool> answer();
    QCoro::Task<void> decline();
    QCoro::Task<void> hangUp();
    void endedElsewhere(QString callId);
    QCoro::Task<void> toggleMute();
    QCoro::Task<void> toggleSpeaker();
    std::chrono::milliseconds elapsed() const;
    // Ends the session's calls: an answered call is terminated with the service (the caller
    // awaits this before the credentials are forgotten), everything is released, and nothing is
    // notified any more.
    QCoro::Task<void> dispose();

    // Taps of the call screen, started without waiting.
    Q_INVOKABLE void answerTapped();
    Q_INVOKABLE void declineTapped();
    Q_INVOKABLE void hangUpTapped();
    Q_INVOKABLE void muteTapped();
    Q_INVOKABLE void speakerTapped();
    Q_INVOKABLE qint64 elapsedMs() const { return elapsed().count(); }

    CallState getState() const { return state; }
    std::optional<QString> getCallId() const { return callId; }
    QString callIdText() const { return callId.value_or(QString()); }
    QString customerNameText() const { return customerName.value_or(QString()); }
    QString fromText() const { return from.value_or(QString()); }
    std::optional<QString> getFrom() const { return from; }
    bool isMuted() const { return muted; }
    bool isSpeakerOn() const { return speakerOn; }
    QDateTime startedAtTime() const { return startedAt.value_or(QDateTime()); }
    bool hasMedia() const { return localStream != nullptr || peer != nullptr; }
    // The connection of the call, for diagnostics.
    std::shared_ptr<webrtc::PeerConnection> peerConnection() const { return peer; }
    // The STUN servers the next answer hands to the stack: the first reachable one once a probe
    // found it, else the configured list (the stack uses the first).
    QStringList stunServers() const;

signals:
    void changed();

private:
    QCoro::Task<webrtc::SessionDescription> _gathered(std::shared_ptr<webrtc::PeerConnection> connection,
                                                      webrtc::SessionDescription answer);
    QCoro::Task<void> _teardown();
    void _reset();
    void _probeStun();
    void notify();
    void onConnectionState(quint64 serial, webrtc::ConnectionState connectionState);
    // Whether the answering sequence of call `serial` may go on.
    bool stillAnswering(quint64 serial) const;
    static QCoro::Task<void> release(std::shared_ptr<webrtc::MediaStream> stream,
                                     std::shared_ptr<webrtc::PeerConnection> connection);

    ApiClient *api;
    CallState state = CallState::Idle;
    std::optional<QString> callId;
    std::optional<QString> customerName;
    std::optional<QString> from;
    bool muted = false;
    bool speakerOn = true;
    std::optional<QDateTime> startedAt;
    std::shared_ptr<webrtc::PeerConnection> peer;
    std::shared_ptr<webrtc::MediaStream> localStream;
    std::unique_ptr<Clock::Timer> ringTimer;
    std::optional<QString> offer;

    webrtc::MediaStack *media;
    webrtc::Configuration configuration;
    // Started when a call rings, so the answer finds the result without waiting for it.
    std::unique_ptr<webrtc::StunProbe> stunProbe;
    std::optional<QString> reachableStun;
    Clock *clock;
    // Moves on with every reset, so an answering sequence can tell that its call is over.
    quint64 serial = 0;
    bool disposed = false;
};
