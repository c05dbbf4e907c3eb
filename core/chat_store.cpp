/*
 * Loads the conversation list and the open thread, first from the local cache and then from the
 * service, and keeps the badge in step with the rows. The loads are coroutines: after a co_await
 * the store may be gone, disposed or showing another thread or workspace, so they hold a QPointer
 * and check again before touching members. listEdits is sampled before a list request and compared
 * afterwards; a difference asks for another list through _reloadUntilCurrent. start() finishes the
 * first list load, successful or not, before it connects the realtime stream.
 */
#include "chat_store.h"

#include "api_client.h"
#include "errors.h"
#include "heap.h"
#include "local_store.h"
#include "session_expiry.h"
#include "task.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>

Q_LOGGING_CATEGORY(lcChat, "tolvan.chat", QtInfoMsg)

ChatStore::ChatStore(ApiClient *api, Clock *clock, QObject *parent)
    : QObject(parent), client(api), time(clock ? clock : Clock::system()), thread(new ChatThread(time, this)),
      outbox(new Outbox(this))
{
    connect(thread, &ChatThread::messagesReset, this, &ChatStore::messagesReset);
    connect(thread, &ChatThread::messageAppended, this, &ChatStore::messageAppended);
    connect(thread, &ChatThread::messageChanged, this, &ChatStore::messageChanged);
    // These two go through notify(), which checks the disposed flag; the three above are forwarded
    // signal to signal, so only the disconnect in dispose() silences them.
    connect(thread, &ChatThread::typingEnded, this, &ChatStore::notify);
    connect(outbox, &Outbox::changed, this, &ChatStore::notify);
}

ChatStore::~ChatStore() { dispose(); }

void ChatStore::setListeners(Listeners l) { listeners = std::move(l); }

void ChatStore::_show(const QString &body, const QString &conversationId, const QString &title)
{
    if (!disposed && listeners.showNotification)
        listeners.showNotification(body, conversationId, title);
}

int ChatStore::totalUnread() const
{
    int total = 0;
    for (const Conversation &c : state.conversations)
        total += c.unreadCount;
    return total;
}

// Returns a copy, and none also when the open id has no row in the list, as when a thread is
// opened before the list has arrived.
std::optional<Conversation> ChatStore::openConversation() const
{
    const std::optional<QString> &id = thread->openId();
    if (!id)
        return std::nullopt;
    for (const Conversation &c : state.conversations) {
        if (c.id == *id)
            return c;
    }
    return std::nullopt;
}

void ChatStore::notify()
{
    if (!disposed)
        emit changed();
}

void ChatStore::_badge()
{
    if (!disposed && listeners.setBadge)
        listeners.setBadge(totalUnread());
}

// Order and listed texts describe the previous list, so both are forgotten with it. listEdits is
// left alone: requests still under way compare against it, and resetting it could hide an event
// from them.
void ChatStore::_setConversations(QList<Conversation> list)
{
    state.conversations = std::move(list);
    state.inOrder = false;
    state.listedTexts.clear();
    if (!disposed)
        emit conversationsReset();
}

// ---- list and open conversation ----

void ChatStore::start() { fireAndForget(_start(), "chat start"); }

QCoro::Task<void> ChatStore::_start()
{
    QPointer self(this);
    const Attempt<void> load = co_await attempt(loadConversations(), "first list load:");
    if (!self || disposed)
        co_return;
    // Connects even when the first load failed, so a failed request does not keep the stream
    // closed; an expired session is reported only afterwards.
    _connect();
    load.passOnExpiry();
}

QCoro::Task<void> ChatStore::loadConversations() { co_await _loadConversations(); }

// Returns false when no list arrived or the store ended, and true when one did. A changed
// workspace also gives true, which keeps _reloadUntilCurrent from scheduling a retry for the
// workspace that was left.
QCoro::Task<bool> ChatStore::_loadConversations()
{
    QPointer self(this);
    if (state.conversations.isEmpty()) {
        co_await _showCached();
        if (!self || disposed)
            co_return false;
    }
    // An answer for the workspace left meanwhile must not replace the new one's inbox.
    const std::optional<QString> workspace = client->workspace;
    // Must be read before the request goes out. With 4 here and one row changed by an event
    // meanwhile, the counter stands at 5 when the answer lands, and the list is asked for again.
    const quint64 editsAtAsk = state.listEdits;
    state.loadingConversations = state.conversations.isEmpty();
    notify();
    Attempt<QList<Conversation>> fresh = co_await attempt(client->conversations(), "conversation list not loaded:");
    if (!self || disposed)
        co_return false;
    if (client->workspace != workspace) {
        fresh.passOnExpiry();
        // The new workspace's own load is under way; nothing to try again here.
        co_return true;
    }
    const bool arrived = fresh.value.has_value();
    if (fresh.value) {
        _setConversations(std::move(*fresh.value));
        releaseFreedHeap();
        // An event changed a row after this list was asked for; the answer may have been made
        // before that event and has just undone it.
        if (state.listEdits != editsAtAsk)
            fireAndForget(_reloadUntilCurrent(), "list reload after events");
    }
    state.loadingConversations = false;
    _badge();
    notify();
    // Passed on last, so that an expired session still leaves the loading flag cleared and the
    // screens told.
    fresh.passOnExpiry();
    co_return arrived;
}

