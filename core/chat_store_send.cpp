/*
 * Sends what the user writes to the open conversation and drains the outbox. Text goes through the
 * on-disk outbox when there is a local store: the row is written, shown, flushed, and its outcome
 * is read from the flush report. Without a store, or when the write gives no row, text is
 * delivered directly, as attachments, locations and templates are. Outcomes reach listeners
 * through one signal, while an expired session found by a flush travels as a flag in the report
 * and is thrown only at the end.
 */
#include "chat_store.h"

#include "api_client.h"
#include "errors.h"
#include "local_store.h"
#include "session_expiry.h"
#include "task.h"

#include <QPointer>

SendOutcome ChatStore::_finish(SendOutcome outcome)
{
    // The outcome is handed back as well, so a caller can announce it and co_return it in one
    // expression.
    if (!disposed)
        emit sendFinished(outcome);
    return outcome;
}

QCoro::Task<SendOutcome> ChatStore::send(QString text)
{
    const QString trimmed = text.trimmed();
    const std::optional<QString> open = thread->openId();
    if (!open || trimmed.isEmpty())
        co_return _finish({});
    const QString id = *open;
    std::shared_ptr<LocalStore> store = client->store;
    if (!store)
        co_return _finish(co_await _sendDirect(id, trimmed));
    // The store can be destroyed while this coroutine is suspended. The pointer then reads null,
    // and short-circuiting keeps the disposed member from being read.
    QPointer self(this);
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<QueuedMessage> row = co_await Outbox::enqueue(store, id, now, trimmed);
    // A row already written counts as Queued even though nothing is flushed here. No signal goes
    // out, since the object may be gone.
    if (!self || disposed)
        co_return SendOutcome{row ? SendOutcome::Queued : SendOutcome::Skipped, QString()};
    if (!row) {
        // A queued reply that is not on disk would be lost silently: send it now instead.
        co_return _finish(co_await _sendDirect(id, trimmed));
    }
    // Shown before the flush, so that a refusal finds this row by its id and turns it to failed in
    // place.
    _showQueued(*row);
    const Outbox::FlushReport report = co_await _flush();
    if (!self || disposed)
        co_return Outbox::outcomeOf(report, row->id);
    // Listeners hear the outcome before the throw, which otherwise would leave them without one.
    _finish(Outbox::outcomeOf(report, row->id));
    if (report.expired)
        throw SessionExpired();
    co_return Outbox::outcomeOf(report, row->id);
}

void ChatStore::_showQueued(const QueuedMessage &row)
{
    // Counted even when the row is not displayed, because _queuedFor compares this number to
    // notice a write that its read may have missed.
    ++state.queuedShown;
    // A refresh whose outbox read came back before this write was heard of shows the row already.
    if (thread->isOpen(row.conversationId) && !thread->find(row.id)) {
        thread->append(Message::queued(row.createdAt, row.id, row.text));
        notify();
    }
}

QCoro::Task<QList<QueuedMessage>> ChatStore::_queuedFor(std::shared_ptr<LocalStore> store, QString conversationId)
{
    QPointer self(this);
    // Reads again until no row was announced during the read. If the count is 4 before the read
    // and send makes it 5 meanwhile, the rows may lack the new one, so they are read once more.
    for (;;) {
        const quint64 shownBefore = state.queuedShown;
        QList<QueuedMessage> rows = co_await Outbox::queuedFor(store, conversationId);
        if (!self || disposed || state.queuedShown == shownBefore)
            co_return rows;
    }
}

QCoro::Task<SendOutcome> ChatStore::_sendDirect(QString conversationId, QString text)
{
    QPointer self(this);
    const Message pending = Message::pending(text);
    thread->append(pending);
    notify();
    // The lambda holds the client pointer rather than this, so delivering does not go through the
    // chat store.
    ApiClient *api = client;
    Outbox::Direct direct;
    direct.deliver = [api, conversationId, text] { return api->send(conversationId, text); };
    direct.failure = QStringLiteral("The message was not sent");
    direct.refuseWhenBusy = false;
    // Stays Failed when afterSent never runs. It lives in this coroutine's frame, which is
    // suspended until direct() completes, so the reference captured below stays valid.
    Refresh refresh = Refresh::Failed;
    direct.afterSent = [this, conversationId, &refresh] { return _refreshQuietly(conversationId, false, &refresh); };
    const SendOutcome outcome = co_await outbox->direct(std::move(direct));
    if (!self || disposed)
        co_return outcome;
    if (outcome.kind == SendOutcome::Failed) {
        // The conversation id goes along because the user may have opened another one during the
        // send.
        thread->markFailed(conversationId, pending.failed());
    } else if (refresh != Refresh::Fetched) {
        // The message went out; only the refresh failed.
        Message delivered = pending;
        delivered.status = QStringLiteral("SENT");
        // After a fetched refresh the thread already holds the service's rows; without one, the
        // pending row is swapped for its sent copy under the same id.
        thread->replace(pending.id, delivered);
    }
    notify();
    co_return outcome;
}

// Turns the report's flag into an exception. send() calls _flush() itself because it must emit its
// outcome first.
QCoro::Task<void> ChatStore::flushOutbox()
{
    const Outbox::FlushReport report = co_await _flush();
    if (report.expired)
        throw SessionExpired();
}

