/*
 * Carries the app from the splash through sign-in to sign-out. Start-up restores the saved session
 * and checks the minimum build side by side; a session then gets its call, chat and push objects,
 * and its local store follows once it is open. screen() is worked out from the flags these steps
 * leave behind, and changed() tells when to ask again. sessionNumber rises whenever a session
 * starts or ends, so a store that opens late can tell that its session is over.
 */
#include "inbox_app.h"

#include "api_client.h"
#include "chat_store.h"
#include "clock.h"
#include "local_store.h"
#include "call_service.h"
#include "native_channel.h"
#include "notifier.h"
#include "push.h"
#include "task.h"
#include "webrtc/gst_media_stack.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>

Q_LOGGING_CATEGORY(lcApp, "tolvan.app", QtInfoMsg)

using namespace std::chrono_literals;

namespace {

// Waits on the session's time source, so the splash's minimum moves with a test's clock.
QCoro::Task<void> waitOn(Clock *clock, std::chrono::milliseconds delay)
{
    QPromise<void> promise;
    QFuture<void> done = promise.future();
    promise.start();
    // The timer must stay in a local until the await ends: destroying it cancels it, and the
    // future would then never finish.
    const auto timer = clock->singleShot(delay, [&promise] { promise.finish(); });
    co_await done;
}

} // namespace

InboxApp::InboxApp(Environment environment, QObject *parent)
    : QObject(parent), env(std::move(environment)),
      apiClient(std::make_unique<ApiClient>(env.config, env.preferences, env.secrets)),
      appearanceObject(std::make_unique<Appearance>(env.preferences))
{
    connect(appearanceObject.get(), &Appearance::changed, this, &InboxApp::changed);
    media = env.media;
    // A media stack from the environment is used but not owned. Otherwise one is made here and
    // ownMedia keeps it alive behind the raw pointer.
    if (!media) {
        ownMedia = std::make_unique<webrtc::GstMediaStack>();
        media = ownMedia.get();
    }
}

InboxApp::~InboxApp()
{
    // Requests still out end first, while everything their callers touch is still here.
    if (apiClient)
        apiClient->closeRequests();
    // Session objects go before the api they use.
    push.reset();
    calls.reset();
}

// Returns 0 for anything that is not a plain number: " 42 " gives 42, while "+42", "1.2" and a
// value too large for an int give 0.
int InboxApp::parseBuild(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return 0;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? n : 0;
}

void InboxApp::start()
{
    fireAndForget(_restore(), "restore");
    fireAndForget(_checkVersion(), "version check");
}

// The order of the tests is the priority: the splash hides everything, and a required upgrade
// hides even a running session. A sign-in without a chat store still counts as the login screen.
InboxApp::Screen InboxApp::screen() const
{
    if (booting)
        return SplashScreen;
    if (upgradeRequired())
        return UpgradeScreen;
    if (!signedIn || !sessionReady())
        return LoginScreen;
    return SignedInScreen;
}

bool InboxApp::isSignedInAhead() const
{
    return booting && restoredAhead && !upgradeRequired();
}

// Build 41 against a minimum of 42 must upgrade. A 0 on either side means unknown and never locks
// the user out.
bool InboxApp::upgradeRequired() const
{
    return localBuild > 0 && version.minimumBuild > 0 && localBuild < version.minimumBuild;
}

MethodChannel &InboxApp::pushChannel() const
{
    return env.pushChannel ? *env.pushChannel : MethodChannel::push();
}

bool InboxApp::sessionReady() const
{
    return chatStore != nullptr;
}