QCoro::Task<void> ChatStore::_reloadUntilCurrent()
{
    if (state.reloading) {
        state.reloadAgain = true;
        co_return;
    }
    state.reloading = true;
    QPointer self(this);
    bool expired = false;
    for (;;) {
        const quint64 edits = state.listEdits;
        state.reloadAgain = false;
        const Attempt<bool> load = co_await attempt(_loadConversations(), "list reload:");
        if (!self || disposed)
            co_return;
        const bool arrived = load.value.value_or(false);
        expired = load.expired;
        // Done only when a list arrived and nothing moved during the round: if edits was 7 at its
        // start and is 8 now, the answer may lack that event and the loop repeats.
        if (expired || (arrived && state.listEdits == edits && !state.reloadAgain))
            break;
        if (!arrived) {
            // Without a stream no retry is set, since the next connection asks for a reload
            // itself. The counter is passed before it is raised, so the first failure asks for the
            // delay of attempt 0, the second for that of attempt 1.
            if (state.connected) {
                const std::chrono::milliseconds delay = RealtimeConnection::retryDelay(reloadFailures++, time->now());
                reloadRetry = time->singleShot(delay, [this] { fireAndForget(_reloadUntilCurrent(), "list reload tried again"); });
            }
            break;
        }
    }
    // Cleared before the throw; left set, it would turn every later reload into a mere reloadAgain
    // mark that no loop reads.
    state.reloading = false;
    if (expired)
        throw SessionExpired();
}

QCoro::Task<bool> ChatStore::_showCached()
{
    QPointer self(this);
    QList<Conversation> cached = co_await client->cachedConversations();
    // The service's answer, when it came first, wins over the cache.
    if (!self || disposed || cached.isEmpty() || !state.conversations.isEmpty())
        co_return false;
    _setConversations(std::move(cached));
    state.loadingConversations = false;
    _badge();
    notify();
    co_return true;
}

QCoro::Task<void> ChatStore::cacheOpened()
{
    // Only while the service's answer is still out; that answer replaces the cached list.
    if (state.loadingConversations && state.conversations.isEmpty())
        co_await _showCached();
}

QCoro::Task<void> ChatStore::open(QString id)
{
    QPointer self(this);
    thread->open(id);
    notify();
    // The ticket is taken before the request, so that takesNotes() can judge at arrival whether
    // the notes in that answer may still replace those shown. The service request below takes its
    // own.
    const quint64 cachedNotes = thread->notesTicket();

    const std::shared_ptr<LocalStore> store = client->store;
    QList<QueuedMessage> queued = co_await _queuedFor(store, id);
    if (!self || disposed)
        co_return;
    std::optional<ConversationDetail> cached = co_await client->cachedConversationDetail(id);
    if (!self || disposed)
        co_return;
    // Another conversation may have been opened during the reads; its thread must not receive
    // these messages.
    if (cached && thread->isOpen(id)) {
        thread->apply(*cached, queued, thread->takesNotes(cachedNotes));
        thread->setLoading(false);
        notify();
    }

    const quint64 freshNotes = thread->notesTicket();
    const Attempt<ConversationDetail> fresh = co_await attempt(client->conversationDetail(id), "thread not loaded:");
    if (!self || disposed)
        co_return;
    if (fresh.value && thread->isOpen(id)) {
        // Rows may have been sent or queued while the thread was fetched.
        const std::shared_ptr<LocalStore> latest = client->store;
        queued = co_await _queuedFor(latest, id);
        if (!self || disposed)
            co_return;
    }
    // Asked a second time because reading the outbox suspended again after the first check.
    if (fresh.value && thread->isOpen(id)) {
        thread->apply(*fresh.value, queued, thread->takesNotes(freshNotes));
        for (qsizetype i = 0; i < state.conversations.size(); ++i) {
            Conversation &c = state.conversations[i];
            // Unread drops to zero only once the service's thread is shown, not for the cached
            // one. A row with 3 unread out of 7 in total leaves a badge of 4; a row already at
            // zero emits nothing.
            if (c.id == id && c.unreadCount > 0) {
                c.unreadCount = 0;
                emit conversationChanged(int(i), Field::Unread);
                _badge();
                break;
            }
        }
    }
    // Runs after a failed fetch too, or the thread would stay loading; skipped when another thread
    // is open, whose own open() ends its loading.
    if (thread->isOpen(id))
        thread->setLoading(false);
    notify();
    fresh.passOnExpiry();
}

