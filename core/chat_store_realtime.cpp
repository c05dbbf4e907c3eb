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
    if (id) {
        for (qsizetype i = 0; i < state.conversations.size(); ++i) {
            if (state.conversations.at(i).id == *id) {
                row = i;
                break;
            }
        }
    }
    if (row < 0) {
        fireAndForget(loadConversations(), "list reload for a new conversation");
    } else {
        Conversation &c = state.conversations[row];
        // Events and list answers come over separate connections, so an event can land after a
        // list that already holds its message and count it a second time. Such an event repeats
        // the text that list gave the row; only a fresh list tells it from a new message that
        // happens to say the same.
        auto listed = state.listedTexts.find(c.id);
        if (listed == state.listedTexts.end())
            listed = state.listedTexts.insert(c.id, c.lastMessageText);
        const bool hasText = !event.preview.isEmpty() && event.preview != QLatin1String("New message");
        const bool mayBeListed = hasText && *listed == event.preview;
        Fields fields = Field::Time;
        if (hasText && c.lastMessageText != event.preview) {
            c.lastMessageText = event.preview;
            fields |= Field::Preview;
        }
        c.lastMessageAt = QDateTime::currentDateTime();
        if (event.inbound && id != open) {
            c.unreadCount += 1;
            fields |= Field::Unread;
        }
        ++state.listEdits;
        row = _sortAfterChange(row, fields);
        if (mayBeListed)
            fireAndForget(_reloadUntilCurrent(), "list reload for an event the list may hold");
    }

    if (event.inbound) {
        QString title = QStringLiteral("New message");
        if (id) {
            Conversation named;
            named.name = QStringLiteral("New message");
            if (row >= 0)
                named = state.conversations.at(row);
            title = chatevent::title(named);
        }
        _show(event.preview, id.value_or(QStringLiteral("msg")), title);
    }
    _badge();
    notify();
}

qsizetype ChatStore::_sortAfterChange(qsizetype row, Fields fields)
{
    // Only `row` changed: when the others are in order, it moves to where a stable sort puts it.
    QList<Conversation> &list = state.conversations;
    const qsizetype n = list.size();
    bool othersSorted = true;
    // A list left in order by the last change needs no check: only `row` has changed since.
    if (!state.inOrder) {
        qsizetype previous = -1;
        for (qsizetype i = 0; i < n && othersSorted; ++i) {
            if (i == row)
                continue;
            if (previous >= 0 && newer(list.at(i), list.at(previous)))
                othersSorted = false;
            previous = i;
        }
    }
    if (!othersSorted) {
        const QString id = list.at(row).id;
        std::stable_sort(list.begin(), list.end(), newer);
        state.inOrder = true;
        if (!disposed)
            emit conversationsReset();
        for (qsizetype i = 0; i < n; ++i) {
            if (list.at(i).id == id)
                return i;
        }
        return -1;
    }
    // The others are sorted, so those newer than it come first and those it is newer than come
    // last; of the equal ones between, a stable sort keeps before it those that stood before it.
    const Conversation &moved = list.at(row);
    const auto other = [&](qsizetype k) -> const Conversation & { return list.at(k < row ? k : k + 1); };
    const auto firstWhere = [&](auto &&outside) {
        qsizetype lo = 0, hi = n - 1;
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (outside(other(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const qsizetype equalFrom = firstWhere([&](const Conversation &c) { return newer(c, moved); });
    const qsizetype equalTo = firstWhere([&](const Conversation &c) { return !newer(moved, c); });
    const qsizetype to = std::clamp(row, equalFrom, equalTo);
    state.inOrder = true;
    if (to != row) {
        // Shifts the rows between by one: a rotation would swap each of them instead.
        Conversation *rows = list.data();
        Conversation kept = std::move(rows[row]);
        if (row < to)
            std::move(rows + row + 1, rows + to + 1, rows + row);
        else
            std::move_backward(rows + to, rows + row, rows + row + 1);
        rows[to] = std::move(kept);
        if (!disposed)
            emit conversationMoved(int(row), int(to));
    }
    if (!disposed)
        emit conversationChanged(int(to), fields);
    return to;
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

