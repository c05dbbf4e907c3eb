/*
 * Runs incoming voice calls from offer to hang-up and lets staff answer, reject or terminate them
 * at POST /api/calls/:id. A simulated customer, built on a GStreamer webrtcbin, produces an offer;
 * the desk stores it, announces the ringing call as an event and waits for an answer, which goes
 * back to that peer. The call's status decides which step may come next, so late offers, timers
 * and requests are checked against it first. GStreamer callbacks arrive on its own threads, so
 * they reach the Qt objects through a shared relay or atomic counters. Ending a call destroys its
 * peer but keeps the record and its packet counts.
 */
#include "service_calls.h"

#include "service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

// The default threshold is info, so debug messages in this category stay off unless logging rules
// turn them on.
Q_LOGGING_CATEGORY(lcServiceCalls, "tolvan.service.calls", QtInfoMsg)

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include "gst_relay.h"

#include <atomic>

// The customer's phone: a webrtcbin that offers a tone and plays back what it receives into a
// counting sink.
class FarEnd : public QObject
{
    Q_OBJECT
public:
    // The relay is shared, so callbacks that hold a reference can still use it after this object
    // is gone; they then have to check its target.
    explicit FarEnd(QObject *parent = nullptr) : QObject(parent), relay(std::make_shared<GstRelay>())
    {
        relay->target = this;
    }

    ~FarEnd() override
    {
        // The order matters. Cutting the relay comes first, then the NULL state stops the
        // streaming threads, whose pad probes use a raw pointer to this object, and only then are
        // the references dropped. The webrtc reference is separate from the pipeline's own and
        // needs its own unref.
        relay->cut();
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(webrtc);
            gst_object_unref(pipeline);
        }
    }

    // Builds and starts the sending pipeline from toneSource, a GStreamer launch fragment placed
    // at its head. Returns false if the pipeline cannot be built or refuses to start; the offer
    // itself comes later through offerReady.
    bool start(const QString &toneSource)
    {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        // The payload number 111 has to be the same in rtpopuspay and in the caps, or the link to
        // the peer would not negotiate.
        const QByteArray description = "webrtcbin name=peer " + toneSource.toUtf8()
                                       + " ! audioconvert ! audioresample ! opusenc ! rtpopuspay pt=111 ! "
                                         "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000 ! peer.";
        GError *error = nullptr;
        pipeline = gst_parse_launch(description.constData(), &error);
        if (!pipeline) {
            qCWarning(lcServiceCalls) << "far end cannot start:" << (error ? error->message : "unknown");
            g_clear_error(&error);
            return false;
        }
        // gst_parse_launch can set an error and still return a pipeline, so the error is freed on
        // this path as well.
        g_clear_error(&error);
        webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "peer");
        // Linking the launch line to the peer requested this pad, and the first one is named
        // sink_0. The probe on it counts outgoing RTP buffers.
        GstPad *in = gst_element_get_static_pad(webrtc, "sink_0");
        if (in) {
            gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, &FarEnd::countSent, this, nullptr);
            gst_object_unref(in);
        }
        // Each handler gets its own heap-allocated relay reference, released by the closure when
        // the handler is disconnected. All handlers are connected before the state change below,
        // because negotiation can begin as soon as the pipeline starts.
        g_signal_connect_data(webrtc, "on-negotiation-needed", G_CALLBACK(&FarEnd::onNegotiationNeeded),
                              new GstRelayRef(relay), freeGstRelayRefClosure, GConnectFlags(0));
        g_signal_connect_data(webrtc, "notify::ice-gathering-state", G_CALLBACK(&FarEnd::onGathering),
                              new GstRelayRef(relay), freeGstRelayRefClosure, GConnectFlags(0));
        g_signal_connect_data(webrtc, "notify::connection-state", G_CALLBACK(&FarEnd::onConnection),
                              new GstRelayRef(relay), freeGstRelayRefClosure, GConnectFlags(0));
        g_signal_connect(webrtc, "pad-added", G_CALLBACK(&FarEnd::onPadAdded), this);
        // An asynchronous state change counts as success here; only an immediate failure returns
        // false.
        return gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }

    // Applies the staff side's answer, which completes the negotiation begun by the offer. The
    // null promise means that the result of applying it is not reported back.
    void setAnswer(const QString &sdp)
    {
        GstSDPMessage *message = nullptr;
        gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
        if (!message) {
            emit failed();
            return;
        }
        // The description takes ownership of message, so freeing the description below frees both.
        GstWebRTCSessionDescription *answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
        g_signal_emit_by_name(webrtc, "set-remote-description", answer, nullptr);
        gst_webrtc_session_description_free(answer);
    }

    // Atomic because the probes increment them on streaming threads while CallDesk reads them from
    // outside.
    std::atomic<qint64> sent{0};
    std::atomic<qint64> received{0};
    std::atomic<bool> connected{false};

