/*
 * Plays a two-tone ring through a GStreamer pipeline. play() builds and starts the pipeline; from
 * then on a single-shot timer flips the mute through setAudible(), which rearms the timer, until
 * stop() tears the pipeline down. The pipeline pointer is the state these methods check, and while
 * it is set this object counts once in the process-wide counter.
 */
#include "webrtc/gst_ring_tone.h"

#include <QLoggingCategory>
#include <atomic>

#include <gst/gst.h>

Q_LOGGING_CATEGORY(lcRing, "tolvan.ring", QtInfoMsg)

namespace webrtc {

namespace {
std::atomic<int> sounding{0};
}

GstRingTone::GstRingTone(GstAudioSettings audio, QObject *parent) : QObject(parent), settings(std::move(audio))
{
    cadence.setSingleShot(true);
    connect(&cadence, &QTimer::timeout, this, [this] { setAudible(!audible); });
}

GstRingTone::~GstRingTone() { stop(); }

int GstRingTone::playingTones() { return sounding.load(); }

void GstRingTone::play()
{
    if (pipeline)
        return;
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    const QByteArray description =
        "audiomixer name=ring ! volume name=cadence volume=0.35 ! audioconvert ! audioresample ! "
        + settings.sink.toUtf8()
        + " audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,rate=48000,channels=1 ! ring."
          " audiotestsrc is-live=true wave=sine freq=480 ! audio/x-raw,rate=48000,channels=1 ! ring.";
    GError *error = nullptr;
    GstElement *made = gst_parse_launch(description.constData(), &error);
    if (error) {
        qCInfo(lcRing) << "no ring tone:" << error->message;
        g_clear_error(&error);
    }
    if (!made)
        return;
    // The parser returns a floating reference; sinking it makes this object the owner until stop()
    // drops it.
    gst_object_ref_sink(made);
    pipeline = made;
    // Counted before the state change, so a tone whose device fails still counts until stop().
    ++sounding;
    setAudible(true);
    // A missing sound device leaves the call silent; the screen still rings.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        qCInfo(lcRing) << "the ring tone cannot play";
}

void GstRingTone::stop()
{
    cadence.stop();
    if (!pipeline)
        return;
    // GStreamer requires the NULL state before the last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    pipeline = nullptr;
    --sounding;
}

void GstRingTone::setAudible(bool on)
{
    if (!pipeline)
        return;
    audible = on;
    if (GstElement *volume = gst_bin_get_by_name(GST_BIN(pipeline), "cadence")) {
        g_object_set(volume, "mute", on ? FALSE : TRUE, nullptr);
        gst_object_unref(volume);
    }
    // 1000 ms audible, then 2000 ms muted: a 3-second cycle.
    cadence.start(on ? onMs : offMs);
}

} // namespace webrtc