QCoro::Task<void> InboxApp::_restore()
{
    QPointer self(this);
    Clock *clock = env.clock ? env.clock : Clock::system();
    const QDateTime started = clock->now();
    co_await appearanceObject->restore();
    if (!self)
        co_return;
    // Old voice-note recordings are pruned here once attachments exist.
    const bool restored = co_await apiClient->restore();
    if (!self)
        co_return;
    // Opening the database already during the splash lets the disk work overlap with the waiting
    // time.
    if (restored && apiClient->staff)
        _openStoreEarly(apiClient->staff->id);
    if (restored) {
        restoredAhead = true;
        emit changed();
    }
    // The 650 ms are a minimum for the whole splash, not an added delay: a restore of 200 ms
    // leaves 450 ms to wait, and one of 900 ms leaves nothing.
    const auto remaining = 650ms - std::chrono::milliseconds(started.msecsTo(clock->now()));
    if (remaining > 0ms)
        co_await waitOn(clock, remaining);
    if (!self)
        co_return;
    // Set before _startSession(), because _openStore() closes a store that arrives while signedIn
    // is false. The signal comes last, when the session objects exist.
    signedIn = restored;
    booting = false;
    if (restored)
        _startSession();
    emit changed();
    fireAndForget(Notifier::instance()->requestPermission(), "notification permission");
}

QCoro::Task<void> InboxApp::_checkVersion()
{
    QPointer self(this);
    const int build = parseBuild(env.buildNumber ? env.buildNumber() : QString());
    const AppVersion answer = co_await apiClient->appVersion();
    if (!self)
        co_return;
    // Build and answer are stored together after the await, so upgradeRequired() does not see one
    // without the other.
    localBuild = build;
    version = answer;
    emit changed();
}

void InboxApp::_startSession()
{
    // Raised before the store starts to open, so that _openStore() carries the number of this
    // session.
    ++sessionNumber;
    if (apiClient->staff)
        fireAndForget(_openStore(apiClient->staff->id, sessionNumber), "local store open");
    webrtc::Configuration rtc;
    rtc.iceServers = env.config.stunServers;
    Clock *clock = env.clock ? env.clock : Clock::system();
    calls = std::make_unique<CallService>(apiClient.get(), media, rtc, clock);
    chatStore = std::make_unique<ChatStore>(apiClient.get(), clock);
    // The chat store's listeners can outlive the call service, as sign-out deletes the chat object
    // later; the guarded pointer turns such late calls into nothing.
    QPointer<CallService> callTarget(calls.get());
    ChatStore::Listeners listeners;
    listeners.showNotification = [](QString body, QString conversationId, QString title) {
        Notifier::instance()->show(body, conversationId, title);
    };
    listeners.setBadge = [](int count) { Notifier::instance()->badge(count); };
    listeners.incomingCall = [callTarget](QString callId, QString customerName, std::optional<QString> from, QString offer) {
        if (callTarget)
            callTarget->incoming(callId, customerName, from, offer);
    };
    listeners.callEndedElsewhere = [callTarget](QString callId) {
        if (callTarget)
            callTarget->endedElsewhere(callId);
    };
    chatStore->setListeners(std::move(listeners));
    // Push holds a raw pointer to the call service, so it is made after it and has to be reset
    // before it.
    push = std::make_unique<Push>(apiClient.get(), calls.get(), pushChannel());
    connect(push.get(), &Push::openConversation, this, &InboxApp::conversationRequested);
    fireAndForget(push->start(), "push start");
    fireAndForget(Notifier::instance()->requestPermission(), "notification permission");
}

QCoro::Task<void> InboxApp::_openStore(QString staffId, quint64 session)
{
    QPointer self(this);
    std::shared_ptr<LocalStore> store;
    // Taking the future out makes the early store usable once; a later sign-in opens its own.
    QFuture<std::shared_ptr<LocalStore>> opening = std::exchange(earlyStore, {});
    if (opening.isValid() && earlyStaffId == staffId)
        store = co_await opening;
    else
        store = co_await LocalStore::open(staffId, env.databaseDirectory);
    if (!self || !store)
        co_return;
    if (session != sessionNumber || !signedIn) {
        // The session this store was opened for has already ended.
        co_await store->close();
        co_return;
    }
    // Must come before the flush below, which reads the store from the client.
    apiClient->store = store;
    if (chatStore) {
        // The inbox may already be waiting for the service: the cache can show in the meantime.
        fireAndForget(chatStore->cacheOpened(), "cached list after the store opened");
        // Replies queued in an earlier run go out now.
        fireAndForget(chatStore->flushOutbox(), "outbox flush after the store opened");
    }
}

