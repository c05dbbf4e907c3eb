#pragma once

#include "local_store.h"
#include "send_outcome.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

class ApiClient;

// Every send of the session and the replies that wait on this device: a text reply is written
// to the local outbox and the whole outbox goes out in order; without a local store, and for
// attachments, locations and templates, one direct send at a time. Says what became of each.
class Outbox : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A send or a flush is under way; direct sends are refused meanwhile.
    bool sending() const { return running || directSends > 0; }
    bool flushing() const { return running; }

    // What became of one outbox row in a flush.
    enum class RowOutcome { Sent, Refused, NotDelivered, Expired };
    struct FlushReport
    {
        bool ran = false;         // false: no store, no session, or another flush was running (it takes the rows)
        bool interrupted = false; // the network failed; the rest stays queued
        bool expired = false;     // the session expired; the rest stays queued
        QHash<QString, RowOutcome> rows;
        QList<QueuedMessage> refused;
    };

    // Writes a text reply to the outbox of `store`; none when it could not be stored.
    static QCoro::Task<std::optional<QueuedMessage>> enqueue(std::shared_ptr<LocalStore> store, QString conversationId,
                                                             QDateTime now, QString text);
    // The rows of one conversation, in queue order; none without a store.
    static QCoro::Task<QList<QueuedMessage>> queuedFor(std::shared_ptr<LocalStore> store, QString conversationId);

    // Sends every row of `store` in order through `client`; `afterRows` runs before the flush
    // counts as ended (the refresh of the open thread).
    QCoro::Task<FlushReport> flush(std::shared_ptr<LocalStore> store, ApiClient *client,
                                   std::function<QCoro::Task<void>(FlushReport *)> afterRows = {});

    // One send straight to the service.
    struct Direct
    {
        std::function<QCoro::Task<void>()> deliver;
        // Shown when the send fails without a sentence of the service's own.
        QString failure;
        // Runs after a delivered send, while the send still counts as running (the refresh).
        std::function<QCoro::Task<void>()> afterSent;
        // A text reply is never refused; the others are while anything else is being sent.
        bool refuseWhenBusy = true;
    };
    QCoro::Task<SendOutcome> direct(Direct send);

    // What a flush did to the row `rowId`: Sent, Failed (refused) or Queued (still waiting).
    static SendOutcome outcomeOf(const FlushReport &report, const QString &rowId);

signals:
    // sending or flushing changed.
    void changed();

private:
    static RowOutcome _rowOutcome(const std::exception_ptr &failure);

    int directSends = 0;
    bool running = false;
    bool missed = false; // a flush was asked for while one ran
};
