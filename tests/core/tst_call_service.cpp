#include "call_service.h"
#include "fake_clock.h"
#include "fake_webrtc.h"
#include "service_calls.h"
#include "service_fixture.h"
#include "stun_responder.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using State = CallService::CallState;
using namespace std::chrono_literals;

namespace {

// The calls in these tests all ring with this offer, and the answer test expects it to reach the
// connection unchanged.
const QString offerText = QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n");

// A signed-in agent, the stand-in service, a fake WebRTC stack and a clock moved by hand.
struct CallRig
{
    CallRig()
    {
        // The client is signed in before CallService is built on it, so the call requests of the
        // tests go out from a signed-in session.
        api = f.makeClient();
        ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        desk = f.service->findChild<CallDesk *>();
        calls = std::make_unique<CallService>(api.get(), &stack, webrtc::Configuration{}, &clock);
        // The state is read at the moment of the signal, so brief states such as Connecting and
        // Ending are recorded too. The connection belongs to this CallService object: if a test
        // replaces calls, states stops growing.
        QObject::connect(calls.get(), &CallService::changed, calls.get(), [this] { states.append(calls->getState()); });
    }

    // A customer's call rings at the service and in the app.
    QString ring(const QString &name = QStringLiteral("Salma"), const QString &from = QStringLiteral("+96899001122"))
    {
        // The desk makes up the id and the app is then told of the call with that same id. Both
        // steps are needed: without the first, the service would have no record to answer, reject
        // or terminate under that id.
        const QString id = desk->addCall(offerText, name, from);
        calls->incoming(id, name, from, offerText);
        return id;
    }

    QString answered()
    {
        const QString id = ring();
        const bool active = ServiceFixture::wait(calls->answer());
        // QVERIFY ends a function with a plain return, which does not compile in one that returns
        // a QString. qFatal stops the program instead, so no test goes on with a call that never
        // became active.
        if (!active || calls->getState() != State::Active)
            qFatal("call rig: the answer did not make the call active");
        return id;
    }

    // Call requests of one action that reached the service for `id`.
    int sent(const QString &id, const QString &action) const
    {
        // The path must match the id exactly, so requests for another call are not counted. A body
        // that is not JSON parses to an empty object, whose action is an empty text and matches
        // none of the names asked for.
        int n = 0;
        for (const auto &r : f.service->received) {
            if (r.method == "POST" && r.path == QStringLiteral("/api/calls/") + id
                && QJsonDocument::fromJson(r.body).object().value(QStringLiteral("action")).toString() == action)
                ++n;
        }
        return n;
    }
    int callRequests() const
    {
        // This count is wider than sent(): it takes in any method, action and call id, so a result
        // of 0 shows that the service heard nothing about calls at all.
        return int(std::count_if(f.service->received.cbegin(), f.service->received.cend(),
                                 [](const auto &r) { return r.path.startsWith(QLatin1String("/api/calls")); }));
    }

    // Members are destroyed in reverse order. CallService works through plain pointers to the
    // client, the stack and the clock, so calls must stay declared after those three.
    ServiceFixture f;
    std::unique_ptr<ApiClient> api;
    CallDesk *desk = nullptr;
    FakeClock clock;
    fake::Stack stack;
    std::unique_ptr<CallService> calls;
    QList<State> states;
};

} // namespace

class TestCallService : public QObject
{
    Q_OBJECT
private slots:
    void incomingRings()
    {
        CallRig rig;
        const QString id = rig.ring(QStringLiteral("Salma"), QStringLiteral("+96899001122"));
        QCOMPARE(rig.calls->getState(), State::Ringing);
        QCOMPARE(rig.calls->callIdText(), id);
        QCOMPARE(rig.calls->customerNameText(), QStringLiteral("Salma"));
        QCOMPARE(rig.calls->fromText(), QStringLiteral("+96899001122"));
        // One incoming call gives exactly one change signal, and the state is already Ringing when
        // it arrives.
        QCOMPARE(rig.states, QList<State>{State::Ringing});
        QCOMPARE(rig.calls->elapsed(), 0ms);
    }

