/*
 * Tests Push, which links the phone's native push channel to the service's device registrations
 * and to the call service. PushRig signs a client in to a local fake service and builds a
 * CallService and a Push on top of it, while FakeNative plays the phone at the other end of the
 * channel. Events from the phone are simulated with invokeApp, and effects are read from the
 * requests the service received, the captured log and the call state. Push must be started before
 * it accepts such events, and after stop the channel no longer leads to it.
 */
#include "call_service.h"
#include "fake_clock.h"
#include "fake_webrtc.h"
#include "log_capture.h"
#include "native_channel.h"
#include "push.h"
#include "service_calls.h"
#include "service_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using State = CallService::CallState;

namespace {

const QString offerText = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n");

// The phone's native side as the channel sees it: answers "register" as told and records every
// call it gets.
struct FakeNative
{
    // The handler captures this and the destructor removes it. Tests create the rig first, so this
    // object is destroyed while the rig's channel still exists.
    explicit FakeNative(MethodChannel &channel) : channel(channel)
    {
        channel.setNativeHandler([this](QString method, QVariant argument) -> QCoro::Task<QVariant> {
            return answer(this, method, argument);
        });
    }
    ~FakeNative() { channel.setNativeHandler({}); }

    // A static coroutine that takes the object as a parameter, so its frame holds everything it
    // needs after the short-lived handler call has returned.
    static QCoro::Task<QVariant> answer(FakeNative *self, QString method, QVariant argument)
    {
        self->calls.append({method, argument});
        if (method == QLatin1String("register")) {
            // Only "register" can be made to fail. Other methods, such as "registerVoip" and
            // "callAnswered", are recorded and answered with null.
            if (self->registerFails)
                throw ChannelError(QStringLiteral("denied"), QStringLiteral("push registration failed"));
            co_return self->registerAnswer;
        }
        co_return QVariant();
    }
    // Just the method names in call order, for tests that care about sequence or count and not
    // about arguments.
    QStringList methods() const
    {
        QStringList m;
        for (const auto &c : calls)
            m << c.first;
        return m;
    }

    MethodChannel &channel;
    QVariant registerAnswer;
    bool registerFails = false;
    QList<std::pair<QString, QVariant>> calls;
};

// A signed-in session with everything Push depends on. The constructor does not start Push, so a
// test can first attach a native side or inject a fault.
struct PushRig
{
    PushRig()
    {
        api = f.makeClient();
        // Signing in comes first because device registrations and call actions are made in the
        // name of the signed-in user.
        ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        calls = std::make_unique<CallService>(api.get(), &stack, webrtc::Configuration{}, &clock);
        push = std::make_unique<Push>(api.get(), calls.get(), channel);
    }
    // Device registrations that reached the service, as "KIND token".
    QStringList registrations() const
    {
        QStringList list;
        for (const auto &r : f.service->received) {
            if (r.method == "POST" && r.path == QLatin1String("/api/notifications/devices")) {
                const QJsonObject body = QJsonDocument::fromJson(r.body).object();
                list << body.value(QStringLiteral("kind")).toString() + QLatin1Char(' ')
                            + body.value(QStringLiteral("token")).toString();
                // An unexpected platform adds an extra entry, so any comparison with the expected
                // list fails without each test having to check the field.
                if (body.value(QStringLiteral("platform")).toString() != QLatin1String("IOS"))
                    list << QStringLiteral("<wrong platform>");
            }
        }
        return list;
    }
    // Returns the raw query of each DELETE request, still percent-encoded, so that the encoding of
    // the token can be checked exactly.
    QStringList deletions() const
    {
        QStringList list;
        for (const auto &r : f.service->received) {
            if (r.method == "DELETE")
                list << r.rawQuery;
        }
        return list;
    }

    // Members are destroyed in reverse order: push goes before the call service and the channel it
    // uses, and those go before the client, the fake clock's users and the service fixture.
    ServiceFixture f;
    std::unique_ptr<ApiClient> api;
    FakeClock clock;
    fake::Stack stack;
    MethodChannel channel{QStringLiteral("app.tolvan.inbox/push")};
    std::unique_ptr<CallService> calls;
    std::unique_ptr<Push> push;
};

} // namespace

