#pragma once

#include "app_version.h"
#include "appearance.h"
#include "settings.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ApiClient;
class Clock;
class LocalStore;
class ChatStore;
class CallService;
class MethodChannel;
class Push;
namespace webrtc {
class MediaStack;
}

// The application root: restores the session, gates outdated builds, picks the top-level screen,
// and owns every object that lives for one sign-in session.
class InboxApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool booting READ isBooting NOTIFY changed)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool signedInAhead READ isSignedInAhead NOTIFY changed)
    Q_PROPERTY(Screen screen READ screen NOTIFY changed)
    Q_PROPERTY(int localBuild READ getLocalBuild NOTIFY changed)
    Q_PROPERTY(QString upgradeMessage READ upgradeMessage NOTIFY changed)
    Q_PROPERTY(QString storeUrl READ storeUrl NOTIFY changed)
    Q_PROPERTY(ChatStore *chat READ chat NOTIFY changed)
    Q_MOC_INCLUDE("chat_store.h")
    Q_PROPERTY(CallService *calls READ callService NOTIFY changed)
public:
    enum Screen { SplashScreen, UpgradeScreen, LoginScreen, SignedInScreen };
    Q_ENUM(Screen)

    struct Environment
    {
        ServiceConfig config;
        Preferences *preferences = nullptr;
        SecretStore *secrets = nullptr;
        // The running package's build-number string.
        std::function<QString()> buildNumber;
        // Where the local databases live; the platform's data directory when empty.
        QString databaseDirectory;
        // The WebRTC stack of calls; none gives the desktop's GStreamer stack.
        webrtc::MediaStack *media = nullptr;
        // The channel to the native side; none gives the app's push channel.
        MethodChannel *pushChannel = nullptr;
        // The one time source of a session's waits; none gives the system clock.
        Clock *clock = nullptr;
    };

    explicit InboxApp(Environment environment, QObject *parent = nullptr);
    ~InboxApp() override;

    // The root has been put on screen: restore and check the version, concurrently.
    void start();

    // Called by the sign-in screen after ApiClient has stored a new session.
    Q_INVOKABLE void _onSignedIn();
    QCoro::Task<void> _signOut();
    Q_INVOKABLE void signOut();
    // The app came back to the foreground.
    void onResumed();
    // Quitting: the same orderly end as a sign-out, except that the staff member stays signed in
    // and nothing is cleared (the stream closes, a call ends, the outbox waits for the next run).
    QCoro::Task<void> shutDown();

    ApiClient *api() const { return apiClient.get(); }
    // The session's chat store; none while signed out.
    ChatStore *chat() const { return chatStore.get(); }
    Appearance *appearance() const { return appearanceObject.get(); }
    CallService *callService() const { return calls.get(); }
    Push *pushBridge() const { return push.get(); }
    // The channel to the native side that this root uses.
    MethodChannel &pushChannel() const;

    bool isBooting() const { return booting; }
    bool isSignedIn() const { return signedIn; }
    // While the start screen shows: a stored session holds and nothing gates the build, so the
    // signed-in frame follows the start screen and can be built beneath it.
    bool isSignedInAhead() const;
    Screen screen() const;
    int getLocalBuild() const { return localBuild; }
    AppVersion getVersion() const { return version; }
    QString upgradeMessage() const { return version.message; }
    QString storeUrl() const { return version.storeUrl; }

    // Parses a build-number string; anything but a plain decimal integer gives 0.
    static int parseBuild(const QString &text);

signals:
    void changed();
    // A tapped notification asks for this conversation.
    void conversationRequested(QString conversationId);

private:
    QCoro::Task<void> _restore();
    QCoro::Task<void> _checkVersion();
    void _startSession();
    QCoro::Task<void> _openStore(QString staffId, quint64 session);
    // Opens the restored staff member's store and reads its conversations while the start screen
    // shows; the session that follows takes the store over.
    void _openStoreEarly(const QString &staffId);
    // The service no longer accepts this build.
    bool upgradeRequired() const;
    // Whether the session objects the signed-in frame needs exist.
    bool sessionReady() const;

    Environment env;
    std::unique_ptr<ApiClient> apiClient;
    std::unique_ptr<Appearance> appearanceObject;
    std::unique_ptr<ChatStore> chatStore;
    std::unique_ptr<webrtc::MediaStack> ownMedia;
    webrtc::MediaStack *media = nullptr;
    std::unique_ptr<CallService> calls;
    std::unique_ptr<Push> push;

    bool booting = true;
    bool signedIn = false;
    // The stored session held; only meaningful while booting.
    bool restoredAhead = false;
    AppVersion version;
    int localBuild = 0;
    // Counts sessions, so that a store that finishes opening after its session ended is closed.
    quint64 sessionNumber = 0;
    // The store being opened for the restored session, and for whom.
    QString earlyStaffId;
    QFuture<std::shared_ptr<LocalStore>> earlyStore;
};
