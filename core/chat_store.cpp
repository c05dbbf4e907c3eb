#include "chat_store.h"

#include "api_client.h"
#include "errors.h"
#include "json.h"
#include "local_store.h"
#include "session_expiry.h"
#include "task.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcChat, "tolvan.chat", QtInfoMsg)

namespace {

// Newest first; a conversation without a time sorts last.
bool newer(const Conversation &a, const Conversation &b)
{
    if (!a.lastMessageAt || !a.lastMessageAt->isValid())
        return false;
    if (!b.lastMessageAt || !b.lastMessageAt->isValid())
        return true;
    return *a.lastMessageAt > *b.lastMessageAt;
}

// What became of one outbox row's send.
enum class Outcome { Sent, Refused, NotDelivered, Expired };

Outcome outcomeOf(const ApiException &e)
{
    // An expired session is not a refusal of the message; nor is a busy or failing service.
    if (e.status == 401)
        return Outcome::Expired;
    if (e.status == 408 || e.status == 429 || e.status >= 500)
        return Outcome::NotDelivered;
    return Outcome::Refused;
}

} // namespace

ChatStore::ChatStore(ApiClient *api, Clock *clock, QObject *parent)
    : QObject(parent), client(api), time(clock ? clock : Clock::system())
{
}

void ChatStore::setListeners(Listeners l) { listeners = std::move(l); }

ChatStore::~ChatStore() { dispose(); }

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

