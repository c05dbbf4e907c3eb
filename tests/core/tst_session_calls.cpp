/*
 * Runs the application root against the fixture's service and checks that sign-in brings up a call
 * service and a push bridge, and that sign-out takes both down again. The first test answers a
 * call in between, then reads the requests the service recorded, so the order of the teardown is
 * judged from the service's side. The second test signs out twice with nothing there to end.
 */
#include "api_client.h"
#include "call_service.h"
#include "fake_webrtc.h"
#include "inbox_app.h"
#include "native_channel.h"
#include "push.h"
#include "service_calls.h"
#include "service_fixture.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The application root on the fixture's service, with a fake media stack and the given push channel.
InboxApp::Environment environment(ServiceFixture &f, fake::Stack &stack, MethodChannel &channel)
{
    InboxApp::Environment env = f.environment();
    // The environment keeps plain pointers, so the stack and the channel must outlive the app. The
    // tests declare both before it, which destroys them after it.
    env.media = &stack;
    env.pushChannel = &channel;
    return env;
}

} // namespace

// The session's call service and push, as the application root creates and ends them.
class TestSessionCalls : public QObject
{
    Q_OBJECT
private slots:
    void signOutEndsCallsAndPushInOrder()
    {
        ServiceFixture f;
        fake::Stack stack;
        MethodChannel channel(QStringLiteral("app.tolvan.inbox/push"));
        // A register call gets a token and any other method an empty QVariant. The name is handed
        // on as a parameter of the inner coroutine, so the coroutine frame owns its copy.
        channel.setNativeHandler([](QString method, QVariant) -> QCoro::Task<QVariant> {
            return [](QString m) -> QCoro::Task<QVariant> {
                co_return m == QLatin1String("register") ? QVariant(QStringLiteral("alert-token-7")) : QVariant();
            }(method);
        });
        InboxApp app(environment(f, stack, channel));
        QVERIFY(!app.callService());

        ServiceFixture::wait(app.api()->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        app._onSignedIn();
        QVERIFY(app.callService());
        QVERIFY(app.pushBridge());
        QVERIFY(channel.hasMethodCallHandler());
        // The registration is not awaited by this test, so its request is polled for.
        QTRY_COMPARE(f.service->count("POST", QStringLiteral("/api/notifications/devices")), 1);

        // A customer's call arrives through the native side and is answered.
        CallDesk *desk = f.service->findChild<CallDesk *>();
        const QString offer = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n");
        const QString id = desk->addCall(offer, QStringLiteral("Salma"), QString());
        ServiceFixture::wait(channel.invokeApp(QStringLiteral("incomingCall"), QVariantMap{{"callId", id}, {"offer", offer}}));
        QVERIFY(ServiceFixture::wait(app.callService()->answer()));

        ServiceFixture::wait(app._signOut());
        QVERIFY(!app.callService());
        QVERIFY(!app.pushBridge());
        QVERIFY(!app.isSignedIn());
        QVERIFY(!channel.hasMethodCallHandler());
        QCOMPARE(stack.liveCaptures(), 0);
        // The customer's call was ended with the service while the session still held.
        QCOMPARE(desk->call(id)->status, CallDesk::Status::Terminated);
        // Each DELETE becomes one word, and each request on this call's path becomes the action
        // named in its body; other traffic is left out.
        QStringList order;
        for (const auto &r : f.service->received) {
            if (r.method == "DELETE")
                order << QStringLiteral("unregister");
            else if (r.path == QStringLiteral("/api/calls/") + id)
                order << QJsonDocument::fromJson(r.body).object().value(QStringLiteral("action")).toString();
        }
        // The first entry comes from answer(), the other two from _signOut(): the device is
        // unregistered before the call is terminated.
        QCOMPARE(order, (QStringList{"answer", "unregister", "terminate"}));
        channel.setNativeHandler({});
    }

    void signOutWithoutSessionObjects()
    {
        ServiceFixture f;
        fake::Stack stack;
        MethodChannel channel(QStringLiteral("app.tolvan.inbox/push"));
        InboxApp app(environment(f, stack, channel));
        ServiceFixture::wait(app._signOut());
        // The second sign-out starts from an app that is already signed out and must still
        // complete.
        ServiceFixture::wait(app._signOut());
        QVERIFY(!app.isSignedIn());
        // No device was registered, so there is none to remove.
        QCOMPARE(f.service->count("DELETE", QStringLiteral("/api/notifications/devices")), 0);
    }
};

QTEST_GUILESS_MAIN(TestSessionCalls)
#include "tst_session_calls.moc"
