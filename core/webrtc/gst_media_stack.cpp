/*
 * Carries the audio of a call through GStreamer's webrtcbin. getUserMedia() builds a microphone
 * bin held by a GstTrack, and addTrack() links it into the pipeline of a GstPeer, which plays the
 * received audio on its own speaker branch. Negotiation steps go through perform(), which turns a
 * GstPromise into an awaited future; the remote offer has to be set before an answer is created.
 * GStreamer reports from its own threads, so state changes are posted through a shared relay.
 * shutdown() ends all of this once, for closing and destruction alike.
 */
#include "webrtc/gst_media_stack.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QLoggingCategory>
#include <QMutex>
#include <QPromise>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include "gst_relay.h"

Q_LOGGING_CATEGORY(lcWebRtc, "tolvan.webrtc", QtInfoMsg)

namespace webrtc {

namespace {

// Counts captures not yet stopped: raised when a GstTrack is built, lowered once by stopNow(), and
// read by openCaptures().
std::atomic<int> liveCaptures{0};
// Gives each connection's echo probe its own name, since webrtcdsp finds its probe by name across
// pipelines.
std::atomic<int> probeSerial{0};

void ensureGst()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

// The answer of one webrtcbin operation.
struct Outcome
{
    bool ok = false;
    QString error;
    // A copy owned by the outcome, released with gst_structure_free when the last holder goes, so
    // it outlives the promise it came from.
    std::shared_ptr<GstStructure> reply;
};

// A one-time answer that three sides may try to give: the promise callback, shutdown(), and the
// destructor when nobody else did. The first one counts.
struct Pending
{
    Pending() { promise.start(); }
    // A promise dropped without an answer still ends the wait.
    ~Pending() { settle(Outcome{false, QStringLiteral("the operation was dropped"), {}}); }
    void settle(Outcome outcome)
    {
        // The promise callback can run on a GStreamer thread while shutdown() settles the same
        // operation, so the test and the setting of the flag must be one step. A second result
        // would otherwise reach a finished promise.
        QMutexLocker lock(&mutex);
        if (settled)
            return;
        settled = true;
        promise.addResult(std::move(outcome));
        promise.finish();
    }
    QMutex mutex;
    bool settled = false;
    QPromise<Outcome> promise;
};
using PendingRef = std::shared_ptr<Pending>;

// Called by GStreamer when the promise changes state, so the wait below returns at once. It
// translates the three possible endings, namely a result, an error inside a reply, and no reply,
// into one Outcome.
void onPromiseReply(GstPromise *promise, gpointer data)
{
    // Copying the shared pointer keeps the Pending alive on its own, whatever happens to the one
    // stored with the promise.
    PendingRef pending = *static_cast<PendingRef *>(data);
    Outcome outcome;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        const GstStructure *reply = gst_promise_get_reply(promise);
        // A replied promise is not yet a success: webrtcbin reports a refusal as an "error" field
        // within the reply.
        if (reply && gst_structure_has_field(reply, "error")) {
            GError *error = nullptr;
            gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
            outcome.error = QString::fromUtf8(error ? error->message : "webrtcbin refused the operation");
            g_clear_error(&error);
        } else {
            outcome.ok = true;
            // The reply belongs to the promise and would go with it, hence the copy. Setting a
            // description succeeds with no reply at all, which leaves this pointer empty.
            if (reply)
                outcome.reply = std::shared_ptr<GstStructure>(gst_structure_copy(reply), gst_structure_free);
        }
    } else {
        outcome.error = QStringLiteral("the operation was interrupted");
    }
    pending->settle(std::move(outcome));
    // Releases the reference made in perform(). Freeing the promise runs freePendingRef(), so this
    // comes after the last use of its data.
    gst_promise_unref(promise);
}

// Deletes the heap-held shared pointer, not the Pending itself. If it was the last one, ~Pending()
// ends the wait with an error.
void freePendingRef(gpointer data) { delete static_cast<PendingRef *>(data); }

QString sdpText(const GstWebRTCSessionDescription *description)
{
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    return sdp;
}

// The new description takes over the parsed message, and the caller has to free the description.
// Unreadable text throws, so a returned pointer is ready to use.
GstWebRTCSessionDescription *parseDescription(const QString &sdp, GstWebRTCSDPType type)
{
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK || !message)
        throw WebRtcError(QStringLiteral("the session description cannot be read"));
    return gst_webrtc_session_description_new(type, message);
}

