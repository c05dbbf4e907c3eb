/*
 * Starts sends on the chat store and works out a SendReport from the state of the thread
 * afterwards. A text is judged by the status of its message, an attachment or a location by
 * whether the thread grew. With no store or no open conversation, the report is Skipped.
 */
#include "composer/chat_sends.h"

#include "chat_store.h"

#include <QPointer>

namespace chatsends {

// The store says nothing of a send yet; read what it left in the thread.
static SendReport readTextResult(ChatStore *store, const QString &trimmed)
{
    // Searched from the newest back, so when the same text was sent twice the later one decides. A
    // text that is not found counts as sent.
    for (auto it = store->messages().crbegin(); it != store->messages().crend(); ++it) {
        if (it->content != trimmed || it->direction != MessageDirection::outbound)
            continue;
        if (it->status == QLatin1String("QUEUED"))
            return {SendReport::Queued, {}};
        if (it->status == QLatin1String("FAILED"))
            return {SendReport::Failed, QStringLiteral("That message was not sent")};
        return {SendReport::Sent, {}};
    }
    return {SendReport::Sent, {}};
}

QCoro::Task<SendReport> text(ChatStore *store, QString text)
{
    const QString trimmed = text.trimmed();
    if (!store || !store->openId() || trimmed.isEmpty())
        co_return SendReport{};
    // The store can be destroyed while the send is awaited; the raw pointer would not show it.
    QPointer guard(store);
    co_await store->send(text);
    if (!guard)
        co_return SendReport{};
    co_return readTextResult(store, trimmed);
}

static QCoro::Task<SendReport> afterDirect(QPointer<ChatStore> store, qsizetype before, QCoro::Task<void> send)
{
    co_await std::move(send);
    if (!store)
        co_return SendReport{};
    // With a count of 12 before, 13 messages mean sent and 12 mean failed.
    if (store->messages().size() > before)
        co_return SendReport{SendReport::Sent, {}};
    co_return SendReport{SendReport::Failed, QStringLiteral("That attachment could not be sent")};
}

QCoro::Task<SendReport> file(ChatStore *store, PickedFile file, QString type)
{
    if (!store || !store->openId())
        co_return SendReport{};
    if (store->sending())
        co_return SendReport{SendReport::Busy, QStringLiteral("Another send is still going")};
    co_return co_await afterDirect(store, store->messages().size(),
                                   store->sendAttachment(file.name, file.bytes, file.mimeType, type));
}

QCoro::Task<SendReport> location(ChatStore *store, double latitude, double longitude)
{
    if (!store || !store->openId())
        co_return SendReport{};
    if (store->sending())
        co_return SendReport{SendReport::Busy, QStringLiteral("Another send is still going")};
    co_return co_await afterDirect(store, store->messages().size(), store->sendLocation(latitude, longitude));
}

} // namespace chatsends
