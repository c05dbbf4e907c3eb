/*
 * Holds the rows of the open conversation and announces each change to them as a reset, an append
 * or a change at an index. Failed replies are kept a second time in failedHere, which apply()
 * merges into every fetched list and which is emptied only when a different conversation opens.
 * Notes, loading and the reply window change without a signal of their own.
 */
#include "chat_thread.h"

#include <algorithm>

ChatThread::ChatThread(Clock *c, QObject *parent) : QObject(parent), clock(c ? c : Clock::system()) {}

std::optional<Message> ChatThread::find(const QString &messageId) const
{
    const auto it = std::find_if(rows.cbegin(), rows.cend(), [&](const Message &m) { return m.id == messageId; });
    if (it == rows.cend())
        return std::nullopt;
    return *it;
}

// Opening the same conversation again keeps failedHere, so its failed replies return with the next
// apply().
void ChatThread::open(const QString &conversationId)
{
    if (id != conversationId)
        failedHere.clear();
    id = conversationId;
    _reset({});
    noteList.clear();
    typingStopped();
    loadingRows = true;
}

void ChatThread::_reset(QList<Message> list)
{
    rows = std::move(list);
    emit messagesReset();
}

QList<Message> ChatThread::_withQueued(const QList<Message> &list, const QList<QueuedMessage> &queued)
{
    QList<Message> out = list;
    out.reserve(list.size() + queued.size());
    for (const QueuedMessage &q : queued)
        out.append(Message::queued(q.createdAt, q.id, q.text));
    return out;
}

// With a and b from the service, b and f failed here and q queued, the rows become a, b, f, q: a
// failed reply whose id the service already lists is not added twice.
void ChatThread::apply(const ConversationDetail &detail, const QList<QueuedMessage> &queued, bool withNotes)
{
    QList<Message> list = detail.messages;
    for (const Message &f : std::as_const(failedHere)) {
        const bool known = std::any_of(list.cbegin(), list.cend(), [&](const Message &m) { return m.id == f.id; });
        if (!known)
            list.append(f);
    }
    _reset(_withQueued(list, queued));
    if (withNotes)
        noteList = detail.notes;
    windowOpen = detail.sessionOpen;
    hours = detail.hoursLeft;
}

void ChatThread::setNotes(QList<Note> notes) { noteList = std::move(notes); }

// If tickets 1 and 2 are out and 2 answers first, notesTaken becomes 2 and the late answer 1 is
// refused. The same ticket is not taken twice either.
bool ChatThread::takesNotes(quint64 ticket)
{
    if (ticket <= notesTaken)
        return false;
    notesTaken = ticket;
    return true;
}

void ChatThread::clearMessages() { _reset({}); }

void ChatThread::append(const Message &m)
{
    rows.append(m);
    emit messageAppended(int(rows.size() - 1));
}

void ChatThread::replace(const QString &messageId, const Message &m)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).id == messageId) {
            rows[i] = m;
            emit messageChanged(int(i));
            return;
        }
    }
}

void ChatThread::markFailed(const QString &conversationId, const Message &failed)
{
    if (id != conversationId)
        return;
    if (find(failed.id))
        replace(failed.id, failed);
    else
        append(failed);
    // Dropping the older entry first keeps one per id, with the latest state.
    failedHere.removeIf([&](const Message &m) { return m.id == failed.id; });
    failedHere.append(failed);
}

void ChatThread::typingSeen()
{
    customerTyping = true;
    // Assigning the new timer destroys the previous one and so cancels it: events at 0 s and 4 s
    // end the typing at 10 s, not at 6 s.
    typingTimer = clock->singleShot(typingHold, [this] {
        customerTyping = false;
        emit typingEnded();
    });
}

void ChatThread::typingStopped()
{
    customerTyping = false;
    typingTimer.reset();
}