// "stun:host:port" as webrtcbin writes it: "stun://host:port".
QString stunUri(const QString &server)
{
    QString s = server.trimmed();
    if (s.startsWith(QLatin1String("stun://")))
        return s;
    if (s.startsWith(QLatin1String("stun:")))
        s = s.mid(5);
    return QStringLiteral("stun://") + s;
}

class GstTrack final : public MediaTrack
{
public:
    // Takes over a reference the caller already holds and does not add one; the destructor gives
    // it back.
    explicit GstTrack(GstElement *capture) : bin(capture) { ++liveCaptures; }
    ~GstTrack() override
    {
        // An element must be in the NULL state before its last reference goes, so stopping comes
        // first.
        stopNow();
        gst_object_unref(bin);
    }
    void setEnabled(bool on) override
    {
        isEnabled = on;
        // A muted microphone sends nothing at all: the customer hears silence and no packet of
        // the room leaves the device.
        if (GstElement *gate = gst_bin_get_by_name(GST_BIN(bin), "mute")) {
            // The valve sits behind the encoder: with drop set, encoded audio is discarded while
            // capture and echo cancelling keep running. Unmuting therefore needs no restart of the
            // device.
            g_object_set(gate, "drop", on ? FALSE : TRUE, nullptr);
            gst_object_unref(gate);
        }
    }
    bool enabled() const override { return isEnabled; }
    QCoro::Task<void> stop() override
    {
        stopNow();
        co_return;
    }
    void stopNow()
    {
        // stop(), release() and the destructor all lead here. The flag makes repeats harmless and
        // keeps liveCaptures from being lowered twice.
        if (stopped)
            return;
        stopped = true;
        // Locked, so that the connection's own state changes never start the microphone again.
        gst_element_set_locked_state(bin, TRUE);
        // NULL closes the capture device; a lower pause state would keep it open.
        gst_element_set_state(bin, GST_STATE_NULL);
        --liveCaptures;
    }

    GstElement *bin;
    bool isEnabled = true;
    bool stopped = false;
};

class GstStream final : public MediaStream
{
public:
    // The pointers stay owned by the stream and are valid only while it lives.
    QList<MediaTrack *> tracks() const override
    {
        QList<MediaTrack *> list;
        for (const auto &t : own)
            list.append(t.get());
        return list;
    }
    void release() override
    {
        // The tracks are stopped but kept, so pointers handed out by tracks() remain valid after a
        // release.
        for (const auto &t : own)
            t->stopNow();
    }
    std::vector<std::unique_ptr<GstTrack>> own;
};

