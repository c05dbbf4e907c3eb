#pragma once

#include "webrtc/peer_connection.h"

#include <QString>
#include <atomic>

// The WebRTC stack of the desktop: GStreamer's webrtcbin with Opus, and webrtcdsp for echo
// cancellation, noise suppression and gain control on the microphone.
namespace webrtc {

struct GstAudioSettings
{
    // GStreamer descriptions of the microphone and the speaker; a machine without sound hardware
    // uses test elements ("audiotestsrc is-live=true", "fakesink").
    QString source = QStringLiteral("autoaudiosrc");
    QString sink = QStringLiteral("autoaudiosink");

    // TOLVAN_AUDIO_SOURCE and TOLVAN_AUDIO_SINK override the defaults.
    static GstAudioSettings fromEnvironment();
};

class GstMediaStack final : public MediaStack
{
public:
    explicit GstMediaStack(GstAudioSettings settings = GstAudioSettings::fromEnvironment());

    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override;
    std::shared_ptr<PeerConnection> createPeerConnection(Configuration configuration) override;
    // A desktop has one output: the choice is kept for the call screen and routes nothing.
    QCoro::Task<void> setSpeakerphoneOn(bool on) override;

    bool speakerphoneOn() const { return speakerphone; }
    // Microphone captures opened and not yet stopped, in the whole process.
    static int openCaptures();

private:
    GstAudioSettings settings;
    bool speakerphone = true;
};

// What a GStreamer peer connection adds to the interface: packet counts for diagnostics.
class GstPeerConnectionInfo
{
public:
    virtual ~GstPeerConnectionInfo() = default;
    virtual qint64 packetsSent() const = 0;
    virtual qint64 packetsReceived() const = 0;
};

} // namespace webrtc