class TestPush : public QObject
{
    Q_OBJECT
private slots:
    // Only a real, non-empty token is registered. "pending" is also a string but means that the
    // token will be delivered later, so it must not be sent to the service as if it were one.
    void startRegisters_data()
    {
        QTest::addColumn<QVariant>("registerAnswer");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("logLines");
        QTest::newRow("token") << QVariant(QStringLiteral("a1b2c3d4e5f6a7b8"))
                               << QStringList{"ALERT a1b2c3d4e5f6a7b8"}
                               << QStringList{QStringLiteral("[Push] Registered ALERT token (a1b2c3d4…)")};
        QTest::newRow("pending") << QVariant(QStringLiteral("pending")) << QStringList() << QStringList();
        QTest::newRow("empty token") << QVariant(QString()) << QStringList() << QStringList();
        QTest::newRow("refused") << QVariant() << QStringList() << QStringList();
        QTest::newRow("boolean false") << QVariant(false) << QStringList() << QStringList();
    }
    void startRegisters()
    {
        QFETCH(QVariant, registerAnswer);
        PushRig rig;
        FakeNative native(rig.channel);
        native.registerAnswer = registerAnswer;
        // Set up before start, since the lines of interest are written while start runs.
        LogCapture log("tolvan.push");
        ServiceFixture::wait(rig.push->start());
        QTEST(rig.registrations(), "expected");
        QTEST(log.lines, "logLines");
        // "registerVoip" follows "register" in every case.
        QCOMPARE(native.methods(), (QStringList{"register", "registerVoip"}));
    }