std::optional<Conversation> ChatStore::openConversation() const
{
    if (!state.openId)
        return std::nullopt;
    for (const Conversation &c : state.conversations) {
        if (c.id == *state.openId)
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

void ChatStore::_setConversations(QList<Conversation> list)
{
    state.conversations = std::move(list);
    if (!disposed)
        emit conversationsReset();
}

void ChatStore::_setMessages(QList<Message> list)
{
    state.messages = std::move(list);
    if (!disposed)
        emit messagesReset();
}

void ChatStore::_appendMessage(const Message &m)
{
    state.messages.append(m);
    if (!disposed)
        emit messageAppended(int(state.messages.size() - 1));
}

void ChatStore::_replaceMessage(const QString &id, const Message &m)
{
    for (qsizetype i = 0; i < state.messages.size(); ++i) {
        if (state.messages.at(i).id == id) {
            state.messages[i] = m;
            if (!disposed)
                emit messageChanged(int(i));
            return;
        }
    }
}

// ---- list and open conversation ----

void ChatStore::start() { fireAndForget(_start(), "chat start"); }

QCoro::Task<void> ChatStore::_start()
{
    QPointer self(this);
    const Attempt<void> load = co_await attempt(loadConversations(), "first list load:");
    if (!self || disposed)
        co_return;
    _connect();
    load.passOnExpiry();
}

QCoro::Task<void> ChatStore::loadConversations()
{
    QPointer self(this);
    if (state.conversations.isEmpty()) {
        co_await _showCached();
        if (!self || disposed)
            co_return;
    }
    state.loadingConversations = state.conversations.isEmpty();
    notify();
    Attempt<QList<Conversation>> fresh = co_await attempt(client->conversations(), "conversation list not loaded:");
    if (!self || disposed)
        co_return;
    if (fresh.value)
        _setConversations(std::move(*fresh.value));
    state.loadingConversations = false;
    _badge();
    notify();
    fresh.passOnExpiry();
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

QCoro::Task<QList<QueuedMessage>> ChatStore::_queuedFor(QString conversationId)
{
    std::shared_ptr<LocalStore> store = client->store;
    if (!store)
        co_return QList<QueuedMessage>();
    co_return co_await store->outbox(conversationId);
}

void ChatStore::_applyDetail(const ConversationDetail &detail, const QList<QueuedMessage> &queued, bool withNotes)
{
    QList<Message> list = detail.messages;
    if (state.openId && failedFor == state.openId) {
        for (const Message &f : std::as_const(failedHere)) {
            const bool known = std::any_of(list.cbegin(), list.cend(), [&](const Message &m) { return m.id == f.id; });
            if (!known)
                list.append(f);
        }
    }
    _setMessages(_withQueued(list, queued));
    if (withNotes)
        state.notes = detail.notes;
    state.sessionOpen = detail.sessionOpen;
    state.hoursLeft = detail.hoursLeft;
}

QCoro::Task<void> ChatStore::open(QString id)
{
    QPointer self(this);
    if (failedFor != id) {
        failedHere.clear();
        failedFor.reset();
    }
    state.openId = id;
    _setMessages({});
    state.notes.clear();
    state.typing = false;
    typingTimer.reset();
    state.loadingThread = true;
    notify();

    QList<QueuedMessage> queued = co_await _queuedFor(id);
    if (!self || disposed)
        co_return;
    std::optional<ConversationDetail> cached = co_await client->cachedConversationDetail(id);
    if (!self || disposed)
        co_return;
    if (cached && state.openId == id) {
        _applyDetail(*cached, queued, true);
        state.loadingThread = false;
        notify();
    }

    const Attempt<ConversationDetail> answer = co_await attempt(client->conversationDetail(id), "thread not loaded:");
    if (!self || disposed)
        co_return;
    const std::optional<ConversationDetail> &fresh = answer.value;
    if (fresh && state.openId == id) {
        // Rows may have been sent or queued while the thread was fetched.
        queued = co_await _queuedFor(id);
        if (!self || disposed)
            co_return;
    }
    if (fresh && state.openId == id) {
        _applyDetail(*fresh, queued, true);
        for (qsizetype i = 0; i < state.conversations.size(); ++i) {
            Conversation &c = state.conversations[i];
            if (c.id == id && c.unreadCount > 0) {
                c.unreadCount = 0;
                emit conversationChanged(int(i));
                _badge();
                break;
            }
        }
    }
    if (state.openId == id)
        state.loadingThread = false;
    notify();
    answer.passOnExpiry();
}

QCoro::Task<void> ChatStore::refreshAll()
{
    _setConversations({});
    _setMessages({});
    notify();
    co_await loadConversations();
}

QCoro::Task<void> ChatStore::setBotActive(bool active)
{
    if (!state.openId)
        co_return;
    QPointer self(this);
    const QString id = *state.openId;
    try {
        co_await client->setBotActive(id, active);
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
    if (!state.openId || trimmed.isEmpty())
        co_return std::nullopt;
    QPointer self(this);
    const QString id = *state.openId;
    try {
        co_await client->addNote(id, trimmed);
    } catch (const ApiException &e) {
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
        const ConversationDetail detail = co_await client->conversationDetail(id);
        if (!self)
            co_return std::nullopt;
        if (state.openId == id)
            state.notes = detail.notes;
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "notes not reloaded:" << e.what();
    }
    if (self)
        notify();
    co_return std::nullopt;
}

QCoro::Task<void> ChatStore::toggleTranslation(QString messageId)
{
    const auto found = std::find_if(state.messages.cbegin(), state.messages.cend(), [&](const Message &m) { return m.id == messageId; });
    if (found == state.messages.cend())
        co_return;
    if (found->translation) {
        Message plain = *found;
        plain.translation.reset();
        _replaceMessage(messageId, plain);
        notify();
        co_return;
    }
    QPointer self(this);
    const QString content = found->content;
    state.translating.insert(messageId);
    notify();
    std::optional<QString> text;
    try {
        text = co_await client->translate(messageId, content);
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "translation failed:" << e.what();
    }
    if (!self || disposed)
        co_return;
    if (text) {
        for (const Message &m : std::as_const(state.messages)) {
            if (m.id == messageId) {
                _replaceMessage(messageId, m.withTranslation(*text));
                break;
            }
        }
    }
    state.translating.remove(messageId);
    notify();
}

// ---- sending and the outbox ----

QList<Message> ChatStore::_withQueued(const QList<Message> &list, const QList<QueuedMessage> &queued)
{
    QList<Message> out = list;
    out.reserve(list.size() + queued.size());
    for (const QueuedMessage &q : queued)
        out.append(Message::queued(q.createdAt, q.id, q.text));
    return out;
}

SendOutcome ChatStore::_finish(SendOutcome outcome)
{
    if (!disposed)
        emit sendFinished(outcome);
    return outcome;
}

QCoro::Task<SendOutcome> ChatStore::send(QString text)
{
    const QString trimmed = text.trimmed();
    if (!state.openId || trimmed.isEmpty())
        co_return _finish({});
    const QString id = *state.openId;
    std::shared_ptr<LocalStore> store = client->store;
    if (!store)
        co_return _finish(co_await _sendDirect(id, trimmed));
    QPointer self(this);
    const QString rowId = QStringLiteral("queued-") + QString::number(deviceMicroseconds());
    const QDateTime now = QDateTime::currentDateTime();
    const bool stored = co_await store->enqueue(id, now, rowId, trimmed);
    if (!self || disposed)
        co_return SendOutcome{SendOutcome::Failed, QStringLiteral("The message was not sent")};
    if (!stored) {
        // A queued reply that is not on disk would be lost silently: send it now instead.
        co_return _finish(co_await _sendDirect(id, trimmed));
    }
    if (state.openId == id) {
        _appendMessage(Message::queued(now, rowId, trimmed));
        notify();
    }
    co_await flushOutbox();
    if (!self || disposed)
        co_return SendOutcome{SendOutcome::Queued, QString()};
    const QList<QueuedMessage> left = co_await store->outbox(id);
    if (!self || disposed)
        co_return SendOutcome{SendOutcome::Queued, QString()};
    const bool waiting = std::any_of(left.cbegin(), left.cend(), [&](const QueuedMessage &q) { return q.id == rowId; });
    if (waiting)
        co_return _finish({SendOutcome::Queued, QString()});
    const bool refused = std::any_of(failedHere.cbegin(), failedHere.cend(), [&](const Message &m) { return m.id == rowId; });
    if (refused)
        co_return _finish({SendOutcome::Failed, QStringLiteral("The message was not sent")});
    co_return _finish({SendOutcome::Sent, QString()});
}

QCoro::Task<SendOutcome> ChatStore::_sendDirect(QString conversationId, QString text)
{
    QPointer self(this);
    const Message pending = Message::pending(text);
    _appendMessage(pending);
    state.sending = true;
    notify();
    bool sent = false;
    try {
        co_await client->send(conversationId, text);
        sent = true;
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "direct send failed:" << e.what();
    }
    const SendOutcome outcome = sent ? SendOutcome{SendOutcome::Sent, QString()}
                                     : SendOutcome{SendOutcome::Failed, QStringLiteral("The message was not sent")};
    if (!self || disposed)
        co_return outcome;
    if (!sent) {
        const Message failed = pending.failed();
        _replaceMessage(pending.id, failed);
        if (failedFor != conversationId) {
            failedHere.clear();
            failedFor = conversationId;
        }
        failedHere.append(failed);
    } else {
        const Refresh refresh = co_await _refreshAfterSend(conversationId, false);
        if (!self || disposed)
            co_return outcome;
        if (refresh != Refresh::Fetched) {
            // The message went out; only the refresh failed.
            Message delivered = pending;
            delivered.status = QStringLiteral("SENT");
            _replaceMessage(pending.id, delivered);
        }
    }
    state.sending = false;
    notify();
    co_return outcome;
}

QCoro::Task<void> ChatStore::flushOutbox()
{
    std::shared_ptr<LocalStore> store = client->store;
    if (!store || state.flushing || !client->token)
        co_return;
    QPointer self(this);
    state.flushing = true;
    state.sending = true;
    notify();

    bool expired = false;
    bool interrupted = false;
    const QList<QueuedMessage> rows = co_await store->outbox();
    for (const QueuedMessage &row : rows) {
        if (!self || disposed)
            co_return;
        Outcome outcome = Outcome::Sent;
        try {
            co_await client->send(row.conversationId, row.text);
        } catch (const SessionExpired &) {
            outcome = Outcome::Expired;
        } catch (const ApiException &e) {
            outcome = outcomeOf(e);
        } catch (const std::exception &e) {
            qCInfo(lcChat) << "outbox send not delivered:" << e.what();
            outcome = Outcome::NotDelivered;
        }
        if (!self || disposed)
            co_return;
        if (outcome == Outcome::Sent) {
            co_await store->dequeue(row.id);
        } else if (outcome == Outcome::Refused) {
            co_await store->dequeue(row.id);
            if (!self || disposed)
                co_return;
            const auto it = std::find_if(state.messages.cbegin(), state.messages.cend(), [&](const Message &m) { return m.id == row.id; });
            const Message failed = it != state.messages.cend() ? it->failed() : Message::queued(row.createdAt, row.id, row.text).failed();
            _replaceMessage(row.id, failed);
            if (state.openId == row.conversationId) {
                if (failedFor != row.conversationId) {
                    failedHere.clear();
                    failedFor = row.conversationId;
                }
                failedHere.append(failed);
            }
        } else if (outcome == Outcome::NotDelivered) {
            co_await store->recordAttempt(row.id);
            interrupted = true;
            break;
        } else {
            expired = true;
            break;
        }
    }
    if (!self || disposed)
        co_return;

    if (!interrupted && !expired && state.openId) {
        const Refresh refresh = co_await _refreshAfterSend(*state.openId, true);
        if (!self || disposed)
            co_return;
        expired = refresh == Refresh::Expired;
    }
    state.flushing = false;
    state.sending = false;
    notify();
    if (expired)
        throw SessionExpired();
}

QCoro::Task<ChatStore::Refresh> ChatStore::_refreshAfterSend(QString conversationId, bool withNotes)
{
    QPointer self(this);
    std::optional<ConversationDetail> fresh;
    try {
        fresh = co_await client->conversationDetail(conversationId);
    } catch (const SessionExpired &e) {
        qCInfo(lcChat) << "thread not refreshed after sending:" << e.what();
        co_return Refresh::Expired;
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "thread not refreshed after sending:" << e.what();
        co_return Refresh::Failed;
    }
    if (!self || disposed || state.openId != conversationId)
        co_return Refresh::Fetched;
    const QList<QueuedMessage> queued = co_await _queuedFor(conversationId);
    if (self && !disposed && state.openId == conversationId)
        _applyDetail(*fresh, queued, withNotes);
    co_return Refresh::Fetched;
}

QCoro::Task<SendOutcome> ChatStore::sendAttachment(QString fileName, QByteArray bytes, QString mimeType, QString type)
{
    if (!state.openId)
        co_return _finish({});
    if (state.sending)
        co_return _finish({SendOutcome::Busy, QStringLiteral("Wait until the message being sent has gone")});
    QPointer self(this);
    const QString id = *state.openId;
    state.sending = true;
    notify();
    SendOutcome outcome{SendOutcome::Sent, QString()};
    try {
        co_await client->sendMedia(bytes, mimeType, id, fileName, type);
        if (!self)
            co_return outcome;
        const ConversationDetail fresh = co_await client->conversationDetail(id);
        if (self && !disposed && state.openId == id)
            _setMessages(fresh.messages);
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "attachment not sent:" << e.what();
        outcome = {SendOutcome::Failed, QStringLiteral("Not sent")};
    }
    if (!self || disposed)
        co_return outcome;
    state.sending = false;
    notify();
    co_return _finish(outcome);
}

QCoro::Task<SendOutcome> ChatStore::sendLocation(double latitude, double longitude)
{
    if (!state.openId)
        co_return _finish({});
    if (state.sending)
        co_return _finish({SendOutcome::Busy, QStringLiteral("Wait until the message being sent has gone")});
    QPointer self(this);
    const QString id = *state.openId;
    state.sending = true;
    notify();
    SendOutcome outcome{SendOutcome::Sent, QString()};
    try {
        co_await client->sendLocation(id, latitude, longitude);
        if (!self)
            co_return outcome;
        const ConversationDetail fresh = co_await client->conversationDetail(id);
        if (self && !disposed && state.openId == id)
            _setMessages(fresh.messages);
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "location not sent:" << e.what();
        outcome = {SendOutcome::Failed, QStringLiteral("Not sent")};
    }
    if (!self || disposed)
        co_return outcome;
    state.sending = false;
    notify();
    co_return _finish(outcome);
}

QCoro::Task<std::optional<QString>> ChatStore::sendTemplate(TemplateSender sender)
{
    if (!state.openId || state.sending) {
        // The template composer knows this text for both cases.
        const QString refused = QStringLiteral("No conversation is open");
        _finish({state.openId ? SendOutcome::Busy : SendOutcome::Skipped, refused});
        co_return refused;
    }
    QPointer self(this);
    const QString id = *state.openId;
    state.sending = true;
    notify();
    std::optional<QString> error;
    std::optional<ConversationDetail> fresh;
    try {
        co_await sender(id);
        if (!self)
            co_return std::nullopt;
        fresh = co_await client->conversationDetail(id);
    } catch (const ApiException &e) {
        error = e.message;
    } catch (const std::exception &e) {
        error = QStringLiteral("The template was not sent");
    }
    if (!self || disposed)
        co_return error;
    if (!error && fresh && state.openId == id) {
        _setMessages(fresh->messages);
        state.sessionOpen = fresh->sessionOpen;
        state.hoursLeft = fresh->hoursLeft;
    }
    state.sending = false;
    notify();
    _finish(error ? SendOutcome{SendOutcome::Failed, *error} : SendOutcome{SendOutcome::Sent, QString()});
    co_return error;
}

QCoro::Task<std::optional<QString>> ChatStore::sendTemplate(QList<TemplateCardValues> cards,
                                                        std::optional<QString> headerDocumentName,
                                                        std::optional<QString> headerMediaType,
                                                        std::optional<QString> headerMediaUrl, QString language,
                                                        QString templateName, QString content, QStringList variables)
{
    ApiClient *api = client;
    // The values are copied into the sender; the API call copies them again into its own frame.
    const TemplateSender sender = [=](QString conversationId) {
        return api->sendTemplate(cards, conversationId, headerDocumentName, headerMediaType, headerMediaUrl,
                                    language, templateName, content, variables);
    };
    co_return co_await sendTemplate(sender);
}

// ---- realtime ----

void ChatStore::_connect()
{
    if (!client->token || disposed)
        return;
    if (connection)
        connection->close();
    connection = createConnection(client->baseUrl, *client->token, time);
    connect(connection.get(), &RealtimeConnection::event, this, &ChatStore::_onEvent);
    connect(connection.get(), &RealtimeConnection::connected, this, [this](bool value) {
        if (disposed || value == state.connected)
            return;
        state.connected = value;
        if (value) {
            fireAndForget(loadConversations(), "list reload on connect");
            fireAndForget(flushOutbox(), "outbox flush on connect");
        }
        notify();
    });
}

void ChatStore::_onEvent(const RealtimeEvent &event)
{
    if (disposed)
        return;
    try {
        if (event.type == QLatin1String("message")) {
            _onMessage(event);
        } else if (event.type == QLatin1String("typing")) {
            _onTyping(event);
        } else if (event.type == QLatin1String("call")) {
            _onCall(event);
        } else if (event.type == QLatin1String("conversation")) {
            fireAndForget(loadConversations(), "list reload on a conversation event");
        } else if (event.type == QLatin1String("notification")) {
            const QString body = _firstText(event.data, {"message", "body"}).value_or(QString());
            const QString title = _firstText(event.data, {"title"}).value_or(QStringLiteral("TolVan"));
            _show(body, QStringLiteral("notification"), title);
        }
    } catch (const std::exception &e) {
        // One malformed event must not stop the stream.
        qCInfo(lcChat) << "realtime event dropped:" << e.what();
    }
}

std::optional<QString> ChatStore::_firstText(const QJsonObject &data, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = data.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull())
            return json::textOf(v);
    }
    return std::nullopt;
}

bool ChatStore::_isOutbound(const QJsonObject &data)
{
    const QString direction = _firstText(data, {"direction", "sender"}).value_or(QString()).toLower();
    const QJsonValue fromCustomer = data.value(QLatin1String("from_customer"));
    const QJsonValue fromMe = data.value(QLatin1String("from_me"));
    return direction == QLatin1String("outbound") && !(fromCustomer.isBool() && fromCustomer.toBool())
        && !(fromMe.isBool() && !fromMe.toBool());
}

QString ChatStore::_title(const Conversation &c)
{
    if (c.phone.isEmpty() || c.phone == c.name)
        return c.name;
    return c.name + QStringLiteral(" (") + c.phone + QLatin1Char(')');
}

void ChatStore::_onMessage(const RealtimeEvent &event)
{
    const std::optional<QString> id = event.conversationId();
    const bool inbound = !_isOutbound(event.data);
    const QString preview = _firstText(event.data, {"preview", "text", "message", "content", "body"})
                                .value_or(QStringLiteral("New message"));

    if (id == state.openId) {
        state.typing = false;
        typingTimer.reset();
        if (id)
            fireAndForget(_refreshOpen(*id), "thread refresh on a message");
    }

    qsizetype row = -1;
    for (qsizetype i = 0; i < state.conversations.size(); ++i) {
        if (id && state.conversations.at(i).id == *id) {
            row = i;
            break;
        }
    }
    if (row < 0) {
        fireAndForget(loadConversations(), "list reload for a new conversation");
    } else {
        Conversation &c = state.conversations[row];
        if (!preview.isEmpty() && preview != QLatin1String("New message"))
            c.lastMessageText = preview;
        c.lastMessageAt = QDateTime::currentDateTime();
        if (inbound && id != state.openId)
            c.unreadCount += 1;
        _sortAfterChange(int(row));
    }

    if (inbound) {
        QString title = QStringLiteral("New message");
        if (id) {
            Conversation named;
            named.name = QStringLiteral("New message");
            for (const Conversation &c : std::as_const(state.conversations)) {
                if (c.id == *id) {
                    named = c;
                    break;
                }
            }
            title = _title(named);
        }
        _show(preview, id.value_or(QStringLiteral("msg")), title);
    }
    _badge();
    notify();
}

void ChatStore::_sortAfterChange(int row)
{
    // Only `row` changed: when the others are in order, it moves to where a stable sort puts it.
    const qsizetype n = state.conversations.size();
    bool othersSorted = true;
    qsizetype previous = -1;
    for (qsizetype i = 0; i < n && othersSorted; ++i) {
        if (i == row)
            continue;
        if (previous >= 0 && newer(state.conversations.at(i), state.conversations.at(previous)))
            othersSorted = false;
        previous = i;
    }
    if (!othersSorted) {
        std::stable_sort(state.conversations.begin(), state.conversations.end(), newer);
        if (!disposed)
            emit conversationsReset();
        return;
    }
    const Conversation &moved = state.conversations.at(row);
    qsizetype to = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (i == row)
            continue;
        // Rows before it in a stable sort: those newer, and equal ones that stood before it.
        if (newer(state.conversations.at(i), moved) || (i < row && !newer(moved, state.conversations.at(i))))
            ++to;
    }
    if (to != row) {
        state.conversations.move(row, to);
        if (!disposed)
            emit conversationMoved(row, int(to));
    }
    if (!disposed)
        emit conversationChanged(int(to));
}

QCoro::Task<void> ChatStore::_refreshOpen(QString id)
{
    QPointer self(this);
    const ConversationDetail fresh = co_await client->conversationDetail(id);
    if (!self || disposed || state.openId != id)
        co_return;
    const QList<QueuedMessage> queued = co_await _queuedFor(id);
    if (!self || disposed || state.openId != id)
        co_return;
    _applyDetail(fresh, queued, false);
    notify();
}

void ChatStore::_onTyping(const RealtimeEvent &event)
{
    if (event.conversationId() != state.openId)
        return;
    state.typing = true;
    notify();
    QPointer self(this);
    typingTimer = time->singleShot(typingHold, [self] {
        if (!self || self->disposed)
            return;
        self->state.typing = false;
        self->notify();
    });
}

void ChatStore::_onCall(const RealtimeEvent &event)
{
    const std::optional<QString> callId = _firstText(event.data, {"callId"});
    if (!callId)
        return;
    const QJsonValue ringing = event.data.value(QLatin1String("ringing"));
    const QString offer = _firstText(event.data, {"offer"}).value_or(QString());
    if (ringing.isBool() && ringing.toBool() && !offer.isEmpty()) {
        if (listeners.incomingCall)
            listeners.incomingCall(*callId, _firstText(event.data, {"customerName"}).value_or(QStringLiteral("Unknown")),
                         _firstText(event.data, {"from"}), offer);
    } else if (listeners.callEndedElsewhere) {
        listeners.callEndedElsewhere(*callId);
    }
    fireAndForget(loadConversations(), "list reload on a call");
}

void ChatStore::dispose()
{
    if (disposed)
        return;
    disposed = true;
    typingTimer.reset();
    if (connection) {
        connection->disconnect(this);
        connection->close();
    }
}

void ChatStore::openById(const QString &id) { fireAndForget(open(id), "open conversation"); }