class GstPeer final : public PeerConnection, public GstPeerConnectionInfo
{
public:
    GstPeer(const Configuration &configuration, const GstAudioSettings &settings)
        : relay(std::make_shared<GstRelay>())
    {
        // Posted callbacks find the peer through this target and check it for null, so they can
        // arrive after the peer has gone.
        relay->target = this;
        pipeline = gst_pipeline_new(nullptr);
        webrtcbin = gst_element_factory_make("webrtcbin", nullptr);
        if (!pipeline || !webrtcbin)
            throw WebRtcError(QStringLiteral("webrtcbin is not available"));
        // Turns the floating reference into one of our own. The pipeline adds another below, and
        // the destructor releases ours.
        gst_object_ref_sink(webrtcbin);
        // webrtcbin has a single stun-server property, so the first configured server is used and
        // the rest are not. With an empty list the property stays unset.
        if (!configuration.iceServers.isEmpty())
            g_object_set(webrtcbin, "stun-server", stunUri(configuration.iceServers.first()).toUtf8().constData(), nullptr);
        gst_bin_add(GST_BIN(pipeline), webrtcbin);

        // The received audio is played here; the echo probe beside the speaker lets the
        // microphone's echo canceller hear what the speaker plays.
        probeName = QStringLiteral("tolvan-echo-probe-%1").arg(++probeSerial);
        const QByteArray playbackDescription =
            "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! webrtcechoprobe name="
            + probeName.toUtf8() + " ! audioconvert ! audioresample ! " + settings.sink.toUtf8();
        GError *error = nullptr;
        // TRUE exposes the unlinked input of the branch as a pad named "sink", which onPadAdded()
        // looks up.
        playback = gst_parse_bin_from_description(playbackDescription.constData(), TRUE, &error);
        if (!playback) {
            const QString reason = QString::fromUtf8(error ? error->message : "unknown");
            g_clear_error(&error);
            // A constructor that throws gets no destructor call, so both references are released
            // by hand.
            gst_object_unref(pipeline);
            gst_object_unref(webrtcbin);
            throw WebRtcError(QStringLiteral("the speaker cannot be opened: ") + reason);
        }
        // The parser can return a usable bin and still set an error for something it recovered
        // from.
        g_clear_error(&error);
        // The speaker must not hold the connection back while no audio has arrived yet.
        g_object_set(playback, "async-handling", TRUE, nullptr);
        gst_bin_add(GST_BIN(pipeline), playback);

        GstBus *bus = gst_element_get_bus(pipeline);
        // The handler runs on whichever thread posts the message. It gets its own heap copy of the
        // relay reference, which GStreamer frees together with the handler.
        gst_bus_set_sync_handler(bus, &GstPeer::onBusMessage, new GstRelayRef(relay), freeGstRelayRef);
        gst_object_unref(bus);

        // Both state signals carry a relay reference instead of the peer, because they may fire on
        // a GStreamer thread while the peer is being torn down.
        g_signal_connect_data(webrtcbin, "notify::ice-gathering-state", G_CALLBACK(&GstPeer::onGathering),
                              new GstRelayRef(relay), freeGstRelayRefClosure, GConnectFlags(0));
        g_signal_connect_data(webrtcbin, "notify::connection-state", G_CALLBACK(&GstPeer::onConnection),
                              new GstRelayRef(relay), freeGstRelayRefClosure, GConnectFlags(0));
        // This handler gets the peer itself as data, and that pointer is what shutdown() matches
        // to disconnect it.
        g_signal_connect(webrtcbin, "pad-added", G_CALLBACK(&GstPeer::onPadAdded), this);

        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            shutdown();
            throw WebRtcError(QStringLiteral("the connection cannot start"));
        }
    }

    ~GstPeer() override
    {
        // Goes to shutdown() and not to close(), so destruction ends waiting operations but emits
        // no state change.
        shutdown();
        gst_object_unref(webrtcbin);
        gst_object_unref(pipeline);
    }

    void addTrack(MediaTrack *track, MediaStream *) override
    {
        // Only tracks made by this stack carry a capture bin; another MediaTrack gives null here
        // and is refused.
        auto *t = dynamic_cast<GstTrack *>(track);
        if (!t || closed)
            throw WebRtcError(QStringLiteral("that track cannot be added"));
        if (GstElement *dsp = gst_bin_get_by_name(GST_BIN(t->bin), "dsp")) {
            // Ties the microphone's echo canceller to this connection's speaker. It is set before
            // the bin starts running in the pipeline.
            g_object_set(dsp, "probe", probeName.toUtf8().constData(), nullptr);
            gst_object_unref(dsp);
        }
        gst_bin_add(GST_BIN(pipeline), GST_ELEMENT(gst_object_ref(t->bin)));
        GstPad *out = gst_element_get_static_pad(t->bin, "src");
        // Requesting a sink pad makes webrtcbin create a transceiver for the audio, which a later
        // createAnswer() can then use.
        GstPad *in = gst_element_request_pad_simple(webrtcbin, "sink_%u");
        // The pads are tested before linking, so a missing one simply makes the result false. The
        // throw waits until both pad references are released.
        const bool linked = out && in && gst_pad_link(out, in) == GST_PAD_LINK_OK;
        if (in) {
            // Counts buffers on their way into webrtcbin. The mute valve lies upstream, so the
            // count stands still while the microphone is muted.
            gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, &GstPeer::countSent, this, nullptr);
            gst_object_unref(in);
        }
        if (out)
            gst_object_unref(out);
        if (!linked)
            throw WebRtcError(QStringLiteral("the microphone cannot be connected"));
        // getUserMedia() left the bin in READY; this lifts it to the state of the pipeline and
        // audio starts to flow. A track stopped earlier stays stopped.
        if (!t->stopped)
            gst_element_sync_state_with_parent(t->bin);
    }

    QCoro::Task<void> setRemoteDescription(SessionDescription description) override
    {
        // Any type other than "answer" is treated as an offer. setLocalDescription() is the mirror
        // image: anything other than "offer" is an answer.
        GstWebRTCSessionDescription *offer = parseDescription(
            description.sdp, description.type == QLatin1String("answer") ? GST_WEBRTC_SDP_TYPE_ANSWER : GST_WEBRTC_SDP_TYPE_OFFER);
        co_await perform([this, offer](GstPromise *p) {
            // webrtcbin makes its own copy during the emission, so the description can be freed
            // right after it.
            g_signal_emit_by_name(webrtcbin, "set-remote-description", offer, p);
            gst_webrtc_session_description_free(offer);
        });
    }

    QCoro::Task<SessionDescription> createAnswer(bool) override
    {
        // The transceiver of the added microphone receives as well as sends.
        const Outcome outcome = co_await perform([this](GstPromise *p) {
            g_signal_emit_by_name(webrtcbin, "create-answer", nullptr, p);
        });
        GstWebRTCSessionDescription *answer = nullptr;
        // gst_structure_get() hands out a copy, which is freed below once its text has been taken.
        if (outcome.reply && gst_structure_has_field(outcome.reply.get(), "answer"))
            gst_structure_get(outcome.reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
        if (!answer)
            throw WebRtcError(QStringLiteral("no answer was created"));
        SessionDescription result{sdpText(answer), QStringLiteral("answer")};
        gst_webrtc_session_description_free(answer);
        co_return result;
    }

    QCoro::Task<void> setLocalDescription(SessionDescription description) override
    {
        GstWebRTCSessionDescription *local = parseDescription(
            description.sdp, description.type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER);
        co_await perform([this, local](GstPromise *p) {
            g_signal_emit_by_name(webrtcbin, "set-local-description", local, p);
            gst_webrtc_session_description_free(local);
        });
    }

    IceGatheringState iceGatheringState() const override
    {
        GstWebRTCICEGatheringState s = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        // Asked of webrtcbin directly, so it can be ahead of the signal, which still has to pass
        // through the relay.
        g_object_get(webrtcbin, "ice-gathering-state", &s, nullptr);
        return gatheringOf(s);
    }

    std::optional<SessionDescription> localDescription() const override
    {
        GstWebRTCSessionDescription *local = nullptr;
        g_object_get(webrtcbin, "local-description", &local, nullptr);
        // Null until a local description has been set. Otherwise the property returns a copy that
        // has to be freed here.
        if (!local)
            return std::nullopt;
        SessionDescription d{sdpText(local),
                             local->type == GST_WEBRTC_SDP_TYPE_OFFER ? QStringLiteral("offer") : QStringLiteral("answer")};
        gst_webrtc_session_description_free(local);
        return d;
    }

    // The closed flag takes precedence over the last reported state, so the answer is right even
    // before close() has updated it.
    ConnectionState connectionState() const override { return closed ? ConnectionState::Closed : state; }

    QCoro::Task<void> close() override
    {
        if (closed)
            co_return;
        // The relay is cut during shutdown, so the final state is emitted directly from here. A
        // second close() returns early and emits nothing.
        shutdown();
        state = ConnectionState::Closed;
        emit connectionStateChanged(state);
    }

    qint64 packetsSent() const override { return sent.load(); }
    qint64 packetsReceived() const override { return received.load(); }

private:
    static IceGatheringState gatheringOf(GstWebRTCICEGatheringState s)
    {
        switch (s) {
        case GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE: return IceGatheringState::Complete;
        case GST_WEBRTC_ICE_GATHERING_STATE_GATHERING: return IceGatheringState::Gathering;
        // NEW and values unknown to this code both count as New.
        default: return IceGatheringState::New;
        }
    }

    static ConnectionState connectionOf(GstWebRTCPeerConnectionState s)
    {
        switch (s) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return ConnectionState::Connecting;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return ConnectionState::Connected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return ConnectionState::Disconnected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return ConnectionState::Failed;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return ConnectionState::Closed;
        default: return ConnectionState::New;
        }
    }

    // Stops everything; operations still waiting end with an error.
    void shutdown()
    {
        if (closed)
            return;
        // Set before anything is torn down, so perform() and addTrack() refuse new work from here
        // on.
        closed = true;
        // Cut before the pipeline stops, because stopping it can itself cause state notifications.
        relay->cut();
        // Matches handlers by their data pointer, which removes only "pad-added"; the state
        // handlers were connected with relay references.
        g_signal_handlers_disconnect_by_data(webrtcbin, this);
        for (const std::weak_ptr<Pending> &weak : std::as_const(pendings)) {
            // An operation that has already been answered and released has expired and is skipped.
            // One that is answered at this very moment ignores the second result.
            if (PendingRef p = weak.lock())
                p->settle(Outcome{false, QStringLiteral("the connection is closed"), {}});
        }
        pendings.clear();
        // Stopping the pipeline ends its streaming threads, and with them the pad probes that hold
        // a plain pointer to this peer.
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }

    // Runs one webrtcbin operation: the emitter receives a fresh promise and emits the matching
    // signal with it. The coroutine then sleeps until the Pending is settled, and a failed outcome
    // is thrown as WebRtcError. Callers that need no reply can therefore just await it.
    template<typename Emit>
    QCoro::Task<Outcome> perform(Emit emitter)
    {
        if (closed)
            throw WebRtcError(QStringLiteral("the connection is closed"));
        auto pending = std::make_shared<Pending>();
        // Taken before the emission, since the answer may arrive while the emitter is still
        // running.
        QFuture<Outcome> future = pending->promise.future();
        // Drops the entries of finished operations, so the list does not grow over a long call.
        pendings.removeIf([](const std::weak_ptr<Pending> &w) { return w.expired(); });
        pendings.append(pending);
        GstPromise *promise = gst_promise_new_with_change_func(&onPromiseReply, new PendingRef(pending), &freePendingRef);
        emitter(promise);
        // From here only the promise keeps the Pending alive. If this frame held it too, a promise
        // freed without an answer would never trigger ~Pending() and the wait would not end.
        pending.reset();
        const Outcome outcome = co_await future;
        if (!outcome.ok)
            throw WebRtcError(outcome.error);
        co_return outcome;
    }

    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString reason = QString::fromUtf8(error ? error->message : "unknown");
            g_clear_error(&error);
            GstRelayRef relay = *static_cast<GstRelayRef *>(data);
            // The relay is captured by value, which keeps it alive until the posted function runs.
            // The peer is looked up only then, since it may have closed or gone in the meantime.
            relay->post([relay, reason] {
                auto *self = static_cast<GstPeer *>(relay->target.data());
                if (!self || self->closed)
                    return;
                qCWarning(lcWebRtc) << "media error:" << reason;
                self->state = ConnectionState::Failed;
                emit self->connectionStateChanged(ConnectionState::Failed);
            });
        }
        // A handler that answers GST_BUS_DROP has to release the message itself. Nothing reads
        // this bus later, so messages are not left to pile up on it.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    static void onGathering(GstElement *element, GParamSpec *, gpointer data)
    {
        // The state is read at once and travels with the post, so each notification reports the
        // value of its own moment even if webrtcbin has moved on by then.
        GstWebRTCICEGatheringState s = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(element, "ice-gathering-state", &s, nullptr);
        GstRelayRef relay = *static_cast<GstRelayRef *>(data);
        relay->post([relay, s] {
            if (auto *self = static_cast<GstPeer *>(relay->target.data()))
                emit self->iceGatheringStateChanged(gatheringOf(s));
        });
    }

    static void onConnection(GstElement *element, GParamSpec *, gpointer data)
    {
        GstWebRTCPeerConnectionState s = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(element, "connection-state", &s, nullptr);
        GstRelayRef relay = *static_cast<GstRelayRef *>(data);
        relay->post([relay, s] {
            auto *self = static_cast<GstPeer *>(relay->target.data());
            // A late report must not replace the Closed state that close() has set.
            if (!self || self->closed)
                return;
            self->state = connectionOf(s);
            emit self->connectionStateChanged(self->state);
        });
    }

    static GstPadProbeReturn countSent(GstPad *, GstPadProbeInfo *, gpointer self)
    {
        // Runs on a streaming thread, so it touches nothing of the peer but the atomic counter.
        ++static_cast<GstPeer *>(self)->sent;
        return GST_PAD_PROBE_OK;
    }
    static GstPadProbeReturn countReceived(GstPad *, GstPadProbeInfo *, gpointer self)
    {
        ++static_cast<GstPeer *>(self)->received;
        return GST_PAD_PROBE_OK;
    }

    // The customer's audio: decoded and handed to the speaker branch.
    static void onPadAdded(GstElement *, GstPad *pad, gpointer data)
    {
        // webrtcbin announces its sink pads too, including the one addTrack() requests; only
        // source pads carry received audio.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        auto *self = static_cast<GstPeer *>(data);
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &GstPeer::countReceived, self, nullptr);
        GError *error = nullptr;
        GstElement *decode = gst_parse_bin_from_description("rtpopusdepay ! opusdec", TRUE, &error);
        g_clear_error(&error);
        // Without the Opus elements the received audio is not played, but the call goes on and can
        // still send.
        if (!decode)
            return;
        gst_bin_add(GST_BIN(self->pipeline), decode);
        GstPad *decodeIn = gst_element_get_static_pad(decode, "sink");
        GstPad *decodeOut = gst_element_get_static_pad(decode, "src");
        GstPad *speaker = gst_element_get_static_pad(self->playback, "sink");
        // The decoder is joined to the speaker before audio is let in, so the first packets find a
        // complete path. The speaker pad takes one link: for a second incoming stream the first
        // test fails and only the warning follows.
        if (gst_pad_link(decodeOut, speaker) != GST_PAD_LINK_OK || gst_pad_link(pad, decodeIn) != GST_PAD_LINK_OK)
            qCWarning(lcWebRtc) << "the received audio cannot be played";
        // An element added to a running pipeline does not start by itself; it has to be brought to
        // the pipeline's state.
        gst_element_sync_state_with_parent(decode);
        gst_object_unref(decodeIn);
        gst_object_unref(decodeOut);
        gst_object_unref(speaker);
    }

    GstRelayRef relay;
    GstElement *pipeline = nullptr;
    GstElement *webrtcbin = nullptr;
    // Owned by the pipeline once added. No reference of our own is kept, so it must not be used
    // after the pipeline is released.
    GstElement *playback = nullptr;
    QString probeName;
    // Weak references, so that this list does not keep an abandoned operation waiting.
    QList<std::weak_ptr<Pending>> pendings;
    ConnectionState state = ConnectionState::New;
    bool closed = false;
    std::atomic<qint64> sent{0};
    std::atomic<qint64> received{0};
};

} // namespace