signals:
    void offerReady(const QString &sdp);
    void failed();

private:
    static GstPadProbeReturn countSent(GstPad *, GstPadProbeInfo *, gpointer self)
    {
        ++static_cast<FarEnd *>(self)->sent;
        return GST_PAD_PROBE_OK;
    }
    static GstPadProbeReturn countReceived(GstPad *, GstPadProbeInfo *, gpointer self)
    {
        ++static_cast<FarEnd *>(self)->received;
        return GST_PAD_PROBE_OK;
    }

    // Asks webrtcbin for an offer; the result arrives in onOfferCreated. The promise needs a relay
    // reference of its own, since data belongs to the signal closure and is freed with it.
    static void onNegotiationNeeded(GstElement *element, gpointer data)
    {
        auto *ref = new GstRelayRef(*static_cast<GstRelayRef *>(data));
        GstPromise *promise = gst_promise_new_with_change_func(&FarEnd::onOfferCreated, ref, freeGstRelayRef);
        g_signal_emit_by_name(element, "create-offer", nullptr, promise);
    }

    static void onOfferCreated(GstPromise *promise, gpointer data)
    {
        // Copied before the promise is released, because releasing it can free data, while the
        // relay is still needed further down.
        GstRelayRef relay = *static_cast<GstRelayRef *>(data);
        GstWebRTCSessionDescription *offer = nullptr;
        // The change function runs once the promise is settled, so this wait returns at once and
        // only tells a reply from an interruption or expiry.
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
            const GstStructure *reply = gst_promise_get_reply(promise);
            // gst_structure_get hands out a copy of the boxed offer. It survives the unref of the
            // promise and has to be freed here.
            if (reply && gst_structure_has_field(reply, "offer"))
                gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
        }
        gst_promise_unref(promise);
        if (!offer) {
            // failed() is emitted from a posted call rather than from this GStreamer thread. The
            // target is looked up when that call runs, and a null target makes the cast null, so
            // nothing is emitted.
            relay->post([relay] {
                if (auto *self = qobject_cast<FarEnd *>(relay->target.data()))
                    emit self->failed();
            });
            return;
        }
        // Setting the local description starts ICE gathering, which leads to onGathering. With no
        // current target the offer is just freed.
        if (auto *self = static_cast<FarEnd *>(relay->current()))
            g_signal_emit_by_name(self->webrtc, "set-local-description", offer, nullptr);
        gst_webrtc_session_description_free(offer);
    }

    static void onGathering(GstElement *element, GParamSpec *, gpointer data)
    {
        GstWebRTCICEGatheringState state;
        g_object_get(element, "ice-gathering-state", &state, nullptr);
        // Waiting for complete gathering puts all candidates into the SDP text, so a single offer
        // is enough and no candidates have to be sent afterwards.
        if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
            return;
        GstWebRTCSessionDescription *local = nullptr;
        g_object_get(element, "local-description", &local, nullptr);
        if (!local)
            return;
        gchar *text = gst_sdp_message_as_text(local->sdp);
        const QString sdp = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(local);
        GstRelayRef relay = *static_cast<GstRelayRef *>(data);
        relay->post([relay, sdp] {
            // offered lets the signal out once per peer, even if gathering reaches complete again.
            if (auto *self = qobject_cast<FarEnd *>(relay->target.data()); self && !self->offered) {
                self->offered = true;
                emit self->offerReady(sdp);
            }
        });
    }

    static void onConnection(GstElement *element, GParamSpec *, gpointer data)
    {
        GstWebRTCPeerConnectionState state;
        g_object_get(element, "connection-state", &state, nullptr);
        GstRelayRef relay = *static_cast<GstRelayRef *>(data);
        // The state is captured by value at the time of the notification. Anything other than
        // CONNECTED, including a later disconnect, sets the flag back to false.
        relay->post([relay, state] {
            if (auto *self = qobject_cast<FarEnd *>(relay->target.data()))
                self->connected = state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
        });
    }

    // Called for each new pad of the peer. An incoming stream gets its own decoding branch, added
    // to the running pipeline and ending in a sink that discards the audio.
    static void onPadAdded(GstElement *element, GstPad *pad, gpointer data)
    {
        // The sending side's sink pads raise this signal too; only source pads carry received
        // media.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        auto *self = static_cast<FarEnd *>(data);
        // The counter sits on the peer's pad, ahead of the decoder, so it counts RTP packets and
        // works even if the playback branch cannot be built.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &FarEnd::countReceived, self, nullptr);
        GError *error = nullptr;
        // TRUE exposes the unlinked input as a ghost pad named sink, which the link below looks
        // up. sync=false makes the sink take buffers without waiting for the clock, and
        // async=false keeps it from holding up the pipeline's state change.
        GstElement *playback = gst_parse_bin_from_description(
            "rtpopusdepay ! opusdec ! audioconvert ! fakesink sync=false async=false", TRUE, &error);
        g_clear_error(&error);
        if (!playback)
            return;
        GstElement *bin = GST_ELEMENT(gst_element_get_parent(element));
        gst_bin_add(GST_BIN(bin), playback);
        // The branch is brought to the pipeline's state before linking, so the first buffers do
        // not meet an inactive pad.
        gst_element_sync_state_with_parent(playback);
        GstPad *sink = gst_element_get_static_pad(playback, "sink");
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
        gst_object_unref(bin);
    }

    GstRelayRef relay;
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    bool offered = false;
};

