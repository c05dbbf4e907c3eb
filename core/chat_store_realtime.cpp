#include "chat_store.h"

#include "api_client.h"
#include "session_expiry.h"
#include "task.h"

#include <QPointer>
#include <algorithm>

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

template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

} // namespace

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
        // A reload still to be tried again belongs to the connection that just ended or began.
        reloadRetry.reset();
        reloadFailures = 0;
        if (value) {
            fireAndForget(_reloadUntilCurrent(), "list reload on connect");
            fireAndForget(flushOutbox(), "outbox flush on connect");
        }
        notify();
    });
}

void ChatStore::_onEvent(const RealtimeEvent &event)
{
    if (disposed)
        return;
    const std::optional<chatevent::Event> record = chatevent::read(event);
    if (!record)
        return;
    try {
        std::visit(Overloaded{
                       [this](const chatevent::MessageEvent &e) { _onMessage(e); },
                       [this](const chatevent::TypingEvent &e) { _onTyping(e); },
                       [this](const chatevent::CallEvent &e) { _onCall(e); },
                       [this](const chatevent::ConversationEvent &) {
                           fireAndForget(loadConversations(), "list reload on a conversation event");
                       },
                       [this](const chatevent::NotificationEvent &e) {
                           _show(e.body, QStringLiteral("notification"), e.title);
                       },
                   },
                   *record);
    } catch (const std::exception &e) {
        // One event that cannot be acted on must not stop the stream.
        qCInfo(lcChat) << "realtime event dropped:" << e.what();
    }
}

void ChatStore::_onMessage(const chatevent::MessageEvent &event)
{
    const std::optional<QString> &id = event.conversationId;
    const std::optional<QString> open = thread->openId();
    if (id == open) {
        thread->typingStopped();
        // A failed refresh leaves the thread as it is.
        if (id)
            fireAndForget(_refreshQuietly(*id, false), "thread refresh on a message");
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
        if (!event.preview.isEmpty() && event.preview != QLatin1String("New message"))
            c.lastMessageText = event.preview;
        c.lastMessageAt = QDateTime::currentDateTime();
        if (event.inbound && id != open)
            c.unreadCount += 1;
        ++state.listEdits;
        _sortAfterChange(int(row));
    }

    if (event.inbound) {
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
            title = chatevent::title(named);
        }
        _show(event.preview, id.value_or(QStringLiteral("msg")), title);
    }
    _badge();
    notify();
}

void ChatStore::_sortAfterChange(int row)
{
    // Only `row` changed: when the others are in order, it moves to where a stable sort puts it.
    QList<Conversation> &list = state.conversations;
    const qsizetype n = list.size();
    bool othersSorted = true;
    qsizetype previous = -1;
    for (qsizetype i = 0; i < n && othersSorted; ++i) {
        if (i == row)
            continue;
        if (previous >= 0 && newer(list.at(i), list.at(previous)))
            othersSorted = false;
        previous = i;
    }
    if (!othersSorted) {
        std::stable_sort(list.begin(), list.end(), newer);
        if (!disposed)
            emit conversationsReset();
        return;
    }
    const Conversation &moved = list.at(row);
    qsizetype to = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (i == row)
            continue;
        // Rows before it in a stable sort: those newer, and equal ones that stood before it.
        if (newer(list.at(i), moved) || (i < row && !newer(moved, list.at(i))))
            ++to;
    }
    if (to != row) {
        list.move(row, to);
        if (!disposed)
            emit conversationMoved(row, int(to));
    }
    if (!disposed)
        emit conversationChanged(int(to));
}

void ChatStore::_onTyping(const chatevent::TypingEvent &event)
{
    if (event.conversationId != thread->openId())
        return;
    thread->typingSeen();
    notify();
}

void ChatStore::_onCall(const chatevent::CallEvent &event)
{
    if (event.ringing) {
        if (listeners.incomingCall)
            listeners.incomingCall(event.callId, event.customerName, event.from, event.offer);
    } else if (listeners.callEndedElsewhere) {
        listeners.callEndedElsewhere(event.callId);
    }
    fireAndForget(loadConversations(), "list reload on a call");
}