GstAudioSettings GstAudioSettings::fromEnvironment()
{
    GstAudioSettings s;
    // A blank variable counts as unset and leaves the default in place. Other text goes unchanged
    // into the pipeline description, so it can name an element together with its properties.
    if (const QString v = qEnvironmentVariable("TOLVAN_AUDIO_SOURCE"); !v.trimmed().isEmpty())
        s.source = v;
    if (const QString v = qEnvironmentVariable("TOLVAN_AUDIO_SINK"); !v.trimmed().isEmpty())
        s.sink = v;
    return s;
}

GstMediaStack::GstMediaStack(GstAudioSettings audio) : settings(std::move(audio)) {}

int GstMediaStack::openCaptures() { return liveCaptures.load(); }

QCoro::Task<std::shared_ptr<MediaStream>> GstMediaStack::getUserMedia(MediaConstraints constraints)
{
    ensureGst();
    // Refused before a device is touched, so a video request leaves no capture open.
    if (constraints.video)
        throw WebRtcError(QStringLiteral("video calls are not supported"));
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    // The names "dsp" and "mute" are what addTrack() and setEnabled() look up; after a rename,
    // echo cancelling and muting would stop working without an error. Payload type 111 appears
    // both in the payloader and in the caps filter, and the two must agree or the bin cannot
    // negotiate.
    const QByteArray description =
        settings.source.toUtf8()
        + " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! webrtcdsp name=dsp"
        + " echo-cancel=" + flag(constraints.echoCancellation) + " noise-suppression=" + flag(constraints.noiseSuppression)
        + " gain-control=" + flag(constraints.autoGainControl)
        + " ! audioconvert ! opusenc ! valve name=mute drop=false ! rtpopuspay pt=111"
          " ! capsfilter caps=application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000";
    GError *error = nullptr;
    // TRUE exposes the open end of the chain as a pad named "src", which addTrack() links to
    // webrtcbin.
    GstElement *bin = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!bin) {
        const QString reason = QString::fromUtf8(error ? error->message : "unknown");
        g_clear_error(&error);
        throw WebRtcError(QStringLiteral("the microphone cannot be opened: ") + reason);
    }
    g_clear_error(&error);
    // This is the reference that GstTrack takes over and releases in its destructor.
    gst_object_ref_sink(bin);
    auto stream = std::make_shared<GstStream>();
    // Wrapped before the device is opened, so that on failure the track's clean-up stops the bin,
    // frees it and corrects the capture count.
    stream->own.push_back(std::make_unique<GstTrack>(bin));
    // Opening the device now tells a missing or refused microphone apart from a later failure.
    if (gst_element_set_state(bin, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        stream->release();
        throw WebRtcError(QStringLiteral("the microphone cannot be opened"));
    }
    // The bin is handed over in READY: the element is prepared, but no audio flows until a
    // connection takes the track.
    co_return stream;
}

std::shared_ptr<PeerConnection> GstMediaStack::createPeerConnection(Configuration configuration)
{
    ensureGst();
    // Each connection builds its own speaker branch from the same sink setting. Errors thrown
    // while it is built pass straight to the caller.
    return std::make_shared<GstPeer>(configuration, settings);
}

QCoro::Task<void> GstMediaStack::setSpeakerphoneOn(bool on)
{
    // Only the choice is stored; the playback branch is not touched.
    speakerphone = on;
    co_return;
}

} // namespace webrtc