    void secondOfferIgnored_data()
    {
        QTest::addColumn<bool>("answerFirst");
        QTest::newRow("while ringing") << false;
        QTest::newRow("while active") << true;
    }
    void secondOfferIgnored()
    {
        QFETCH(bool, answerFirst);
        CallRig rig;
        const QString first = answerFirst ? rig.answered() : rig.ring();
        const State before = rig.calls->getState();
        // The second offer has its own id and name and no phone number. Nothing of it may leak
        // into the current call, which is why id, state and name are all compared.
        rig.calls->incoming(QStringLiteral("other"), QStringLiteral("Omar"), std::nullopt, offerText);
        QCOMPARE(rig.calls->callIdText(), first);
        QCOMPARE(rig.calls->getState(), before);
        QCOMPARE(rig.calls->customerNameText(), QStringLiteral("Salma"));

        // hangUp() also ends a call that is still ringing, so one line serves both rows. After it
        // a new call must ring, which shows that offers are refused just while another call is
        // held.
        ServiceFixture::wait(rig.calls->hangUp());
        QCOMPARE(rig.calls->getState(), State::Idle);
        const QString next = rig.ring(QStringLiteral("Omar"));
        QCOMPARE(rig.calls->getState(), State::Ringing);
        QCOMPARE(rig.calls->callIdText(), next);
    }

    void ringExpiresAfter55Seconds()
    {
        CallRig rig;
        rig.ring();
        // The two steps test the limit from both sides: at 54999 ms the call still rings, and one
        // more millisecond makes 55000 and ends it.
        rig.clock.advance(54999ms);
        QCOMPARE(rig.calls->getState(), State::Ringing);
        rig.clock.advance(1ms);
        QCOMPARE(rig.calls->getState(), State::Idle);
        QCOMPARE(rig.calls->callIdText(), QString());
        // An expired ring is dropped locally; the service gets no reject or terminate for it.
        QCOMPARE(rig.callRequests(), 0);
    }

    void ringTimerCancelledByAnswer()
    {
        CallRig rig;
        rig.answered();
        // 60 s is past the 55 s ring limit, so a ring timer left running by answer() would end the
        // active call here.
        rig.clock.advance(60s);
        QCOMPARE(rig.calls->getState(), State::Active);
    }

    void answerWaitsForGathering_data()
    {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("gathering already complete") << true;
        QTest::newRow("gathering never completes") << false;
    }
    void answerWaitsForGathering()
    {
        QFETCH(bool, atOnce);
        CallRig rig;
        // This is set before answer(), because the answering sequence is what meets the gathering
        // step.
        rig.stack.gatherAtOnce = atOnce;
        const QString id = rig.ring();
        auto answering = rig.calls->answer();
        if (!atOnce) {
            // The answer waits on the gathering limit's timer; it is sent only when that fires.
            QTRY_VERIFY(rig.clock.delays.contains(int(CallService::gatheringLimit.count())));
            // The count is taken once the gathering timer is known to exist. A later drop by
            // exactly one then means that this timer fired.
            const int waiting = rig.clock.pendingTimers();
            QCOMPARE(rig.calls->getState(), State::Connecting);
            QCOMPARE(rig.sent(id, QStringLiteral("answer")), 0);
            // 2999 ms leave the timer pending and the state at Connecting; one more millisecond
            // reaches the limit of 3000.
            rig.clock.advance(2999ms);
            QCOMPARE(rig.clock.pendingTimers(), waiting);
            QCOMPARE(rig.calls->getState(), State::Connecting);
            rig.clock.advance(1ms);
            QCOMPARE(rig.clock.pendingTimers(), waiting - 1);
        }
        QVERIFY(ServiceFixture::wait(std::move(answering)));
        QCOMPARE(rig.calls->getState(), State::Active);
        QCOMPARE(rig.sent(id, QStringLiteral("answer")), 1);
        const auto call = rig.desk->call(id);
        QVERIFY(call);
        // An answer sent after complete gathering carries candidates. One sent because the limit
        // ran out goes without them, yet the call still becomes active.
        QCOMPARE(call->answerSdp.contains(QStringLiteral("a=candidate:")), atOnce);
        QVERIFY(call->answerSdp.startsWith(QStringLiteral("v=0\r\nfake-answer")));
        // The stack was driven in the order of a call.
        fake::Connection *pc = rig.stack.lastConnection();
        QCOMPARE(pc->remote->sdp, offerText);
        QCOMPARE(pc->remote->type, QStringLiteral("offer"));
        QVERIFY(pc->receiveAudio);
        QCOMPARE(pc->tracks.size(), 1);
        QVERIFY(rig.stack.askedConstraints->echoCancellation && rig.stack.askedConstraints->noiseSuppression
                && rig.stack.askedConstraints->autoGainControl && !rig.stack.askedConstraints->video);
        // The start time comes from the fake clock, which has not moved since the answer went out,
        // so the two are equal to the millisecond.
        QCOMPARE(rig.calls->startedAtTime(), rig.clock.now());
        QCOMPARE(rig.states, (QList<State>{State::Ringing, State::Connecting, State::Active}));
    }

