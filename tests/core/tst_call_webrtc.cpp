/*
 * Drives CallService through whole calls against the service's call desk and checks that call
 * state, audio packets and microphone captures follow each step. Each test builds its own
 * RealCall, rings from the desk, waits until the offer is reported, then answers; desk events
 * reach the fixture's CallService through the lambda connected in the constructor. Packet and
 * connection checks poll, because media may start flowing only after answer() has finished. The
 * count of open captures is shared by the whole process, so a test that leaves one open upsets the
 * next.
 */
#include "call_service.h"
#include "service_calls.h"
#include "service_fixture.h"
#include "webrtc/gst_media_stack.h"

#include <QSignalSpy>
#include <QTest>

using State = CallService::CallState;

namespace {

// A real call over loopback: the service's far end offers a tone from its own webrtcbin, the app
// answers with GStreamer using test audio elements, and no STUN server is configured.
struct RealCall
{
    RealCall()
    {
        api = f.makeClient();
        ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        desk = f.service->findChild<CallDesk *>();
        webrtc::GstAudioSettings audio;
        // A live source hands out buffers at real-time pace, so packet counts stand for elapsed
        // time. The sink drops what it gets without waiting for the clock, and neither end needs a
        // sound device.
        audio.source = QStringLiteral("audiotestsrc is-live=true wave=sine freq=660");
        audio.sink = QStringLiteral("fakesink sync=false");
        stack = std::make_unique<webrtc::GstMediaStack>(audio);
        calls = std::make_unique<CallService>(api.get(), stack.get(), webrtc::Configuration{});
        // What the chat store does with the realtime "call" events.
        QObject::connect(desk, &CallDesk::event, calls.get(), [this](const QString &type, const QJsonObject &data) {
            if (type != QLatin1String("call"))
                return;
            const QString id = data.value(QStringLiteral("callId")).toString();
            const QString offer = data.value(QStringLiteral("offer")).toString();
            // A new call needs both a true ringing flag and an offer. Any other call event, such
            // as one with an empty offer, is passed on as the end of that call.
            if (data.value(QStringLiteral("ringing")).toBool() && !offer.isEmpty())
                calls->incoming(id, data.value(QStringLiteral("customerName")).toString(),
                                data.value(QStringLiteral("from")).toString(), offer);
            else
                calls->endedElsewhere(id);
        });
    }

    // Gives the call id once the desk reports the offer, or an empty string after 10 s of silence
    // or when the report's second value is false. The spy must exist before ring(), and wait()
    // counts only emissions made after it starts.
    QString ringAndWait()
    {
        QSignalSpy offered(desk, &CallDesk::offered);
        const QString id = desk->ring(QStringLiteral("Salma"), QStringLiteral("+96899001122"));
        if (!offered.wait(10000) || !offered.first().at(1).toBool())
            return {};
        return id;
    }

    // Gives -1 without a GStreamer connection, also when there is no connection at all, since
    // casting a null pointer yields null. A poll for >= 50 then simply goes on waiting.
    qint64 appReceived() const
    {
        auto *info = dynamic_cast<webrtc::GstPeerConnectionInfo *>(calls->peerConnection().get());
        return info ? info->packetsReceived() : -1;
    }
    qint64 appSent() const
    {
        auto *info = dynamic_cast<webrtc::GstPeerConnectionInfo *>(calls->peerConnection().get());
        return info ? info->packetsSent() : -1;
    }

    // Declaration order matters: members are destroyed in reverse, so calls goes before the stack
    // and client it was given pointers to, and the service goes last.
    ServiceFixture f;
    std::unique_ptr<ApiClient> api;
    CallDesk *desk = nullptr;
    std::unique_ptr<webrtc::GstMediaStack> stack;
    std::unique_ptr<CallService> calls;
};

} // namespace

class TestCallWebRtc : public QObject
{
    Q_OBJECT
private slots:
    void answeredCallCarriesAudioBothWaysAndHangsUp()
    {
        RealCall call;
        const QString id = call.ringAndWait();
        QVERIFY(!id.isEmpty());
        QCOMPARE(call.calls->getState(), State::Ringing);
        QCOMPARE(call.calls->callIdText(), id);
        QVERIFY(call.calls->customerNameText() == QStringLiteral("Salma"));

        QVERIFY(ServiceFixture::wait(call.calls->answer()));
        QCOMPARE(call.calls->getState(), State::Active);
        const QString answer = call.desk->call(id)->answerSdp;
        QVERIFY2(answer.contains(QLatin1String("a=candidate:")), "the answer was sent without its candidates");
        QVERIFY(answer.contains(QLatin1String("OPUS/48000"), Qt::CaseInsensitive));
        QCOMPARE(webrtc::GstMediaStack::openCaptures(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(call.desk->peerConnected(id), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(call.calls->peerConnection()->connectionState(), webrtc::ConnectionState::Connected, 10000);
        // Opus packets every 20 ms: a second of audio each way.
        QTRY_VERIFY_WITH_TIMEOUT(call.appReceived() >= 50 && call.desk->packetsReceived(id) >= 50, 15000);
        QVERIFY(call.appSent() >= 50);
        QVERIFY(call.desk->packetsSent(id) >= 50);

        ServiceFixture::wait(call.calls->hangUp());
        QCOMPARE(call.calls->getState(), State::Idle);
        QCOMPARE(call.desk->call(id)->status, CallDesk::Status::Terminated);
        QCOMPARE(call.desk->runningPeers(), 0);
        QCOMPARE(webrtc::GstMediaStack::openCaptures(), 0);
        QVERIFY(!call.calls->hasMedia());
    }

    // Ten packets are about 200 ms of audio, enough to show that media was running before the far
    // end stops. The state is polled because nothing is called on the app side here: it has to
    // learn of the end from outside.
    void customerHangsUpDuringTheCall()
    {
        RealCall call;
        const QString id = call.ringAndWait();
        QVERIFY(!id.isEmpty());
        QVERIFY(ServiceFixture::wait(call.calls->answer()));
        QTRY_VERIFY_WITH_TIMEOUT(call.appReceived() >= 10, 15000);
        call.desk->customerHangsUp(id);
        QTRY_COMPARE_WITH_TIMEOUT(call.calls->getState(), State::Idle, 5000);
        QCOMPARE(webrtc::GstMediaStack::openCaptures(), 0);
        QCOMPARE(call.desk->runningPeers(), 0);
    }

    // The failed answer() must bring the service back to Idle with no capture open, yet the desk
    // still has the call as Ringing: the failure does not end it for the customer.
    void missingMicrophoneEndsTheCall()
    {
        RealCall call;
        webrtc::GstAudioSettings audio;
        audio.source = QStringLiteral("no-such-microphone-element");
        audio.sink = QStringLiteral("fakesink");
        webrtc::GstMediaStack broken(audio);
        CallService calls(call.api.get(), &broken, webrtc::Configuration{});
        const QString id = call.ringAndWait();
        QVERIFY(!id.isEmpty());
        // The fixture's lambda feeds only call.calls, so this second service is handed the same
        // call by hand, with the offer read from the desk.
        calls.incoming(id, QStringLiteral("Salma"), std::nullopt, call.desk->call(id)->offer);
        QVERIFY(!ServiceFixture::wait(calls.answer()));
        QCOMPARE(calls.getState(), State::Idle);
        QCOMPARE(webrtc::GstMediaStack::openCaptures(), 0);
        QCOMPARE(call.desk->call(id)->status, CallDesk::Status::Ringing);
    }
};

QTEST_GUILESS_MAIN(TestCallWebRtc)
#include "tst_call_webrtc.moc"