namespace {

QCoro::Task<void> openAndRead(QPointer<ApiClient> api, QString staffId, QString directory,
                              std::shared_ptr<QPromise<std::shared_ptr<LocalStore>>> opened)
{
    std::shared_ptr<LocalStore> store = co_await LocalStore::open(staffId, directory);
    // The store is handed over before the cached conversations are read, so _openStore() does not
    // wait for that read. A null store is passed on as well and ends _openStore() there.
    opened->addResult(store);
    opened->finish();
    if (api && store)
        co_await api->preloadCachedConversations(store);
}

} // namespace

void InboxApp::_openStoreEarly(const QString &staffId)
{
    // Shared with the coroutine, which still has to fulfil the promise after this method has
    // returned.
    auto opened = std::make_shared<QPromise<std::shared_ptr<LocalStore>>>();
    opened->start();
    earlyStaffId = staffId;
    earlyStore = opened->future();
    fireAndForget(openAndRead(apiClient.get(), staffId, env.databaseDirectory, opened), "local store early open");
}

void InboxApp::_onSignedIn()
{
    signedIn = true;
    _startSession();
    emit changed();
}

void InboxApp::signOut()
{
    fireAndForget(_signOut(), "sign-out");
}

// Takes the session apart in order: push, store, chat, calls and last the credentials. Each await
// may outlive the app object, hence the repeated checks before members are touched again.
QCoro::Task<void> InboxApp::_signOut()
{
    QPointer self(this);
    // Push stops first, while the credentials still hold.
    if (push) {
        co_await push->stop();
        if (!self)
            co_return;
        push.reset();
    }
    // A store still opening now finds a different number and closes itself instead of attaching to
    // the client.
    ++sessionNumber;
    // Nothing of this staff member stays on the device.
    if (std::shared_ptr<LocalStore> store = std::exchange(apiClient->store, nullptr)) {
        co_await store->clear();
        co_await store->close();
        if (!self)
            co_return;
    }
    // With chatStore empty, sessionReady() is false from here on. The object itself is deleted
    // from the event loop, so a call of its own still on the stack can return first; release()
    // keeps the unique_ptr from deleting it too.
    if (std::unique_ptr<ChatStore> chat = std::move(chatStore)) {
        chat->dispose();
        chat.release()->deleteLater();
    }
    if (calls) {
        // An answered call is terminated with the service before the credentials are forgotten.
        co_await calls->dispose();
        if (!self)
            co_return;
        calls.reset();
    }
    co_await apiClient->signOut();
    if (!self)
        co_return;
    signedIn = false;
    emit changed();
}

// Unlike sign-out, the store is closed but not cleared and the credentials stay, so queued replies
// can go out in the next run.
QCoro::Task<void> InboxApp::shutDown()
{
    QPointer self(this);
    // A store still opening belongs to no session now and closes itself.
    ++sessionNumber;
    if (chatStore)
        chatStore->dispose();
    if (calls) {
        co_await calls->dispose();
        if (!self)
            co_return;
    }
    if (std::shared_ptr<LocalStore> store = std::exchange(apiClient->store, nullptr))
        co_await store->close();
}

// Retries waiting replies and asks for the minimum build again, so a raised minimum takes effect
// without a restart.
void InboxApp::onResumed()
{
    if (chatStore)
        fireAndForget(chatStore->flushOutbox(), "outbox flush on resume");
    fireAndForget(_checkVersion(), "version check");
}