    void failedAnswerReleasesEverything_data()
    {
        QTest::addColumn<int>("serviceStatus");
        QTest::addColumn<bool>("refuseMicrophone");
        QTest::newRow("service refuses the answer") << 400 << false;
        QTest::newRow("service fails") << 500 << false;
        QTest::newRow("session expired") << 401 << false;
        QTest::newRow("microphone refused") << 0 << true;
    }
    void failedAnswerReleasesEverything()
    {
        QFETCH(int, serviceStatus);
        QFETCH(bool, refuseMicrophone);
        CallRig rig;
        rig.stack.refuseMicrophone = refuseMicrophone;
        // A status of 0 means that no fault is injected, as in the row where the microphone is
        // what fails.
        if (serviceStatus)
            rig.f.service->injectFault({ServiceFault::Status, QStringLiteral("/api/calls/"), "POST", serviceStatus});
        const QString id = rig.ring();
        QVERIFY(!ServiceFixture::wait(rig.calls->answer()));
        QCOMPARE(rig.calls->getState(), State::Idle);
        QCOMPARE(rig.stack.liveCaptures(), 0);
        // The loop also covers a sequence that failed before it made a connection; the list is
        // then empty and there is nothing to check.
        for (const auto &pc : rig.stack.connections)
            QVERIFY(pc->closed);
        QVERIFY(!rig.calls->hasMedia());
        // A failed answer is cleaned up locally: it returns to Idle without sending a terminate or
        // a reject.
        QCOMPARE(rig.sent(id, QStringLiteral("terminate")), 0);
        QCOMPARE(rig.sent(id, QStringLiteral("reject")), 0);
        // The service stays usable for the next call.
        rig.ring(QStringLiteral("Omar"));
        QCOMPARE(rig.calls->getState(), State::Ringing);
    }

    void declineSendsOneReject()
    {
        CallRig rig;
        const QString id = rig.ring();
        ServiceFixture::wait(rig.calls->decline());
        QCOMPARE(rig.calls->getState(), State::Idle);
        QCOMPARE(rig.sent(id, QStringLiteral("reject")), 1);
        QCOMPARE(rig.sent(id, QStringLiteral("terminate")), 0);
        QCOMPARE(rig.desk->call(id)->status, CallDesk::Status::Rejected);
        // Ending is shown before Idle, so a listener sees that the reject is under way.
        QCOMPARE(rig.states, (QList<State>{State::Ringing, State::Ending, State::Idle}));
        // Without a call there is nothing to decline.
        ServiceFixture::wait(rig.calls->decline());
        QCOMPARE(rig.sent(id, QStringLiteral("reject")), 1);
    }

