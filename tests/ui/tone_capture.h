#pragma once

#include "attachments.h"

#include <QDebug>
#include <QString>
#include <optional>
#include <gst/gst.h>

// This machine has no microphone: a GStreamer test tone stands in for it, encoded as the app's
// recorder encodes (AAC-LC, 128 kbit/s, 44.1 kHz, stereo, MPEG-4).
class ToneCapture final : public AudioCapture
{
public:
    ToneCapture() { gst_init(nullptr, nullptr); }
    ~ToneCapture() override { release(); }
    bool allowed = true;

    bool microphoneAllowed() override { return allowed; }
    QCoro::Task<bool> start(QString path) override
    {
        const QString description = QStringLiteral(
            "audiotestsrc is-live=true wave=sine freq=440 ! audioconvert ! audioresample ! "
            "audio/x-raw,rate=44100,channels=2 ! voaacenc bitrate=128000 ! mp4mux ! filesink name=out");
        GError *error = nullptr;
        pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
        if (!pipeline) {
            qWarning() << "tone pipeline:" << (error ? error->message : "");
            g_clear_error(&error);
            co_return false;
        }
        GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
        g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
        gst_object_unref(sink);
        written = path;
        co_return gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    // How much tone has gone into the file so far.
    qint64 recordedMs() const
    {
        gint64 at = 0;
        return pipeline && gst_element_query_position(pipeline, GST_FORMAT_TIME, &at) ? at / GST_MSECOND : 0;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!pipeline)
            co_return std::nullopt;
        // The file is whole only once the end has passed through the muxer.
        gst_element_send_event(pipeline, gst_event_new_eos());
        GstBus *bus = gst_element_get_bus(pipeline);
        GstMessage *m = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (m)
            gst_message_unref(m);
        gst_object_unref(bus);
        release();
        co_return written;
    }
    void release() override
    {
        if (!pipeline)
            return;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }

private:
    GstElement *pipeline = nullptr;
    QString written;
};

