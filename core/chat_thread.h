#pragma once

#include "clock.h"
#include "local_store.h"
#include "models/conversation.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

// The open conversation: its messages (the service's, then the replies that failed here, then
// the ones waiting in the outbox), its notes, its reply window and the customer's typing. A
// fetched thread comes in one way only, apply(), so that no refresh can lose the device's rows.
class ChatThread : public QObject
{
    Q_OBJECT
public:
    explicit ChatThread(Clock *clock, QObject *parent = nullptr);

    static constexpr std::chrono::milliseconds typingHold{6000};

    const std::optional<QString> &openId() const { return id; }
    bool isOpen(const QString &conversationId) const { return id == conversationId; }
    const QList<Message> &messages() const { return rows; }
    const QList<Note> &notes() const { return noteList; }
    bool sessionOpen() const { return windowOpen; }
    int hoursLeft() const { return hours; }
    bool loading() const { return loadingRows; }
    bool typing() const { return customerTyping; }
    // The message with this id, or none.
    std::optional<Message> find(const QString &messageId) const;

    // `conversationId` becomes the open conversation, empty and loading until its thread comes.
    void open(const QString &conversationId);
    // A fetched thread of the open conversation with the outbox rows of that conversation.
    void apply(const ConversationDetail &detail, const QList<QueuedMessage> &queued, bool withNotes);
    void setNotes(QList<Note> notes);
    // Notes answers can overtake each other: a fetch takes a ticket before it asks, and its
    // notes are taken only when no later-asked answer has been taken already.
    quint64 notesTicket() { return ++notesIssued; }
    bool takesNotes(quint64 ticket);
    void setLoading(bool value) { loadingRows = value; }
    // Emptied (a workspace switch); the open id stays.
    void clearMessages();
    void append(const Message &m);
    void replace(const QString &messageId, const Message &m);
    // A reply of `conversationId` that did not go: shown FAILED in place (or at the end), and
    // kept through the refreshes while that conversation stays open.
    void markFailed(const QString &conversationId, const Message &failed);

    // The customer typed: shown for typingHold after the last such event.
    void typingSeen();
    void typingStopped();

    // A copy of `messages` with one queued row per outbox row, in row order.
    static QList<Message> _withQueued(const QList<Message> &messages, const QList<QueuedMessage> &queued);

signals:
    void messagesReset();
    void messageAppended(int row);
    void messageChanged(int row);
    // typing went back to false by itself.
    void typingEnded();

private:
    void _reset(QList<Message> list);

    Clock *clock;
    std::optional<QString> id;
    QList<Message> rows;
    QList<Note> noteList;
    quint64 notesIssued = 0;
    quint64 notesTaken = 0;
    bool windowOpen = true;
    int hours = 0;
    bool loadingRows = false;
    bool customerTyping = false;
    std::unique_ptr<Clock::Timer> typingTimer;
    // Replies refused (or failed) in the open conversation.
    QList<Message> failedHere;
};