QCoro::Task<Outbox::FlushReport> ChatStore::_flush()
{
    // Named outside the co_await: g++ 12 destroys such temporaries twice across a suspension.
    const std::shared_ptr<LocalStore> store = client->store;
    // The hook gets a pointer to the report, so an expiry met while refreshing the thread reaches
    // whoever awaits the flush.
    const std::function<QCoro::Task<void>(Outbox::FlushReport *)> afterRows = [this](Outbox::FlushReport *report) {
        return _afterFlush(report);
    };
    co_return co_await outbox->flush(store, client, afterRows);
}

QCoro::Task<void> ChatStore::_afterFlush(Outbox::FlushReport *report)
{
    QPointer self(this);
    for (const QueuedMessage &row : std::as_const(report->refused)) {
        // The row may not be in the shown thread, for instance when it belongs to another
        // conversation; it is then rebuilt from the outbox row.
        const Message failed = thread->find(row.id).value_or(Message::queued(row.createdAt, row.id, row.text)).failed();
        thread->markFailed(row.conversationId, failed);
    }
    const std::optional<QString> open = thread->openId();
    // Refused rows are marked above, before this refresh, so that they are kept through it. An
    // interrupted or expired flush skips the fetch.
    if (!report->interrupted && !report->expired && open) {
        const Refresh refresh = co_await _refreshThread(*open, true);
        if (!self)
            co_return;
        // This cannot clear an earlier expiry, since the branch is entered only while the flag is
        // false.
        report->expired = refresh == Refresh::Expired;
    }
}

QCoro::Task<SendOutcome> ChatStore::_sendToOpen(std::function<QCoro::Task<void>(QString conversationId)> deliver,
                                                QString failure)
{
    const std::optional<QString> open = thread->openId();
    if (!open)
        co_return _finish({});
    // Fixed before the first suspension: delivery and refresh keep to this conversation even if
    // the user switches during an upload.
    const QString id = *open;
    QPointer self(this);
    Outbox::Direct direct;
    direct.deliver = [deliver, id] { return deliver(id); };
    direct.failure = failure;
    // No pending row is appended on this path, so the sent message appears through this refresh.
    direct.afterSent = [this, id] { return _refreshQuietly(id, false); };
    const SendOutcome outcome = co_await outbox->direct(std::move(direct));
    if (!self || disposed)
        co_return outcome;
    notify();
    co_return _finish(outcome);
}

QCoro::Task<SendOutcome> ChatStore::sendAttachment(QString fileName, QByteArray bytes, QString mimeType, QString type)
{
    ApiClient *api = client;
    // Named outside the co_await: g++ 12 destroys a temporary with captures twice across a suspension.
    const TemplateSender deliver = [api, fileName, bytes, mimeType, type](QString id) {
        return api->sendMedia(bytes, mimeType, id, fileName, type);
    };
    const QString failure = QStringLiteral("The attachment was not sent");
    co_return co_await _sendToOpen(deliver, failure);
}

QCoro::Task<SendOutcome> ChatStore::sendLocation(double latitude, double longitude)
{
    ApiClient *api = client;
    const TemplateSender deliver = [api, latitude, longitude](QString id) { return api->sendLocation(id, latitude, longitude); };
    const QString failure = QStringLiteral("The location was not sent");
    co_return co_await _sendToOpen(deliver, failure);
}

// An empty optional means the template was sent; otherwise the string is the sentence to show.
QCoro::Task<std::optional<QString>> ChatStore::sendTemplate(TemplateSender sender)
{
    // The template composer knows this one sentence for both refusals.
    const QString refused = QStringLiteral("No conversation is open");
    if (!thread->openId() || outbox->sending()) {
        // Busy is told apart from Skipped only in the signal; the caller gets the same sentence
        // for both.
        _finish({thread->openId() ? SendOutcome::Busy : SendOutcome::Skipped, refused});
        co_return refused;
    }
    const QString failure = QStringLiteral("The template was not sent");
    const SendOutcome outcome = co_await _sendToOpen(sender, failure);
    if (outcome.kind == SendOutcome::Sent)
        co_return std::nullopt;
    // An outcome without text, such as the default one when no conversation is open, falls back to
    // the fixed sentence.
    co_return outcome.text.isEmpty() ? refused : outcome.text;
}

QCoro::Task<std::optional<QString>> ChatStore::sendTemplate(QList<TemplateCardValues> cards,
                                                        std::optional<QString> headerDocumentName,
                                                        std::optional<QString> headerMediaType,
                                                        std::optional<QString> headerMediaUrl, QString language,
                                                        QString templateName, QString content, QStringList variables)
{
    // A local copy, because naming the member inside the [=] lambda would capture this instead of
    // the pointer.
    ApiClient *api = client;
    // Not a coroutine on purpose: g++ 12 frees the captures twice when a copying lambda is built
    // from a coroutine's own parameters. The sender is made here and moved into the other frame.
    TemplateSender sender = [=](QString conversationId) {
        return api->sendTemplate(cards, conversationId, headerDocumentName, headerMediaType, headerMediaUrl,
                                 language, templateName, content, variables);
    };
    return sendTemplate(std::move(sender));
}