CallDesk::CallDesk(TolvanService *service) : QObject(service), service(service)
{
    setObjectName(QStringLiteral("calls"));
}

CallDesk::~CallDesk() = default;

// Starts a simulated incoming call and returns its id while the offer is usually still being made.
// The outcome comes through offered(id, ok): true once the call rings, false if no offer could be
// produced.
QString CallDesk::ring(const QString &customerName, const QString &from, const QString &workspace)
{
    Call c;
    // The id is the prefix plus the first 12 hex digits of a random UUID.
    c.id = QStringLiteral("call_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    c.workspace = workspace;
    c.customerName = customerName;
    c.from = from;
    c.status = Status::Offering;
    auto peer = std::make_shared<FarEnd>();
    c.peer = peer;
    const QString id = c.id;
    // The record goes in before the peer starts, because the handlers and the failure path below
    // look the call up by id.
    calls.insert(id, c);
    connect(peer.get(), &FarEnd::offerReady, this, [this, id](const QString &sdp) {
        // The handlers keep the id and search again rather than hold an iterator. A call that was
        // hung up while Offering is no longer in that state, so its late offer does not make it
        // ring.
        auto it = calls.find(id);
        if (it == calls.end() || it->status != Status::Offering)
            return;
        it->offer = sdp;
        it->status = Status::Ringing;
        announce(id);
        emit offered(id, true);
    });
    connect(peer.get(), &FarEnd::failed, this, [this, id] {
        auto it = calls.find(id);
        if (it == calls.end() || it->status != Status::Offering)
            return;
        finish(id, Status::Ended, false);
        emit offered(id, false);
    });
    // An immediate failure emits offered(id, false) before the caller has received the id. The
    // local peer pointer keeps the object alive through finish, which drops the record's own
    // pointer.
    if (!peer->start(toneSource)) {
        finish(id, Status::Ended, false);
        emit offered(id, false);
    }
    return id;
}

// Passes on the answer already stored in the record, so answerSdp has to be set before this is
// called. Calls made by addCall have no peer, and for them nothing happens.
void CallDesk::answered(const QString &callId)
{
    const auto it = calls.constFind(callId);
    if (it != calls.cend() && it->peer)
        it->peer->setAnswer(it->answerSdp);
}

qint64 CallDesk::packetsSent(const QString &callId) const
{
    const auto it = calls.constFind(callId);
    if (it == calls.cend())
        return 0;
    // Reads the live counter while the peer exists and the number saved by finish afterwards, so
    // the count survives the end of the call. An unknown id gives 0.
    return it->peer ? it->peer->sent.load() : it->sent;
}

qint64 CallDesk::packetsReceived(const QString &callId) const
{
    const auto it = calls.constFind(callId);
    if (it == calls.cend())
        return 0;
    return it->peer ? it->peer->received.load() : it->received;
}

bool CallDesk::peerConnected(const QString &callId) const
{
    const auto it = calls.constFind(callId);
    return it != calls.cend() && it->peer && it->peer->connected.load();
}

int CallDesk::runningPeers() const
{
    // finish clears the pointer, so this counts calls whose peer has not been torn down, including
    // those still Offering.
    return int(std::count_if(calls.cbegin(), calls.cend(), [](const Call &c) { return c.peer != nullptr; }));
}

// Registers a call whose offer already exists, without a simulated peer. It skips Offering and
// rings at once.
QString CallDesk::addCall(const QString &offer, const QString &customerName, const QString &from, const QString &workspace)
{
    Call c;
    c.id = QStringLiteral("call_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    c.workspace = workspace;
    c.customerName = customerName;
    c.from = from;
    c.offer = offer;
    c.status = Status::Ringing;
    calls.insert(c.id, c);
    announce(c.id);
    return c.id;
}

// Tells the workspace that the call rings and starts its time limit. The id must already be in
// calls, since operator[] would otherwise insert an empty record.
void CallDesk::announce(const QString &callId)
{
    const Call &c = calls[callId];
    QJsonObject data{{QStringLiteral("callId"), c.id},
                     {QStringLiteral("ringing"), true},
                     {QStringLiteral("offer"), c.offer},
                     {QStringLiteral("customerName"), c.customerName}};
    if (!c.from.isEmpty())
        data.insert(QStringLiteral("from"), c.from);
    emit event(QStringLiteral("call"), data, c.workspace);
    const QString id = c.id;
    // The timer is not stopped when somebody answers; it checks for Ringing when it fires and
    // otherwise does nothing. Having this as its context cancels it if the desk is destroyed.
    QTimer::singleShot(missedAfterMs, this, [this, id] {
        const auto it = calls.constFind(id);
        if (it != calls.cend() && it->status == Status::Ringing)
            finish(id, Status::Missed, true);
    });
}

// Common end of a call for each final status. tellStaff sends the event that stops the ringing;
// the request handlers pass false, as their caller learns the result from the response.
void CallDesk::finish(const QString &callId, Status status, bool tellStaff)
{
    auto it = calls.find(callId);
    if (it == calls.end())
        return;
    it->status = status;
    if (it->peer) {
        // The counters live in the peer, so they are saved before the reset that can destroy it.
        it->sent = it->peer->sent.load();
        it->received = it->peer->received.load();
    }
    it->peer.reset();
    if (tellStaff) {
        emit event(QStringLiteral("call"), QJsonObject{{QStringLiteral("callId"), callId}, {QStringLiteral("ringing"), false}},
                   it->workspace);
    }
}

void CallDesk::customerHangsUp(const QString &callId)
{
    const auto it = calls.constFind(callId);
    if (it == calls.cend())
        return;
    // Offering is included so that a customer can give up before the phone rings. A call that has
    // already ended keeps its final status.
    if (it->status == Status::Ringing || it->status == Status::Answered || it->status == Status::Offering)
        finish(callId, Status::Ended, true);
}

std::optional<CallDesk::Call> CallDesk::call(const QString &callId) const
{
    const auto it = calls.constFind(callId);
    if (it == calls.cend())
        return std::nullopt;
    // The returned copy shares the peer pointer, so holding on to it can keep the peer alive after
    // finish.
    return *it;
}

namespace {

// Offering is left out, so staff cannot terminate a call that has not rung yet.
bool isOpen(CallDesk::Status s) { return s == CallDesk::Status::Ringing || s == CallDesk::Status::Answered; }

} // namespace

void registerCallRoutes(TolvanService &service)
{
    TolvanService *s = &service;
    CallDesk *desk = new CallDesk(s);
    QObject::connect(desk, &CallDesk::event, s,
                     [s](const QString &type, const QJsonObject &data, const QString &workspace) {
                         s->pushEvent(type, data, workspace);
                     });

    if (s->options.simulate) {
        // Now and then a customer calls; an unanswered call ends as missed.
        auto *caller = new QTimer(desk);
        // Six times the simulation interval, with a floor of one second: 200 ms gives 6000 ms, and
        // 5000 ms gives 30000 ms.
        caller->setInterval(std::max(s->options.simulateEveryMs, 1000) * 6);
        QObject::connect(caller, &QTimer::timeout, desk, [desk] {
            static const char *const names[][2] = {{"Salma Al-Hinai", "+96899001122"}, {"James Carter", "+447700900123"},
                                                   {"Fatma Al-Zadjali", "+96892003344"}};
            static int next = 0;
            // The index moves on even when the desk is busy, so a skipped tick also skips that
            // entry: after 0, a busy tick uses up 1 and the next call takes 2.
            const auto &who = names[next++ % 3];
            // One unfinished call in any workspace holds back the next simulated one.
            const bool busy = std::any_of(desk->calls.cbegin(), desk->calls.cend(), [](const CallDesk::Call &c) {
                return c.status == CallDesk::Status::Offering || c.status == CallDesk::Status::Ringing
                       || c.status == CallDesk::Status::Answered;
            });
            if (!busy)
                desk->ring(QString::fromUtf8(who[0]), QString::fromLatin1(who[1]));
        });
        caller->start();
    }

    s->route("POST", QStringLiteral("/api/calls/:id"), [s, desk](const ServiceRequest &r, const TolvanService::Captures &c) {
        const std::optional<ServiceCaller> who = s->caller(r);
        if (!who)
            return ServiceResponse::error(401, QStringLiteral("Sign in again"));
        auto it = desk->calls.find(c.at(0));
        // A call of another workspace gets the same 404 as an unknown id, so the response does not
        // reveal that it exists.
        if (it == desk->calls.end() || it->workspace != who->workspace)
            return ServiceResponse::error(404, QStringLiteral("That call was not found"));
        const QJsonObject body = r.json();
        const QString action = body.value(QStringLiteral("action")).toString();
        if (action == QLatin1String("answer")) {
            const QString sdp = body.value(QStringLiteral("sdp")).toString();
            if (sdp.trimmed().isEmpty())
                return ServiceResponse::error(400, QStringLiteral("The answer has no session description"));
            // Only the first answer finds the call Ringing; a second one, or one after the
            // missed-call timer, gets 409.
            if (it->status != CallDesk::Status::Ringing)
                return ServiceResponse::error(409, QStringLiteral("That call has already ended"));
            // Stored first because answered() reads the SDP from the record.
            it->answerSdp = sdp;
            it->status = CallDesk::Status::Answered;
            desk->answered(it->id);
            return ServiceResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        if (action == QLatin1String("reject")) {
            if (it->status != CallDesk::Status::Ringing)
                return ServiceResponse::error(409, QStringLiteral("That call has already ended"));
            desk->finish(it->id, CallDesk::Status::Rejected, false);
            return ServiceResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        if (action == QLatin1String("terminate")) {
            // Unlike reject, this also accepts an answered call, so it serves as the hang-up for
            // staff.
            if (!isOpen(it->status))
                return ServiceResponse::error(409, QStringLiteral("That call has already ended"));
            desk->finish(it->id, CallDesk::Status::Terminated, false);
            return ServiceResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        return ServiceResponse::error(400, QStringLiteral("Unknown call action"));
    });
}

#include "service_calls.moc"
