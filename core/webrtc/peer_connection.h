#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

// The WebRTC stack the call service drives, reduced to the operations a call uses. The desktop
// implementation is GStreamer's webrtcbin; tests use a fake.
namespace webrtc {

// The stack refused an operation (no microphone, a description it cannot use, a closed connection).
class WebRtcError : public std::runtime_error
{
public:
    explicit WebRtcError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
};

struct SessionDescription
{
    QString sdp;
    QString type; // "offer" or "answer"
};

struct MediaConstraints
{
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool video = false;
};

struct Configuration
{
    QStringList iceServers;
    QString sdpSemantics = QStringLiteral("unified-plan");
};

enum class ConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
enum class IceGatheringState { New, Gathering, Complete };

// One captured microphone track.
class MediaTrack
{
public:
    virtual ~MediaTrack() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;
    // Stops capturing; stopping twice is harmless.
    virtual QCoro::Task<void> stop() = 0;
};

// The capture of getUserMedia.
class MediaStream
{
public:
    virtual ~MediaStream() = default;
    virtual QList<MediaTrack *> tracks() const = 0;
    // Gives the device back; releasing twice is harmless.
    virtual void release() = 0;
};

class PeerConnection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void addTrack(MediaTrack *track, MediaStream *stream) = 0;
    virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer(bool offerToReceiveAudio) = 0;
    virtual QCoro::Task<void> setLocalDescription(SessionDescription description) = 0;
    virtual IceGatheringState iceGatheringState() const = 0;
    // The local description with the candidates gathered so far; none before one was set.
    virtual std::optional<SessionDescription> localDescription() const = 0;
    virtual ConnectionState connectionState() const = 0;
    // Closes the connection; operations still waiting end with a WebRtcError. Closing twice is harmless.
    virtual QCoro::Task<void> close() = 0;

signals:
    void connectionStateChanged(webrtc::ConnectionState state);
    void iceGatheringStateChanged(webrtc::IceGatheringState state);
};

// Creates captures and connections, and routes the call audio.
class MediaStack
{
public:
    virtual ~MediaStack() = default;
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) = 0;
    virtual std::shared_ptr<PeerConnection> createPeerConnection(Configuration configuration) = 0;
    // Loudspeaker when true, earpiece otherwise.
    virtual QCoro::Task<void> setSpeakerphoneOn(bool on) = 0;
};

} // namespace webrtc