    void hangUpSendsOneTerminate()
    {
        CallRig rig;
        const QString id = rig.answered();
        ServiceFixture::wait(rig.calls->hangUp());
        QCOMPARE(rig.calls->getState(), State::Idle);
        QCOMPARE(rig.sent(id, QStringLiteral("terminate")), 1);
        QCOMPARE(rig.sent(id, QStringLiteral("reject")), 0);
        QCOMPARE(rig.stack.liveCaptures(), 0);
        QVERIFY(rig.stack.lastConnection()->closed);
        QCOMPARE(rig.desk->call(id)->status, CallDesk::Status::Terminated);
        // The earlier entries come from ringing and answering, so just the last two states are
        // compared.
        QCOMPARE(rig.states.mid(rig.states.size() - 2), (QList<State>{State::Ending, State::Idle}));
    }

    void refusedEndingsStillReturnToIdle_data()
    {
        QTest::addColumn<bool>("decline");
        QTest::newRow("reject refused") << true;
        QTest::newRow("terminate refused") << false;
    }
    void refusedEndingsStillReturnToIdle()
    {
        QFETCH(bool, decline);
        CallRig rig;
        decline ? rig.ring() : rig.answered();
        // The fault goes in after the set-up. It matches any POST below this path, so injected
        // earlier it would also hit the answer that makes the call active.
        rig.f.service->injectFault({ServiceFault::Status, QStringLiteral("/api/calls/"), "POST", 500});
        ServiceFixture::wait(decline ? rig.calls->decline() : rig.calls->hangUp());
        QCOMPARE(rig.calls->getState(), State::Idle);
        QCOMPARE(rig.stack.liveCaptures(), 0);
    }

    // A second ending of a call that is already over leaves the next call alone: the two endings
    // run together, the one the service answers late finishes after a new call has rung.
    void lateSecondEndingLeavesTheNextCall_data()
    {
        QTest::addColumn<bool>("decline");
        QTest::newRow("hang-up twice") << false;
        QTest::newRow("decline twice") << true;
    }
    void lateSecondEndingLeavesTheNextCall()
    {
        QFETCH(bool, decline);
        CallRig rig;
        const QString first = decline ? rig.ring() : rig.answered();
        // Whichever ending reaches the service second is answered late.
        rig.f.service->injectFault(
            {ServiceFault::Delay, QStringLiteral("/api/calls/") + first, "POST", 0, ServiceFault::untilReleased, 1, QByteArray(), 1});
        // Both endings start before either is waited for, so two requests for the same call are on
        // their way at once.
        auto one = decline ? rig.calls->decline() : rig.calls->hangUp();
        auto two = decline ? rig.calls->decline() : rig.calls->hangUp();
        // The ending that is answered first is enough to reach Idle; the other is still held at
        // the service while the next call rings.
        QTRY_COMPARE(rig.calls->getState(), State::Idle);
        const QString next = rig.ring(QStringLiteral("Omar"));
        QCOMPARE(rig.calls->getState(), State::Ringing);
        QVERIFY(rig.f.release());
        ServiceFixture::wait(std::move(one));
        ServiceFixture::wait(std::move(two));
        // Both endings did send their request. The checks that follow show that the late one,
        // finishing last, cleared neither the id, the name nor the state of the new call.
        QCOMPARE(rig.sent(first, decline ? QStringLiteral("reject") : QStringLiteral("terminate")), 2);
        QCOMPARE(rig.calls->getState(), State::Ringing);
        QCOMPARE(rig.calls->callIdText(), next);
        QCOMPARE(rig.calls->customerNameText(), QStringLiteral("Omar"));
        QCOMPARE(rig.states.last(), State::Ringing);
        // Answering the new call shows that more than its visible state survived: it can still be
        // taken through to active.
        QVERIFY(ServiceFixture::wait(rig.calls->answer()));
        QCOMPARE(rig.sent(next, QStringLiteral("answer")), 1);
    }