    void tokensDeliveredLater_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("kind");
        QTest::newRow("alert token") << "apnsToken" << "ALERT";
        QTest::newRow("voip token") << "voipToken" << "VOIP";
    }
    void tokensDeliveredLater()
    {
        QFETCH(QString, method);
        QFETCH(QString, kind);
        PushRig rig;
        FakeNative native(rig.channel);
        native.registerAnswer = QStringLiteral("pending");
        LogCapture log("tolvan.push");
        ServiceFixture::wait(rig.push->start());
        QCOMPARE(rig.registrations(), QStringList());
        // invokeApp goes from the native side to the app, the way a phone delivers a token once it
        // has one. The method name decides the kind: apnsToken gives ALERT and voipToken gives
        // VOIP.
        const QVariant result = ServiceFixture::wait(rig.channel.invokeApp(method, QStringLiteral("0123456789abcdef")));
        QVERIFY(result.isNull());
        QCOMPARE(rig.registrations(), QStringList{kind + " 0123456789abcdef"});
        QCOMPARE(log.lines, QStringList{QStringLiteral("[Push] Registered %1 token (01234567…)").arg(kind)});
        // The second half of the token must not appear in any line, whatever the wording of the
        // log.
        for (const QString &line : log.lines)
            QVERIFY(!line.contains(QLatin1String("89abcdef")));
    }

    void refusedRegistrationIsLogged()
    {
        PushRig rig;
        FakeNative native(rig.channel);
        native.registerAnswer = QStringLiteral("tok-12345678-xyz");
        // Makes the service answer the registration with status 500. The failure is logged with a
        // readable message and must not stop the start sequence, so "registerVoip" still follows.
        rig.f.service->injectFault({ServiceFault::Status, QStringLiteral("/api/notifications/devices"), "POST", 500});
        LogCapture log("tolvan.push");
        ServiceFixture::wait(rig.push->start());
        QCOMPARE(log.lines, QStringList{QStringLiteral(
                                "[Push] Failed to register ALERT token: This device could not be registered for notifications")});
        QCOMPARE(native.methods(), (QStringList{"register", "registerVoip"}));
    }

    // No FakeNative is attached, so the first native call finds no handler. This is reported in
    // one line, with the reason in brackets.
    void noNativeBridge()
    {
        PushRig rig;
        LogCapture log("tolvan.push");
        ServiceFixture::wait(rig.push->start());
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.first().startsWith(QStringLiteral("[Push] No native push bridge — nothing registered (")),
                 qPrintable(log.lines.first()));
        QVERIFY(log.lines.first().endsWith(QLatin1Char(')')));
        QCOMPARE(rig.registrations(), QStringList());
    }

    // Differs from a missing bridge: the native side exists but refuses with an error. Start then
    // ends before "registerVoip", and nothing is logged.
    void nativeErrorStopsSilently()
    {
        PushRig rig;
        FakeNative native(rig.channel);
        native.registerFails = true;
        LogCapture log("tolvan.push");
        ServiceFixture::wait(rig.push->start());
        QCOMPARE(native.methods(), QStringList{"register"});
        QCOMPARE(log.lines, QStringList());
    }

    // A call needs both an id and a non-empty offer to ring. Name and number are optional and have
    // fallbacks for display.
    void incomingCall_data()
    {
        QTest::addColumn<QVariantMap>("push");
        QTest::addColumn<bool>("rings");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        const QVariantMap full{{"callId", "c1"}, {"offer", offerText}, {"customerName", "Salma"},
                               {"from", "+96899001122"}, {"conversationId", "conv1"}};
        QTest::newRow("complete") << full << true << "Salma" << "+96899001122";
        QVariantMap noName = full;
        noName.remove("customerName");
        noName.remove("from");
        QTest::newRow("no name, no number") << noName << true << "Unknown" << "";
        QVariantMap noId = full;
        noId.remove("callId");
        QTest::newRow("no call id") << noId << false << "" << "";
        QVariantMap emptyOffer = full;
        emptyOffer["offer"] = QString();
        QTest::newRow("empty offer") << emptyOffer << false << "" << "";
        QVariantMap noOffer = full;
        noOffer.remove("offer");
        QTest::newRow("no offer") << noOffer << false << "" << "";
    }
    void incomingCall()
    {
        QFETCH(QVariantMap, push);
        QFETCH(bool, rings);
        PushRig rig;
        FakeNative native(rig.channel);
        // The app's handler on the channel is installed by start; before that invokeApp would find
        // nobody to take the message.
        ServiceFixture::wait(rig.push->start());
        ServiceFixture::wait(rig.channel.invokeApp(QStringLiteral("incomingCall"), push));
        QCOMPARE(rig.calls->getState(), rings ? State::Ringing : State::Idle);
        if (rings) {
            QCOMPARE(rig.calls->callIdText(), QStringLiteral("c1"));
            QTEST(rig.calls->customerNameText(), "name");
            QTEST(rig.calls->fromText(), "from");
            // An absent number must stay absent. The text form is empty in that case, so the
            // optional is what tells a missing number from a known one.
            QCOMPARE(rig.calls->getFrom().has_value(), push.contains("from"));
        }
    }

    // "setup" describes the call before the action, and the other columns what holds after it. An
    // empty sentAction means that no call request may reach the service.
    void callAction_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<int>("callAnswered");
        QTest::addColumn<QString>("sentAction");
        QTest::newRow("answer") << "ringing" << "answer" << int(State::Active) << false << 1 << "answer";
        QTest::newRow("answer refused") << "ringing, refused" << "answer" << int(State::Idle) << false << 0 << "answer";
        QTest::newRow("answer without a call") << "idle" << "answer" << int(State::Idle) << false << 0 << "";
        QTest::newRow("end") << "active" << "end" << int(State::Idle) << false << 0 << "terminate";
        QTest::newRow("reset") << "active" << "reset" << int(State::Idle) << false << 0 << "terminate";
        QTest::newRow("mute") << "active" << "mute" << int(State::Active) << true << 0 << "";
        // The call service offers a toggle, while the phone sends a definite state. A repeated
        // "mute" must therefore leave the call muted instead of flipping it back.
        QTest::newRow("mute while muted") << "active, muted" << "mute" << int(State::Active) << true << 0 << "";
        QTest::newRow("unmute") << "active, muted" << "unmute" << int(State::Active) << false << 0 << "";
        QTest::newRow("unmute while not muted") << "active" << "unmute" << int(State::Active) << false << 0 << "";
        QTest::newRow("unknown action") << "active" << "hold" << int(State::Active) << false << 0 << "";
    }
    void callAction()
    {
        QFETCH(QString, setup);
        QFETCH(QString, action);
        PushRig rig;
        FakeNative native(rig.channel);
        ServiceFixture::wait(rig.push->start());
        // The fake service owns its call desk as a child object. The call is registered there
        // first, and the id it returns is used on the app's side too, so both ends mean the same
        // call.
        CallDesk *desk = rig.f.service->findChild<CallDesk *>();
        QString id;
        if (setup != QLatin1String("idle")) {
            id = desk->addCall(offerText, QStringLiteral("Salma"), QString());
            rig.calls->incoming(id, QStringLiteral("Salma"), std::nullopt, offerText);
        }
        // The setup text is matched by its beginning and end, so "active, muted" both answers the
        // call and mutes it, while "ringing, refused" does neither and only arms the fault.
        if (setup.startsWith(QLatin1String("active")))
            QVERIFY(ServiceFixture::wait(rig.calls->answer()));
        if (setup.endsWith(QLatin1String("muted")))
            ServiceFixture::wait(rig.calls->toggleMute());
        if (setup.endsWith(QLatin1String("refused")))
            rig.f.service->injectFault({ServiceFault::Status, QStringLiteral("/api/calls/"), "POST", 400});
        // Marks where the setup ends. In the "end" row the setup has already sent an answer
        // request; counting from here leaves just "terminate".
        const int requestsBefore = rig.f.service->received.size();

        ServiceFixture::wait(rig.channel.invokeApp(QStringLiteral("callAction"), action));
        QTEST(int(rig.calls->getState()), "state");
        QTEST(rig.calls->isMuted(), "muted");
        // The phone is told "callAnswered" only when its own answer action succeeds. Answering
        // through the call service in the setup does not count, which is why the active rows
        // expect 0.
        QTEST(int(native.methods().count(QStringLiteral("callAnswered"))), "callAnswered");
        QFETCH(QString, sentAction);
        QStringList actions;
        for (const auto &r : rig.f.service->received.mid(requestsBefore)) {
            if (r.path.startsWith(QLatin1String("/api/calls/")))
                actions << QJsonDocument::fromJson(r.body).object().value(QStringLiteral("action")).toString();
        }
        QCOMPARE(actions, sentAction.isEmpty() ? QStringList() : QStringList{sentAction});
    }

    void otherMessagesAreAccepted()
    {
        PushRig rig;
        FakeNative native(rig.channel);
        ServiceFixture::wait(rig.push->start());
        QSignalSpy opened(rig.push.get(), &Push::openConversation);
        QVERIFY(ServiceFixture::wait(rig.channel.invokeApp(QStringLiteral("openConversation"), QStringLiteral("conv9"))).isNull());
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("conv9"));
        // A method the app does not know is accepted with a null result, so a newer native side
        // does not run into an error.
        QVERIFY(ServiceFixture::wait(rig.channel.invokeApp(QStringLiteral("somethingNew"), 5)).isNull());
    }

    // An empty string means that no token of that kind is delivered. With both present, the alert
    // token is deleted before the VoIP token.
    void stopUnregisters_data()
    {
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("voip");
        QTest::addColumn<QStringList>("deletes");
        QTest::newRow("only a VoIP token") << "" << "voip-token-1" << QStringList{"token=voip-token-1"};
        QTest::newRow("both tokens, alert first") << "alert-token-1" << "voip-token-1"
                                                  << QStringList{"token=alert-token-1", "token=voip-token-1"};
        // Each reserved character must be escaped: & becomes %26, = becomes %3D and + becomes %2B.
        // Left as it is, the & would end the token after "a", and the service would look for the
        // wrong device.
        QTest::newRow("token with reserved characters") << "a&b=c #d+e/f" << ""
                                                        << QStringList{"token=a%26b%3Dc%20%23d%2Be%2Ff"};
    }
    void stopUnregisters()
    {
        QFETCH(QString, alert);
        QFETCH(QString, voip);
        PushRig rig;
        QSqlQuery before(rig.f.service->db);
        QVERIFY(before.exec(QStringLiteral("SELECT COUNT(*) FROM devices")) && before.next());
        const int seeded = before.value(0).toInt();
        FakeNative native(rig.channel);
        // Without an alert token the native side answers null, which start treats as a refusal, so
        // nothing is registered for that kind.
        native.registerAnswer = alert.isEmpty() ? QVariant() : QVariant(alert);
        ServiceFixture::wait(rig.push->start());
        if (!voip.isEmpty())
            ServiceFixture::wait(rig.channel.invokeApp(QStringLiteral("voipToken"), voip));
        // The service also lists devices of its own seed; count ours on top of those.
        QSqlQuery count(rig.f.service->db);
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM devices")) && count.next());
        // Confirms that the tokens really were stored before stop is tried; with both present the
        // count is two above the seeded number.
        QCOMPARE(count.value(0).toInt(), seeded + int(!alert.isEmpty()) + int(!voip.isEmpty()));

        ServiceFixture::wait(rig.push->stop());
        QTEST(rig.deletions(), "deletes");
        // stop also forgets the tokens locally, so this object holds no token that the service has
        // already removed.
        QVERIFY(!rig.push->alertToken && !rig.push->voipToken);
        // The service found and removed exactly the registered tokens.
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM devices")) && count.next());
        QCOMPARE(count.value(0).toInt(), seeded);
    }

    // Signing out must not depend on the network: the connection is dropped on the delete request,
    // yet stop completes without an exception and the token is forgotten.
    void stopIgnoresFailures()
    {
        PushRig rig;
        FakeNative native(rig.channel);
        native.registerAnswer = QStringLiteral("alert-token-2");
        ServiceFixture::wait(rig.push->start());
        rig.f.service->injectFault({ServiceFault::Drop, QStringLiteral("/api/notifications/devices"), "DELETE", 0, 0, 10});
        ServiceFixture::wait(rig.push->stop());
        QVERIFY(!rig.push->alertToken);
    }

    // After sign-out the native side can no longer reach the session's call service.
    void stopRemovesTheHandler()
    {
        PushRig rig;
        FakeNative native(rig.channel);
        ServiceFixture::wait(rig.push->start());
        QVERIFY(rig.channel.hasMethodCallHandler());
        ServiceFixture::wait(rig.push->stop());
        QVERIFY(!rig.channel.hasMethodCallHandler());
        // Set only when the expected error type is caught; another exception would leave the test
        // as a failure of its own.
        bool missing = false;
        try {
            ServiceFixture::wait(rig.channel.invokeApp(
                QStringLiteral("incomingCall"), QVariantMap{{"callId", "late"}, {"offer", offerText}}));
        } catch (const MissingPluginError &) {
            missing = true;
        }
        QVERIFY(missing);
        // The late message left no trace: the call service still exists but was not made to ring.
        QCOMPARE(rig.calls->getState(), State::Idle);
    }

    // A stopped session's push leaves the next session's handler in place.
    void stopLeavesAnotherSessionsHandler()
    {
        PushRig rig;
        FakeNative native(rig.channel);
        ServiceFixture::wait(rig.push->start());
        // Stands for the next session on the same channel. Its start replaces the handler of the
        // first Push, so the stop below must notice that the current handler is not its own and
        // leave it alone.
        Push next(rig.api.get(), rig.calls.get(), rig.channel);
        ServiceFixture::wait(next.start());
        ServiceFixture::wait(rig.push->stop());
        QVERIFY(rig.channel.hasMethodCallHandler());
        ServiceFixture::wait(rig.channel.invokeApp(QStringLiteral("incomingCall"),
                                                   QVariantMap{{"callId", "c2"}, {"offer", offerText}}));
        // Shows that the remaining handler works and is not just present: a call delivered after
        // the old session's stop still rings.
        QCOMPARE(rig.calls->getState(), State::Ringing);
    }
};

QTEST_GUILESS_MAIN(TestPush)
#include "tst_push.moc"
