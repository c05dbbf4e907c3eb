#include "api_client.h"
#include "call_service.h"
#include "calls/call_alert.h"
#include "calls/call_overlay_state.h"
#include "chat_store.h"
#include "fake_clock.h"
#include "fake_webrtc.h"
#include "native_channel.h"
#include "native_channel_dbus.h"
#include "notification_server.h"
#include "service_calls.h"
#include "ui_fixture.h"
#include "webrtc/gst_media_stack.h"
#include "webrtc/gst_ring_tone.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

using State = CallService::CallState;
using namespace std::chrono_literals;

namespace {

webrtc::GstAudioSettings testAudio()
{
    webrtc::GstAudioSettings audio;
    audio.source = QStringLiteral("audiotestsrc is-live=true wave=sine freq=660");
    audio.sink = QStringLiteral("fakesink sync=false");
    return audio;
}

// The "action" of every request the service received for one call, in order.
QStringList actionsFor(const TolvanService &service, const QString &callId)
{
    QStringList actions;
    for (const auto &r : service.received)
        if (r.method == "POST" && r.path == QStringLiteral("/api/calls/") + callId)
            actions << QJsonDocument::fromJson(r.body).object().value(QStringLiteral("action")).toString();
    return actions;
}

// The whole signed-in frame with real calls: the stand-in service's far end offers a tone over
// WebRTC, the app answers with GStreamer test audio, and the desktop side shows its notifications
// on a notification-server double on a private session bus.
struct CallFrame
{
    PrivateBus bus;
    bool busStarted = bus.start();
    std::unique_ptr<ServerOnBus> notifications;
    MethodChannel channel{QStringLiteral("app.tolvan.inbox/push")};
    std::unique_ptr<DesktopNativeSide> desktop;
    webrtc::GstMediaStack stack{testAudio()};
    QTemporaryDir data;
    UiFixture ui;
    CallDesk *desk = nullptr;

    CallFrame()
    {
        if (busStarted) {
            notifications = std::make_unique<ServerOnBus>(bus.connect(QStringLiteral("server")));
            desktop = std::make_unique<DesktopNativeSide>(channel, bus.connect(QStringLiteral("app")));
        }
        ui.env.media = &stack;
        ui.env.pushChannel = &channel;
        ui.env.databaseDirectory = data.path();
        // Loopback needs no STUN, and unreachable STUN servers hold the gathering up.
        ui.env.config.stunServers.clear();
        desk = ui.f.service->findChild<CallDesk *>();
    }