    // With more than one STUN server, a ringing call looks for the first reachable one, and the
    // answer hands only that one to the stack.
    void answerUsesTheFirstReachableStunServer()
    {
        StunResponder silent(StunResponder::Mode::Silent);
        StunResponder alive(StunResponder::Mode::Answer);
        const QStringList configured{silent.server(), alive.server()};
        CallRig rig;
        // This replaces the rig's CallService with one that knows two servers. The rig's state
        // recording was tied to the old object, so this test reads getters and not states.
        rig.calls = std::make_unique<CallService>(rig.api.get(), &rig.stack, webrtc::Configuration{configured}, &rig.clock);
        QCOMPARE(rig.calls->stunServers(), configured);
        rig.ring();
        // Both servers are asked without waiting for one to fail first. The silent one has
        // received its request and the other has already replied before the clock moves.
        QTRY_COMPARE(silent.requests, 1);
        QTRY_COMPARE(alive.answers, 1);
        QCoreApplication::processEvents();
        // The earlier server is waited for until the limit, never longer.
        QCOMPARE(rig.calls->stunServers(), configured);
        rig.clock.advance(webrtc::StunProbe::limit);
        // Once the limit has passed, the silent server is given up and the list shrinks from two
        // entries to the one that replied.
        QTRY_COMPARE(rig.calls->stunServers(), QStringList{alive.server()});
        QVERIFY(ServiceFixture::wait(rig.calls->answer()));
        QCOMPARE(rig.stack.lastConnection()->configuration.iceServers, QStringList{alive.server()});
    }

    void endedElsewhere_data()
    {
        QTest::addColumn<bool>("answerFirst");
        QTest::addColumn<bool>("sameId");
        QTest::addColumn<int>("expectedState");
        QTest::addColumn<int>("terminates");
        // The last column counts terminate requests. A ringing call that ended elsewhere is just
        // dropped, while an active one is also terminated at the service. A notice with another id
        // changes nothing in either state.
        QTest::newRow("ringing, same call") << false << true << int(State::Idle) << 0;
        QTest::newRow("ringing, other call") << false << false << int(State::Ringing) << 0;
        QTest::newRow("active, same call") << true << true << int(State::Idle) << 1;
        QTest::newRow("active, other call") << true << false << int(State::Active) << 0;
    }
    void endedElsewhere()
    {
        QFETCH(bool, answerFirst);
        QFETCH(bool, sameId);
        CallRig rig;
        const QString id = answerFirst ? rig.answered() : rig.ring();
        const int before = rig.callRequests();
        rig.calls->endedElsewhere(sameId ? id : QStringLiteral("call_someone_else"));
        QFETCH(int, expectedState);
        QTRY_COMPARE(int(rig.calls->getState()), expectedState);
        QFETCH(int, terminates);
        QTRY_COMPARE(rig.sent(id, QStringLiteral("terminate")), terminates);
        // For a ringing call the total number of call requests must not change, which also rules
        // out a reject.
        if (!answerFirst)
            QCOMPARE(rig.callRequests(), before);
        if (expectedState == int(State::Idle))
            QCOMPARE(rig.stack.liveCaptures(), 0);
    }