void ChatStore::openById(const QString &id) { fireAndForget(open(id), "open conversation"); }

QCoro::Task<ChatStore::Refresh> ChatStore::_refreshThread(QString conversationId, bool withNotes)
{
    QPointer self(this);
    const quint64 notesAsked = thread->notesTicket();
    const Attempt<ConversationDetail> fresh =
        co_await attempt(client->conversationDetail(conversationId), "thread not refreshed:");
    // Expiry is returned as a value, not thrown, so the caller decides. Neither early return
    // touches a member, so both may precede the check that the store still exists.
    if (fresh.expired)
        co_return Refresh::Expired;
    if (!fresh.value)
        co_return Refresh::Failed;
    // Fetched speaks of the request alone: it is returned even when the thread was closed
    // meanwhile and nothing was applied.
    if (!self || disposed || !thread->isOpen(conversationId))
        co_return Refresh::Fetched;
    const std::shared_ptr<LocalStore> store = client->store;
    const QList<QueuedMessage> queued = co_await _queuedFor(store, conversationId);
    if (self && !disposed && thread->isOpen(conversationId)) {
        thread->apply(*fresh.value, queued, withNotes && thread->takesNotes(notesAsked));
        notify();
    }
    co_return Refresh::Fetched;
}

// The pointer behind result is written after the fetch, so it must stay valid until this task has
// finished.
QCoro::Task<void> ChatStore::_refreshQuietly(QString conversationId, bool withNotes, Refresh *result)
{
    const Refresh refresh = co_await _refreshThread(conversationId, withNotes);
    if (result)
        *result = refresh;
}

QCoro::Task<void> ChatStore::refreshAll()
{
    // Emptying the list first makes the load below show the cached list again and raise the
    // loading flag, which it does only for an empty list.
    _setConversations({});
    thread->clearMessages();
    notify();
    co_await loadConversations();
}

QCoro::Task<void> ChatStore::setBotActive(bool active)
{
    const std::optional<QString> id = thread->openId();
    if (!id)
        co_return;
    QPointer self(this);
    try {
        co_await client->setBotActive(*id, active);
        if (!self)
            co_return;
        co_await loadConversations();
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "bot switch not saved:" << e.what();
    }
    if (self)
        notify();
}

QCoro::Task<std::optional<QString>> ChatStore::addNote(QString text)
{
    const QString trimmed = text.trimmed();
    const std::optional<QString> id = thread->openId();
    if (!id || trimmed.isEmpty())
        co_return std::nullopt;
    QPointer self(this);
    try {
        co_await client->addNote(*id, trimmed);
    } catch (const ApiException &e) {
        // A refusal by the service is shown in its own words; other failures get the fixed
        // sentence below. This handler has to come before the general one, which would otherwise
        // catch it.
        qCInfo(lcChat) << "note not saved:" << e.what();
        co_return e.message;
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "note not saved:" << e.what();
        co_return QStringLiteral("That note was not saved");
    }
    // Saved: a failed reload only delays the note's appearance.
    try {
        if (!self)
            co_return std::nullopt;
        const quint64 ticket = thread->notesTicket();
        const ConversationDetail detail = co_await client->conversationDetail(*id);
        if (!self)
            co_return std::nullopt;
        if (thread->isOpen(*id) && thread->takesNotes(ticket))
            thread->setNotes(detail.notes);
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "notes not reloaded:" << e.what();
    }
    if (self)
        notify();
    co_return std::nullopt;
}

QCoro::Task<void> ChatStore::toggleTranslation(QString messageId)
{
    const std::optional<Message> found = thread->find(messageId);
    if (!found)
        co_return;
    // A translated message goes back to its original text locally, without a request; translating
    // it again asks the service anew.
    if (found->translation) {
        Message plain = *found;
        plain.translation.reset();
        thread->replace(messageId, plain);
        notify();
        co_return;
    }
    QPointer self(this);
    state.translating.insert(messageId);
    notify();
    std::optional<QString> text;
    try {
        text = co_await client->translate(messageId, found->content);
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "translation failed:" << e.what();
    }
    if (!self || disposed)
        co_return;
    if (text) {
        // The list may have changed meanwhile.
        if (const std::optional<Message> now = thread->find(messageId))
            thread->replace(messageId, now->withTranslation(*text));
    }
    // Reached after a failed request as well, so the message does not stay marked as translating.
    state.translating.remove(messageId);
    notify();
}

void ChatStore::dispose()
{
    if (disposed)
        return;
    // Set before anything is stopped, so that a signal raised by typingStopped() ends in notify()
    // without reaching the screens.
    disposed = true;
    thread->typingStopped();
    thread->disconnect(this);
    outbox->disconnect(this);
    // The pending retry holds a bare this, so it must not outlive the store.
    reloadRetry.reset();
    if (connection) {
        // Disconnected before closing, so that whatever close() emits no longer reaches this
        // object.
        connection->disconnect(this);
        connection->close();
    }
}
