#pragma once

#include "webrtc/gst_media_stack.h"

#include <QObject>
#include <QTimer>

typedef struct _GstElement GstElement;

namespace webrtc {

// The sound of a ringing call on the speaker: two mixed tones, on for a second and off for two,
// until it is stopped.
class GstRingTone : public QObject
{
    Q_OBJECT
public:
    explicit GstRingTone(GstAudioSettings settings = GstAudioSettings::fromEnvironment(), QObject *parent = nullptr);
    ~GstRingTone() override;

    // Both do nothing when the tone is already in that state.
    void play();
    void stop();
    bool playing() const { return pipeline != nullptr; }
    // Tones sounding in the whole process (tests check that every ring stopped).
    static int playingTones();

    static constexpr int onMs = 1000;
    static constexpr int offMs = 2000;

private:
    void setAudible(bool on);

    GstAudioSettings settings;
    GstElement *pipeline = nullptr;
    QTimer cadence;
    bool audible = false;
};

} // namespace webrtc