    // Ending a call while the answer is still being set up stops the answering sequence: the
    // service never comes back to connecting or active, and what the sequence made is released.
    void endWhileConnecting_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("heldAt");
        QTest::addColumn<QString>("expectedAction");
        // Two places to hold the answer times three ways to end the call give six rows. A call
        // ended elsewhere expects a terminate, since answering has already begun.
        for (const QString held : {QStringLiteral("microphone"), QStringLiteral("remote offer")}) {
            QTest::addRow("hang-up, %s", qPrintable(held)) << "hangUp" << held << "terminate";
            QTest::addRow("decline, %s", qPrintable(held)) << "decline" << held << "reject";
            QTest::addRow("ended elsewhere, %s", qPrintable(held)) << "endedElsewhere" << held << "terminate";
        }
    }
    void endWhileConnecting()
    {
        QFETCH(QString, how);
        QFETCH(QString, heldAt);
        QFETCH(QString, expectedAction);
        CallRig rig;
        // The gate is closed before answer() starts, so the sequence stops at the chosen step and
        // the ending arrives in the middle of it.
        fake::Gate &gate = heldAt == QLatin1String("microphone") ? rig.stack.mediaGate : rig.stack.remoteGate;
        gate.close();
        const QString id = rig.ring();
        auto answering = rig.calls->answer();
        // No event loop runs between answer() and this check, so the state must change to
        // Connecting within the call itself.
        QCOMPARE(rig.calls->getState(), State::Connecting);

        if (how == QLatin1String("hangUp"))
            ServiceFixture::wait(rig.calls->hangUp());
        else if (how == QLatin1String("decline"))
            ServiceFixture::wait(rig.calls->decline());
        else
            rig.calls->endedElsewhere(id);
        QTRY_COMPARE(rig.calls->getState(), State::Idle);

        // The gate opens after the state has reached Idle. The held sequence then resumes with its
        // call already gone and must notice that, give up and return false.
        gate.open();
        QVERIFY(!ServiceFixture::wait(std::move(answering)));
        // Whatever the ended answer left queued runs now; none of it may bring the call back.
        QCoreApplication::processEvents();
        QCOMPARE(rig.calls->getState(), State::Idle);
        QCOMPARE(rig.states.last(), State::Idle);
        QCOMPARE(rig.states.count(State::Connecting), 1);
        QVERIFY(!rig.states.contains(State::Active));
        QCOMPARE(rig.stack.liveCaptures(), 0);
        for (const auto &pc : rig.stack.connections)
            QVERIFY(pc->closed);
        QVERIFY(!rig.calls->hasMedia());
        QCOMPARE(rig.sent(id, QStringLiteral("answer")), 0);
        QCOMPARE(rig.sent(id, expectedAction), 1);
        // The ending is the one call request of the whole test; no answer went out before or after
        // it.
        QCOMPARE(rig.callRequests(), 1);
    }

    void connectionDrop_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<bool>("hangsUp");
        QTest::newRow("failed") << int(webrtc::ConnectionState::Failed) << true;
        QTest::newRow("closed") << int(webrtc::ConnectionState::Closed) << true;
        // In WebRTC a disconnected connection can recover by itself, so it does not end the call,
        // while failed and closed do.
        QTest::newRow("disconnected") << int(webrtc::ConnectionState::Disconnected) << false;
    }
    void connectionDrop()
    {
        QFETCH(int, report);
        QFETCH(bool, hangsUp);
        CallRig rig;
        const QString id = rig.answered();
        const qsizetype changes = rig.states.size();
        // The service acts on the report as it is emitted: a hang-up starts at once or not at all.
        rig.stack.lastConnection()->setState(webrtc::ConnectionState(report));
        if (hangsUp) {
            // The count must grow before the event loop runs again, which shows that the hang-up
            // began inside the state report. Idle and the terminate request follow later and are
            // polled for.
            QVERIFY(rig.states.size() > changes);
            QTRY_COMPARE(rig.calls->getState(), State::Idle);
            QTRY_COMPARE(rig.sent(id, QStringLiteral("terminate")), 1);
            QCOMPARE(rig.stack.liveCaptures(), 0);
        } else {
            QCOMPARE(rig.states.size(), changes);
            QCOMPARE(rig.calls->getState(), State::Active);
            QVERIFY(rig.calls->hasMedia());
        }
    }

    void muteAndSpeakerAcrossCalls()
    {
        CallRig rig;
        // The speaker choice works without a call and holds for later calls.
        QVERIFY(rig.calls->isSpeakerOn());
        ServiceFixture::wait(rig.calls->toggleSpeaker());
        QVERIFY(!rig.calls->isSpeakerOn());
        QCOMPARE(rig.stack.routes, QList<bool>{false});

        rig.answered();
        // The second false comes from answering: the saved speaker choice is sent to the stack
        // again for the new call.
        QCOMPARE(rig.stack.routes, (QList<bool>{false, false}));
        // The plain pointer stays valid because the stack keeps the stream in its list.
        fake::Stream *stream = rig.stack.streams.last().get();
        ServiceFixture::wait(rig.calls->toggleMute());
        QVERIFY(rig.calls->isMuted());
        QVERIFY(!stream->track()->enabled());
        ServiceFixture::wait(rig.calls->toggleMute());
        QVERIFY(stream->track()->enabled());
        // This third toggle leaves the call muted when it is hung up, so the checks below show
        // that ending a call resets mute but keeps the speaker choice.
        ServiceFixture::wait(rig.calls->toggleMute());
        ServiceFixture::wait(rig.calls->hangUp());

        QVERIFY(!rig.calls->isMuted());
        QVERIFY(!rig.calls->isSpeakerOn());
        rig.answered();
        QVERIFY(!rig.calls->isMuted());
        QVERIFY(rig.stack.streams.last()->track()->enabled());
        QCOMPARE(rig.stack.routes.last(), false);
    }

    void elapsedCountsFromActive()
    {
        CallRig rig;
        rig.stack.gatherAtOnce = false;
        rig.ring();
        auto answering = rig.calls->answer();
        rig.clock.advance(1s);
        QCOMPARE(rig.calls->elapsed(), 0ms);
        // 1 s + 2 s reach the gathering limit of 3000 ms and let the answer go out. None of that
        // time is counted, as elapsed() starts from the moment the call becomes active.
        rig.clock.advance(2s);
        QVERIFY(ServiceFixture::wait(std::move(answering)));
        QCOMPARE(rig.calls->elapsed(), 0ms);
        rig.clock.advance(1s);
        QCOMPARE(rig.calls->elapsed(), 1000ms);
        rig.clock.advance(1s);
        QCOMPARE(rig.calls->elapsed(), 2000ms);
        ServiceFixture::wait(rig.calls->hangUp());
        // The duration is not kept after the call; it is back to zero once the state is Idle.
        QCOMPARE(rig.calls->elapsed(), 0ms);
    }

    void disposeTerminatesAnAnsweredCall()
    {
        CallRig rig;
        const QString id = rig.answered();
        // The spy is attached after the call is active, so it counts just the signals sent from
        // dispose() on.
        QSignalSpy changed(rig.calls.get(), &CallService::changed);
        ServiceFixture::wait(rig.calls->dispose());
        QCOMPARE(rig.sent(id, QStringLiteral("terminate")), 1);
        QCOMPARE(rig.desk->call(id)->status, CallDesk::Status::Terminated);
        QCOMPARE(rig.stack.liveCaptures(), 0);
        QVERIFY(rig.stack.lastConnection()->closed);
        // dispose() ends the call at the service and releases the media, but sends no changed
        // signal to its listeners.
        QCOMPARE(changed.count(), 0);
        // A disposed service takes no more calls.
        rig.calls->incoming(QStringLiteral("late"), QStringLiteral("Omar"), std::nullopt, offerText);
        QCOMPARE(changed.count(), 0);
    }

    void disposeLeavesARingingCallAlone()
    {
        CallRig rig;
        const QString id = rig.ring();
        ServiceFixture::wait(rig.calls->dispose());
        // Unlike an answered call, a ringing one is not ended at the service by dispose(), and its
        // record there keeps the status Ringing.
        QCOMPARE(rig.callRequests(), 0);
        QCOMPARE(rig.desk->call(id)->status, CallDesk::Status::Ringing);
        // The ring timer must be cancelled as well, or it would fire later on a service that has
        // been disposed.
        QCOMPARE(rig.clock.pendingTimers(), 0);
    }
};

// A QCoreApplication is enough here because the media stack is a fake; it supplies the event loop
// that the waits rely on.
QTEST_GUILESS_MAIN(TestCallService)
#include "tst_call_service.moc"
