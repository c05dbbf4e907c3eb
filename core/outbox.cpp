/*
 * Keeps text replies in the local store until they are sent, and runs the sends that bypass it.
 * enqueue() writes a row; flush() then sends the stored rows one after another, sorts failures
 * through _rowOutcome() and fills a report from which outcomeOf() reads the fate of one message.
 * flush() and direct() both feed sending(), and emit changed() when they start and when they end
 * normally. Either can outlive the object while it waits, so they test a QPointer before using
 * members again.
 */
#include "outbox.h"

#include "api_client.h"
#include "errors.h"
#include "session_expiry.h"
#include "task.h"

#include <QPointer>

QCoro::Task<std::optional<QueuedMessage>> Outbox::enqueue(std::shared_ptr<LocalStore> store, QString conversationId,
                                                          QDateTime now, QString text)
{
    if (!store)
        co_return std::nullopt;
    QueuedMessage row;
    // The id is chosen before the row is stored, so the caller holds the key under which a later
    // FlushReport lists this message.
    row.id = QStringLiteral("queued-") + QString::number(deviceMicroseconds());
    row.conversationId = conversationId;
    row.createdAt = now;
    row.text = text;
    if (!co_await store->enqueue(conversationId, now, row.id, text))
        co_return std::nullopt;
    co_return row;
}

QCoro::Task<QList<QueuedMessage>> Outbox::queuedFor(std::shared_ptr<LocalStore> store, QString conversationId)
{
    if (!store)
        co_return QList<QueuedMessage>();
    co_return co_await store->outbox(conversationId);
}

Outbox::RowOutcome Outbox::_rowOutcome(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SessionExpired &) {
        return RowOutcome::Expired;
    } catch (const ApiException &e) {
        // An expired session is not a refusal of the message; nor is a busy or failing service.
        if (e.status == 401)
            return RowOutcome::Expired;
        // These statuses keep the row for a later flush: 503 gives NotDelivered, while 404 falls
        // through to Refused and the row leaves the outbox.
        if (e.status == 408 || e.status == 429 || e.status >= 500)
            return RowOutcome::NotDelivered;
        return RowOutcome::Refused;
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "outbox send not delivered:" << e.what();
    }
    return RowOutcome::NotDelivered;
}

QCoro::Task<Outbox::FlushReport> Outbox::flush(std::shared_ptr<LocalStore> store, ApiClient *client,
                                               std::function<QCoro::Task<void>(FlushReport *)> afterRows)
{
    FlushReport report;
    // Noted before the early return below: this caller gets ran == false, and the flush already
    // running picks up its row in another round.
    if (running)
        missed = true;
    if (!store || running || !client->token)
        co_return report;
    QPointer self(this);
    report.ran = true;
    running = true;
    // A request left over from an interrupted flush is covered by this one, which reads the list
    // afresh.
    missed = false;
    emit changed();

    // A row queued while this flush ran (its refresh included) was not in the list it read: go
    // round again for it rather than leave it waiting for a reconnect while the network is fine.
    for (;;) {
        const QList<QueuedMessage> rows = co_await store->outbox();
        for (const QueuedMessage &row : rows) {
            if (!self)
                co_return report;
            RowOutcome outcome = RowOutcome::Sent;
            try {
                co_await client->send(row.conversationId, row.text);
            } catch (...) {
                outcome = _rowOutcome(std::current_exception());
            }
            if (!self)
                co_return report;
            report.rows.insert(row.id, outcome);
            if (outcome == RowOutcome::Sent || outcome == RowOutcome::Refused) {
                co_await store->dequeue(row.id);
                if (outcome == RowOutcome::Refused)
                    report.refused.append(row);
            } else if (outcome == RowOutcome::NotDelivered) {
                co_await store->recordAttempt(row.id);
                report.interrupted = true;
                // Stopping here keeps the order: a later message must not overtake the one that is
                // still waiting.
                break;
            } else {
                // Unlike a failed delivery, an expired session is not recorded as an attempt on
                // the row.
                report.expired = true;
                break;
            }
        }
        if (!self)
            co_return report;
        // The callback gets a pointer into this coroutine's frame, valid only until the flush
        // returns. It runs once a round, even when the list was empty or sending stopped early.
        if (afterRows) {
            co_await afterRows(&report);
            if (!self)
                co_return report;
        }
        // If B is queued and flushed while A is being sent, `missed` is true here and the next
        // round reads B. After an interruption or expiry another round would only run into the
        // same obstacle at once.
        if (!missed || report.interrupted || report.expired || !client->token)
            break;
        missed = false;
        report.refused.clear(); // this round's refresh has marked them
    }
    running = false;
    emit changed();
    co_return report;
}

SendOutcome Outbox::outcomeOf(const FlushReport &report, const QString &rowId)
{
    // A row missing from the report was not tried, for instance because another flush was running,
    // so it still counts as queued.
    const auto it = report.rows.constFind(rowId);
    if (it == report.rows.cend())
        return {SendOutcome::Queued, QString()};
    switch (*it) {
    case RowOutcome::Sent: return {SendOutcome::Sent, QString()};
    case RowOutcome::Refused: return {SendOutcome::Failed, QStringLiteral("The message was not sent")};
    case RowOutcome::NotDelivered:
    case RowOutcome::Expired: break;
    }
    return {SendOutcome::Queued, QString()};
}

QCoro::Task<SendOutcome> Outbox::direct(Direct send)
{
    // Tested before the counter goes up; otherwise this send would find itself busy.
    if (send.refuseWhenBusy && sending())
        co_return SendOutcome{SendOutcome::Busy, QStringLiteral("Wait until the message being sent has gone")};
    QPointer self(this);
    // A counter rather than a flag, because sends with refuseWhenBusy off may overlap.
    ++directSends;
    emit changed();
    SendOutcome outcome{SendOutcome::Sent, QString()};
    try {
        co_await send.deliver();
    } catch (const ApiException &e) {
        qCInfo(lcChat) << "send failed:" << e.what();
        outcome = {SendOutcome::Failed, e.message.isEmpty() ? send.failure : e.message};
    } catch (const std::exception &e) {
        qCInfo(lcChat) << "send failed:" << e.what();
        outcome = {SendOutcome::Failed, send.failure};
    }
    if (self && outcome.kind == SendOutcome::Sent && send.afterSent)
        co_await send.afterSent();
    if (!self)
        co_return outcome;
    --directSends;
    emit changed();
    co_return outcome;
}