    // Signed in with the realtime stream open, so that a ringing call reaches the app.
    bool signIn(QSize size = QSize(1280, 800))
    {
        return busStarted && notifications->registered && ui.signIn(size)
               && QTest::qWaitFor([&] { return ui.root->chat() && ui.root->chat()->connected(); }, 10000);
    }
    QString ring()
    {
        QSignalSpy offered(desk, &CallDesk::offered);
        const QString id = desk->ring(QStringLiteral("Salma"), QStringLiteral("+96899001122"));
        if (!offered.wait(10000) || !offered.first().at(1).toBool())
            return {};
        return id;
    }
    CallService *calls() const { return ui.root->callService(); }
    CallOverlayState *state() const { return ui.window->findChild<CallOverlayState *>(QStringLiteral("callState")); }
    CallAlert *alert() const { return ui.window->findChild<CallAlert *>(QStringLiteral("callAlert")); }
    QString stage() const { return state() ? state()->stage() : QString(); }
    bool screenShown() const
    {
        QQuickItem *screen = ui.find(QStringLiteral("callScreen"));
        return screen && screen->isVisible() && screen->width() == ui.window->width()
               && screen->height() == ui.window->height();
    }
    QQuickItem *item(const char *name) const { return ui.find(QString::fromLatin1(name)); }
    bool visible(const char *name) const
    {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    // The notification shown for the ringing call, or none.
    const NotificationServer::Shown *callNotification() const
    {
        for (const auto &n : notifications->server.shown)
            if (n.actions.contains(QStringLiteral("answer")))
                return &n;
        return nullptr;
    }
    // Nothing rings any more: no tone, and the call's notification closed.
    bool ringStopped() const
    {
        const auto *n = callNotification();
        return alert() && !alert()->isAlerting() && !alert()->tonePlaying() && webrtc::GstRingTone::playingTones() == 0
               && n && notifications->server.closed.contains(n->id);
    }
    // Rings and waits for the ringing screen over the shell.
    QString ringAndShow()
    {
        const QString id = ring();
        if (id.isEmpty() || !QTest::qWaitFor([&] { return stage() == QLatin1String("ringing") && screenShown(); }, 10000))
            return {};
        return id;
    }
    void key(Qt::Key k) { QTest::keyClick(ui.window, k); }
};

} // namespace

class TestCallOverlay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The ring tone plays into nothing on a machine without sound.
        qputenv("TOLVAN_AUDIO_SINK", "fakesink sync=false");
    }

    void clock_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00";
        QTest::newRow("under a second") << qint64(999) << "00:00";
        QTest::newRow("nine seconds") << qint64(9000) << "00:09";
        QTest::newRow("last second of a minute") << qint64(59999) << "00:59";
        QTest::newRow("a minute") << qint64(60000) << "01:00";
        QTest::newRow("no hour part") << qint64((75 * 60 + 3) * 1000) << "75:03";
        QTest::newRow("hundred hours") << qint64(100LL * 3600 * 1000) << "6000:00";
        QTest::newRow("clock set back") << qint64(-5000) << "00:00";
    }
    void clock()
    {
        QFETCH(qint64, ms);
        QTEST(CallOverlayState::clock(std::chrono::milliseconds(ms)), "text");
    }

    // The buttons and keys act by the state at the moment they are used.
    void buttonsFollowTheCallState()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        CallDesk *desk = f.service->findChild<CallDesk *>();
        fake::Stack stack;
        FakeClock clock;
        CallService calls(api.get(), &stack, webrtc::Configuration{}, &clock);
        CallOverlayState state;
        state.setCalls(&calls);
        QCOMPARE(state.isShown(), false);
        QCOMPARE(state.stage(), QStringLiteral("idle"));

        const QString offer = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n");
        // A caller without a name or number.
        const QString first = desk->addCall(offer, QString(), QString());
        calls.incoming(first, QString(), std::nullopt, offer);
        QVERIFY(state.isShown());
        QCOMPARE(state.name(), QStringLiteral("Unknown"));
        QCOMPARE(state.from(), QString());
        QCOMPARE(state.statusText(), QStringLiteral("WhatsApp call"));
        // Mute and End have nothing to act on while ringing.
        state.toggleMute();
        state.end();
        QCOMPARE(calls.isMuted(), false);
        QCOMPARE(calls.getState(), State::Ringing);

        // End while connecting refuses the call once, whatever is tapped after it.
        stack.mediaGate.close();
        state.answer();
        QCOMPARE(state.statusText(), QStringLiteral("Connecting"));
        QVERIFY(state.isEndable());
        state.end();
        QCOMPARE(state.statusText(), QStringLiteral("Ending"));
        QVERIFY(!state.isEndable());
        state.end();
        state.decline();
        state.answer();
        stack.mediaGate.open();
        QTRY_COMPARE(calls.getState(), State::Idle);
        QCOMPARE(actionsFor(*f.service, first), QStringList{QStringLiteral("reject")});
        QTRY_COMPARE(stack.liveCaptures(), 0);
        QVERIFY(!state.isShown());

        // An answered call: the clock runs from 00:00, mute works, End hangs up once.
        const QString second = desk->addCall(offer, QStringLiteral("Salma"), QStringLiteral("+96899001122"));
        calls.incoming(second, QStringLiteral("Salma"), QStringLiteral("+96899001122"), offer);
        QCOMPARE(state.from(), QStringLiteral("+96899001122"));
        state.answer();
        QTRY_COMPARE(calls.getState(), State::Active);
        QCOMPARE(state.statusText(), QStringLiteral("00:00"));
        clock.advance(9s);
        QCOMPARE(state.statusText(), QStringLiteral("00:09"));
        clock.advance(75min + 3s - 9s);
        QCOMPARE(state.statusText(), QStringLiteral("75:03"));
        state.toggleMute();
        QTRY_VERIFY(state.isMuted());
        QCOMPARE(stack.streams.last()->track()->enabled(), false);
        state.decline();
        QCOMPARE(calls.getState(), State::Active);
        state.end();
        QTRY_COMPARE(calls.getState(), State::Idle);
        QCOMPARE(actionsFor(*f.service, second), (QStringList{QStringLiteral("answer"), QStringLiteral("terminate")}));
        QCOMPARE(stack.liveCaptures(), 0);
    }

    // A call nobody answers stops ringing by itself after 55 seconds; the window came forward.
    void unansweredCallStopsRinging()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        fake::Stack stack;
        FakeClock clock;
        CallService calls(api.get(), &stack, webrtc::Configuration{}, &clock);
        MethodChannel channel(QStringLiteral("test"));
        QStringList told;
        channel.setNativeHandler([&told](QString method, QVariant argument) -> QCoro::Task<QVariant> {
            const QVariantMap map = argument.toMap();
            told << method + QLatin1Char(' ') + map.value(QStringLiteral("callId")).toString() + QLatin1Char(' ')
                        + map.value(QStringLiteral("title")).toString() + QLatin1Char(' ') + map.value(QStringLiteral("body")).toString();
            return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
        });

        QWindow app;
        QWindow other;
        app.show();
        other.show();
        other.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &other);

        CallAlert alert(channel, testAudio());
        alert.setWindow(&app);
        alert.setCalls(&calls);
        QVERIFY(!alert.isAlerting());
        calls.incoming(QStringLiteral("c-55"), QStringLiteral("Noor"), QStringLiteral("+96891234567"), QStringLiteral("v=0"));
        QVERIFY(alert.isAlerting());
        QVERIFY(alert.tonePlaying());
        QCOMPARE(webrtc::GstRingTone::playingTones(), 1);
        QTRY_COMPARE(QGuiApplication::focusWindow(), &app);
        QTRY_COMPARE(told, QStringList{QStringLiteral("showCallNotification c-55 Noor WhatsApp call · +96891234567")});

        clock.advance(CallService::ringLimit - 1ms);
        QVERIFY(alert.tonePlaying());
        clock.advance(1ms);
        QCOMPARE(calls.getState(), State::Idle);
        QVERIFY(!alert.isAlerting());
        QVERIFY(!alert.tonePlaying());
        QCOMPARE(webrtc::GstRingTone::playingTones(), 0);
        QTRY_COMPARE(told.size(), 2);
        QCOMPARE(told.last(), QStringLiteral("closeCallNotification c-55  "));
        channel.setNativeHandler({});
    }

    // Answer on screen, through Connecting to the clock; Mute silences the far end; End returns
    // to the shell and the service records the call as ended.
    void answerMuteAndEnd()
    {
        CallFrame call;
        QVERIFY(call.signIn());
        // Another window is in front when the call comes.
        QWindow other;
        other.show();
        other.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &other);

        QStringList statuses;
        const QString id = call.ring();
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY(call.state());
        QObject::connect(call.state(), &CallOverlayState::changed, call.state(), [&] {
            if (statuses.isEmpty() || statuses.last() != call.state()->statusText())
                statuses << call.state()->statusText();
        });
        QTRY_VERIFY_WITH_TIMEOUT(call.stage() == QLatin1String("ringing") && call.screenShown(), 10000);
        QTRY_COMPARE(QGuiApplication::focusWindow(), call.ui.window);
        QVERIFY(call.ui.find(QStringLiteral("shell")));
        QCOMPARE(call.ui.find(QStringLiteral("callName"))->property("text").toString(), QStringLiteral("Salma"));
        QCOMPARE(call.ui.find(QStringLiteral("callStatus"))->property("text").toString(), QStringLiteral("WhatsApp call"));
        QVERIFY(call.visible("callFrom"));
        QVERIFY(call.visible("answerButton") && call.visible("declineButton"));
        QVERIFY(!call.visible("endButton") && !call.visible("callToggles"));
        QVERIFY(call.alert()->tonePlaying());
        QTRY_VERIFY(call.callNotification());
        QCOMPARE(call.callNotification()->summary, QStringLiteral("Salma"));

        call.ui.click(call.item("answerButton"));
        QTRY_VERIFY_WITH_TIMEOUT(call.stage() == QLatin1String("active"), 30000);
        QVERIFY(statuses.indexOf(QStringLiteral("Connecting")) >= 0);
        QVERIFY(statuses.indexOf(QStringLiteral("00:00")) > statuses.indexOf(QStringLiteral("Connecting")));
        QTRY_VERIFY(call.ringStopped());
        QVERIFY(call.visible("endButton") && call.visible("callToggles") && !call.visible("answerButton"));
        // The clock runs on screen, counting up from 00:00. Its pace is checked on an injected clock
        // above; here a busy machine may pass a second between two looks, so only the order counts.
        const auto shownSeconds = [](const QString &text) {
            const QStringList parts = text.split(QLatin1Char(':'));
            bool minutesRead = false, secondsRead = false;
            const int minutes = parts.value(0).toInt(&minutesRead), seconds = parts.value(1).toInt(&secondsRead);
            return parts.size() == 2 && minutesRead && secondsRead ? minutes * 60 + seconds : -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(call.ui.find(QStringLiteral("callStatus"))->property("text").toString()) >= 2, 5000);
        const QStringList ticks = statuses.mid(statuses.indexOf(QStringLiteral("00:00")));
        for (qsizetype i = 1; i < ticks.size(); ++i)
            QVERIFY2(shownSeconds(ticks.at(i)) > shownSeconds(ticks.at(i - 1)), qPrintable(ticks.join(QLatin1Char(' '))));

        // Audio flows, then stops reaching the far end while muted.
        QTRY_VERIFY_WITH_TIMEOUT(call.desk->packetsReceived(id) >= 25, 15000);
        QQuickItem *mute = call.item("muteToggle");
        QCOMPARE(mute->property("label").toString(), QStringLiteral("Mute"));
        call.ui.click(mute);
        QTRY_VERIFY(call.calls()->isMuted());
        QCOMPARE(mute->property("label").toString(), QStringLiteral("Unmute"));
        // Packets already on their way (or held in the far end's jitter buffer) may still land;
        // then half a second of the far end's own sending passes without one more arriving, and
        // after that a further second.
        qint64 seen = -1;
        qint64 sentWhenSeen = 0;
        const auto quietFor = [&](qint64 packets) {
            const qint64 now = call.desk->packetsReceived(id);
            if (now != seen) {
                seen = now;
                sentWhenSeen = call.desk->packetsSent(id);
            }
            return call.desk->packetsSent(id) >= sentWhenSeen + packets;
        };
        QTRY_VERIFY_WITH_TIMEOUT(quietFor(25), 10000);
        const qint64 muted = call.desk->packetsReceived(id);
        const qint64 sentBefore = call.desk->packetsSent(id);
        QTRY_VERIFY_WITH_TIMEOUT(call.desk->packetsSent(id) >= sentBefore + 50, 10000);
        QCOMPARE(call.desk->packetsReceived(id), muted);

        // M unmutes; the far end hears the microphone again.
        call.key(Qt::Key_M);
        QTRY_VERIFY(!call.calls()->isMuted());
        QTRY_VERIFY_WITH_TIMEOUT(call.desk->packetsReceived(id) >= muted + 25, 10000);

        call.ui.click(call.item("endButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!call.screenShown() && call.stage() == QLatin1String("idle"), 10000);
        QCOMPARE(call.desk->call(id)->status, CallDesk::Status::Terminated);
        QCOMPARE(actionsFor(*call.ui.f.service, id), (QStringList{QStringLiteral("answer"), QStringLiteral("terminate")}));
        QCOMPARE(webrtc::GstMediaStack::openCaptures(), 0);
        QTRY_COMPARE(call.desk->runningPeers(), 0);
        QVERIFY(call.ui.find(QStringLiteral("shell"))->isVisible());
    }

    // Every way of refusing a ringing call sends one "reject" and stops the ringing.
    void declinePaths_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Decline button") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("notification") << "notification";
    }
    void declinePaths()
    {
        QFETCH(QString, how);
        CallFrame call;
        // Narrow, with a conversation open: Escape would otherwise go back to the list.
        QVERIFY(call.signIn(QSize(390, 844)));
        auto *shellState = call.ui.window->findChild<QObject *>(QStringLiteral("shellState"));
        QTRY_VERIFY(call.ui.root->chat() && !call.ui.root->chat()->conversations().isEmpty());
        QMetaObject::invokeMethod(shellState, "open", Q_ARG(QString, call.ui.root->chat()->conversations().first().id));
        QTRY_VERIFY(shellState->property("threadMode").toBool());

        const QString id = call.ringAndShow();
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY(call.callNotification());
        if (how == QLatin1String("button"))
            call.ui.click(call.item("declineButton"));
        else if (how == QLatin1String("escape"))
            call.key(Qt::Key_Escape);
        else
            QVERIFY(call.notifications->invoke(call.callNotification()->id, QStringLiteral("decline")));

        QTRY_VERIFY_WITH_TIMEOUT(call.stage() == QLatin1String("idle") && !call.screenShown(), 10000);
        QTRY_VERIFY(call.ringStopped());
        QCOMPARE(actionsFor(*call.ui.f.service, id), QStringList{QStringLiteral("reject")});
        QCOMPARE(call.desk->call(id)->status, CallDesk::Status::Rejected);
        QCOMPARE(webrtc::GstMediaStack::openCaptures(), 0);
        // The key was the call's: the open conversation stays open.
        QVERIFY(shellState->property("threadMode").toBool());
    }

    // Answering from the keyboard or from the call notification.
    void answerPaths_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << "enter";
        QTest::newRow("notification Answer") << "notification";
    }
    void answerPaths()
    {
        QFETCH(QString, how);
        CallFrame call;
        QVERIFY(call.signIn());
        const QString id = call.ringAndShow();
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY(call.callNotification());
        if (how == QLatin1String("enter"))
            call.key(Qt::Key_Return);
        else
            QVERIFY(call.notifications->invoke(call.callNotification()->id, QStringLiteral("answer")));
        QTRY_VERIFY_WITH_TIMEOUT(call.stage() == QLatin1String("active"), 30000);
        QTRY_VERIFY(call.ringStopped());
        QCOMPARE(call.desk->call(id)->status, CallDesk::Status::Answered);
        // Escape and Enter mean nothing during the call.
        call.key(Qt::Key_Escape);
        call.key(Qt::Key_Return);
        QCOMPARE(call.stage(), QStringLiteral("active"));
        QCOMPARE(actionsFor(*call.ui.f.service, id), QStringList{QStringLiteral("answer")});
        call.ui.click(call.item("endButton"));
        QTRY_VERIFY_WITH_TIMEOUT(call.stage() == QLatin1String("idle") && !call.screenShown(), 10000);
        QCOMPARE(call.desk->call(id)->status, CallDesk::Status::Terminated);
    }

    // The customer gives up while it rings: the screen clears, nothing is sent.
    void callEndedElsewhereWhileRinging()
    {
        CallFrame call;
        QVERIFY(call.signIn());
        const QString id = call.ringAndShow();
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY(call.callNotification());
        call.desk->customerHangsUp(id);
        QTRY_VERIFY_WITH_TIMEOUT(call.stage() == QLatin1String("idle") && !call.screenShown(), 10000);
        QTRY_VERIFY(call.ringStopped());
        QCOMPARE(actionsFor(*call.ui.f.service, id), QStringList());
        QVERIFY(call.ui.find(QStringLiteral("shell"))->isVisible());
    }
};

QTEST_MAIN(TestCallOverlay)
#include "tst_call_overlay.moc"
