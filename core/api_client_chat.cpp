#include "api_client.h"

#include "local_store.h"
#include "models/thread.h"
#include "task.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QThreadPool>
#include <charconv>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcApi)

namespace {

QString threadPath(const QString &id) { return QStringLiteral("/api/conversations/") + ApiClient::enc(id) + QStringLiteral("/messages"); }

QList<Conversation> readConversations(const QList<QJsonObject> &objects)
{
    QList<Conversation> list;
    list.reserve(objects.size());
    for (const QJsonObject &o : objects)
        list.append(Conversation::fromJson(o));
    return list;
}

// The records of texts that are all in the plain form; none when any is not.
std::optional<QList<Conversation>> plainConversations(const QList<QByteArray> &texts)
{
    QList<Conversation> list;
    list.reserve(texts.size());
    for (const QByteArray &text : texts) {
        std::optional<Conversation> plain = Conversation::fromPlainJson(text);
        if (!plain)
            return std::nullopt;
        list.append(std::move(*plain));
    }
    return list;
}

// plainConversations on a pool thread; the records come back by value.
QFuture<std::optional<QList<Conversation>>> readPlainAside(QList<QByteArray> texts)
{
    auto promise = std::make_shared<QPromise<std::optional<QList<Conversation>>>>();
    promise->start();
    QFuture<std::optional<QList<Conversation>>> future = promise->future();
    QThreadPool::globalInstance()->start([promise, texts = std::move(texts)] {
        promise->addResult(plainConversations(texts));
        promise->finish();
    });
    return future;
}

struct CacheRead
{
    QList<Conversation> rows;
    QList<LocalStore::Placement> places;
    // Every row could be read.
    bool whole = true;
};

// The cache never fails its reader: a row it cannot read is left out. A read that failed part
// way gives nothing, as the store gives nothing then.
QCoro::Task<CacheRead> readCache(std::shared_ptr<LocalStore> cache)
{
    auto read = std::make_shared<CacheRead>();
    // Runs on the store's thread; the records come back by value once the read is done. The task
    // is made outside the co_await: a temporary holding `read` inside it was destroyed twice.
    QCoro::Task<bool> reading = cache->eachConversation([read](const LocalStore::StoredRow &row) {
        try {
            // Rows as the service writes them are read without building a JSON document first.
            std::optional<Conversation> plain = Conversation::fromPlainJson(row.text);
            read->rows.append(plain ? std::move(*plain) : Conversation::fromJson(row.object()));
            read->places.append(row.place);
        } catch (const FormatError &e) {
            qCInfo(lcApi) << "cached conversation unreadable:" << e.what();
            read->whole = false;
        }
    });
    const bool done = co_await std::move(reading);
    CacheRead result{{}, {}, false};
    if (done)
        result = std::move(*read);
    co_return result;
}

} // namespace

ConversationDetail ApiClient::_detailFrom(const QJsonObject &answer) { return chat::_detailFrom(answer); }

QJsonObject ApiClient::_mergeThread(const QJsonObject &cached, const QJsonObject &fresh)
{
    return chat::_mergeThread(cached, fresh);
}

std::optional<QString> ApiClient::_newestMessageAt(const std::optional<QJsonObject> &cached)
{
    return chat::_newestMessageAt(cached);
}

QString ApiClient::formEncode(const QString &value)
{
    // toPercentEncoding leaves only unreserved characters as they are, so a "+" in the text is
    // already %2B and the space can safely become "+".
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

QString ApiClient::coordinateText(double degrees)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(degrees) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QCoro::Task<QList<Conversation>> ApiClient::conversations()
{
    QPointer self(this);
    const std::shared_ptr<LocalStore> cache = store;
    const quint64 generation = cache ? cache->generation() : 0;
    std::optional<QString> since;
    if (cache)
        since = co_await cache->cursor(LocalStore::conversationsCursor);
    if (!self)
        co_return {};
    QString path = QStringLiteral("/api/conversations");
    if (since && !since->isEmpty())
        path += QStringLiteral("?since=") + formEncode(*since);
    const QByteArray body = co_await _getBody(path);
    co_return co_await _storeConversations(body, cache, generation, self);
}

QCoro::Task<QList<Conversation>> ApiClient::_storeConversations(QByteArray body, std::shared_ptr<LocalStore> cache,
                                                                quint64 generation, QPointer<ApiClient> owner)
{
    // Each conversation is stored as the service wrote it, which spares writing every object anew.
    std::optional<QList<QByteArray>> texts;
    QFuture<std::optional<QList<Conversation>>> reading;
    if (cache) {
        texts = json::objectTexts(body, QLatin1String("conversations"));
        // The records are read from the texts on a pool thread while the document is built here.
        // That saves time, and memory too: the records then lie in another arena of the heap, so
        // the pages the document takes go back whole once it is freed.
        if (texts)
            reading = readPlainAside(*texts);
    }
    QJsonObject answer = json::_decode(body);
    std::optional<QList<Conversation>> records;
    if (reading.isValid())
        records = co_await reading;
    // The task is made outside the co_await: temporaries inside one are destroyed twice by this
    // compiler.
    QList<QByteArray> asWritten = texts ? std::move(*texts) : QList<QByteArray>();
    QCoro::Task<QList<Conversation>> storing = _storeConversations(std::move(answer), std::move(cache), generation, std::move(owner),
                                                                   std::move(asWritten), std::move(records));
    co_return co_await std::move(storing);
}

QCoro::Task<QList<Conversation>> ApiClient::_storeConversations(QJsonObject answer, std::shared_ptr<LocalStore> cache,
                                                                quint64 generation, QPointer<ApiClient> owner,
                                                                QList<QByteArray> texts, std::optional<QList<Conversation>> records)
{
    const QList<QJsonObject> objects = json::objectList(answer, QStringLiteral("conversations"));
    // A body the parser refused lists nothing, whatever its texts gave.
    if (records && records->size() != objects.size())
        records.reset();
    const QJsonValue incrementalValue = answer.value(QLatin1String("incremental"));
    const bool incremental = incrementalValue.isBool() && incrementalValue.toBool();
    // A workspace switch or a sign-out while the answer was on its way: the answer belongs to a
    // store that has been emptied since, so it is not written.
    if (!cache || cache->generation() != generation)
        co_return records ? std::move(*records) : readConversations(objects);
    // An incremental write reads the cache's new order in the same job; the rows themselves are
    // merged into the remembered records rather than read back.
    if (owner) {
        // A read made before this write no longer matches the cache.
        ++owner->conversationWrites;
        owner->preloaded.reset();
    }
    // The rows are written while their records are read, and committed only once every record
    // could be read: a malformed answer must not reach the cache. The store's thread waits for
    // the verdict, so nothing between here and the verdict may wait on the store.
    QPromise<bool> readable;
    readable.start();
    QCoro::Task<std::optional<LocalStore::Written>> writing =
        cache->writeConversations(objects, !incremental, generation, bool(owner), texts, readable.future());
    QList<Conversation> list;
    try {
        list = records ? std::move(*records) : readConversations(objects);
    } catch (...) {
        readable.addResult(false);
        readable.finish();
        throw;
    }
    readable.addResult(true);
    readable.finish();
    const std::optional<LocalStore::Written> written = co_await std::move(writing);
    std::optional<QList<Conversation>> merged;
    if (owner) {
        if (!written)
            owner->rememberedConversations.reset();
        else if (!incremental)
            owner->_rememberConversations(cache, generation, list, written->placements);
        else if (owner->_mergeRemembered(cache, generation, list, written->placements))
            merged = owner->_rememberedInOrder(cache, generation, written->total);
    }
    const QJsonValue syncedAt = answer.value(QLatin1String("syncedAt"));
    if (!syncedAt.isNull() && !syncedAt.isUndefined()) {
        const QString cursor = json::textOf(syncedAt);
        if (!cursor.isEmpty())
            co_await cache->setCursor(LocalStore::conversationsCursor, cursor, generation);
    }
    if (!incremental || cache->generation() != generation)
        co_return list;
    if (merged)
        co_return std::move(*merged);
    // The remembered records do not cover the cache: it is read back whole.
    CacheRead read = co_await readCache(cache);
    if (owner) {
        if (read.whole)
            owner->_rememberConversations(cache, generation, read.rows, read.places);
        else
            owner->rememberedConversations.reset();
    }
    co_return read.rows;
}

void ApiClient::_rememberConversations(const std::shared_ptr<LocalStore> &cache, quint64 generation, QList<Conversation> rows,
                                       QList<LocalStore::Placement> places)
{
    // A store cleared since the read or write was asked for no longer holds these rows.
    if (!cache || cache->generation() != generation || rows.size() != places.size()) {
        rememberedConversations.reset();
        return;
    }
    rememberedConversations = CachedConversations{cache, generation, std::move(rows), std::move(places), {}};
}

bool ApiClient::_mergeRemembered(const std::shared_ptr<LocalStore> &cache, quint64 generation, const QList<Conversation> &changed,
                                 const QList<LocalStore::Placement> &places)
{
    CachedConversations *memo = rememberedConversations ? &*rememberedConversations : nullptr;
    if (!memo || !cache || memo->store.lock() != cache || memo->generation != generation || cache->generation() != generation
        || changed.size() != places.size()) {
        rememberedConversations.reset();
        return false;
    }
    if (!memo->rows.isEmpty() || memo->byId.isEmpty()) {
        memo->byId.reserve(memo->rows.size() + changed.size());
        for (qsizetype i = 0; i < memo->rows.size(); ++i)
            memo->byId.insert(memo->rows.at(i).id, {memo->rows.at(i), memo->places.at(i)});
        memo->rows.clear();
        memo->places.clear();
    }
    // Rows are keyed by id in the cache as well, and a later copy of the same id replaces an earlier one.
    for (qsizetype i = 0; i < changed.size(); ++i)
        memo->byId.insert(changed.at(i).id, {changed.at(i), places.at(i)});
    return true;
}

std::optional<QList<Conversation>> ApiClient::_rememberedInOrder(const std::shared_ptr<LocalStore> &cache, quint64 generation,
                                                                 qsizetype total) const
{
    if (!rememberedConversations || rememberedConversations->store.lock() != cache
        || rememberedConversations->generation != generation || cache->generation() != generation)
        return std::nullopt;
    const QHash<QString, CachedConversations::Entry> &byId = rememberedConversations->byId;
    // Rows the records do not hold (one that could not be read, or one written elsewhere): the
    // cache is read instead.
    if (byId.size() != total)
        return std::nullopt;
    std::vector<const CachedConversations::Entry *> order;
    order.reserve(size_t(byId.size()));
    for (const CachedConversations::Entry &entry : byId)
        order.push_back(&entry);
    // Rowids are unique, so this order has no ties.
    std::sort(order.begin(), order.end(), [](const auto *a, const auto *b) { return a->place.before(b->place); });
    QList<Conversation> list;
    list.reserve(byId.size());
    for (const CachedConversations::Entry *entry : order)
        list.append(entry->record);
    return list;
}

QCoro::Task<QList<Conversation>> ApiClient::cachedConversations()
{
    QPointer self(this);
    const std::shared_ptr<LocalStore> cache = store;
    if (!cache)
        co_return {};
    // A read already under way is waited for rather than made twice.
    if (preloading.isRunning()) {
        co_await QFuture<void>(preloading);
        if (!self)
            co_return {};
    }
    const quint64 generation = cache->generation();
    CacheRead read;
    if (preloaded && preloaded->store.lock() == cache && preloaded->generation == generation) {
        read.rows = std::move(preloaded->rows);
        read.places = std::move(preloaded->places);
        read.whole = preloaded->whole;
        preloaded.reset();
    } else {
        preloaded.reset();
        read = co_await readCache(cache);
    }
    if (self) {
        if (read.whole)
            _rememberConversations(cache, generation, read.rows, read.places);
        else
            rememberedConversations.reset();
    }
    co_return read.rows;
}

QCoro::Task<void> ApiClient::preloadCachedConversations(std::shared_ptr<LocalStore> cache)
{
    QPointer self(this);
    if (!cache)
        co_return;
    QPromise<void> done;
    done.start();
    preloading = done.future();
    preloaded.reset();
    const quint64 generation = cache->generation();
    const quint64 writes = conversationWrites;
    CacheRead read = co_await readCache(cache);
    if (self && writes == conversationWrites && cache->generation() == generation)
        preloaded = PreloadedConversations{cache, generation, std::move(read.rows), std::move(read.places), read.whole};
    done.finish();
}

QCoro::Task<ConversationDetail> ApiClient::conversationDetail(QString id)
{
    QPointer self(this);
    const std::shared_ptr<LocalStore> cache = store;
    const quint64 generation = cache ? cache->generation() : 0;
    std::optional<QJsonObject> cached;
    if (cache)
        cached = co_await cache->thread(id);
    if (!self)
        co_return {};
    QString path = threadPath(id);
    if (const std::optional<QString> after = _newestMessageAt(cached))
        path += QStringLiteral("?after=") + formEncode(*after);
    const QJsonObject answer = co_await _get(path);
    co_return _storeThread(id, answer, cached, cache, generation);
}

ConversationDetail ApiClient::_storeThread(const QString &id, QJsonObject answer, const std::optional<QJsonObject> &cached,
                                           const std::shared_ptr<LocalStore> &cache, quint64 generation)
{
    if (cache) {
        const QJsonValue tail = answer.value(QLatin1String("tail"));
        if (tail.isBool() && tail.toBool() && cached)
            answer = _mergeThread(*cached, answer);
    }
    // Read before storing: an answer that cannot be read is not cached.
    ConversationDetail detail = _detailFrom(answer);
    // Written without waiting; a store cleared since the fetch started drops it.
    if (cache && cache->generation() == generation)
        fireAndForget(cache->saveThread(id, answer, generation), "thread cache write");
    return detail;
}

QCoro::Task<std::optional<ConversationDetail>> ApiClient::cachedConversationDetail(QString id)
{
    const std::shared_ptr<LocalStore> cache = store;
    if (!cache)
        co_return std::nullopt;
    const std::optional<QJsonObject> cached = co_await cache->thread(id);
    if (!cached)
        co_return std::nullopt;
    try {
        co_return _detailFrom(*cached);
    } catch (const FormatError &e) {
        qCInfo(lcApi) << "cached thread unreadable:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<void> ApiClient::send(QString id, QString text)
{
    // Built outside the co_await: g++ 12 cannot hold an initializer list across a suspension.
    const json::Fields body{{QStringLiteral("content"), text}, {QStringLiteral("type"), QStringLiteral("TEXT")}};
    const Answer answer = co_await _send("POST", threadPath(id), body);
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, QStringLiteral("The message was not sent")), answer.status);
}

QCoro::Task<void> ApiClient::sendMedia(QByteArray bytes, QString mimeType, QString id, QString fileName, QString type)
{
    QPointer self(this);
    const QString url = co_await uploadImage(fileName, bytes, mimeType);
    if (!self)
        co_return;
    const json::Fields body{{QStringLiteral("content"), QString()}, {QStringLiteral("type"), type}, {QStringLiteral("mediaUrl"), url}};
    const Answer answer = co_await _send("POST", threadPath(id), body);
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, QStringLiteral("That attachment was not sent")));
}

QCoro::Task<void> ApiClient::sendLocation(QString id, double latitude, double longitude)
{
    const QString text = QStringLiteral("📍 Our location: ") + config.mapLinkPrefix + coordinateText(latitude)
        + QLatin1Char(',') + coordinateText(longitude);
    co_await send(id, text);
}

QCoro::Task<QList<SearchHit>> ApiClient::search(QString query)
{
    const QString q = query.trimmed();
    if (q.size() < 2)
        co_return {};
    const QJsonObject answer = co_await _get(QStringLiteral("/api/search?q=") + formEncode(q));
    co_return json::records<SearchHit>(answer, QStringLiteral("results"));
}

QCoro::Task<void> ApiClient::addNote(QString id, QString content)
{
    const json::Fields body{{QStringLiteral("content"), content}};
    const Answer answer = co_await _send("POST", QStringLiteral("/api/conversations/") + enc(id) + QStringLiteral("/notes"), body);
    if (answer.status >= 400)
        throw ApiException(QStringLiteral("The note was not saved"));
}

QCoro::Task<void> ApiClient::setBotActive(QString id, bool active)
{
    const json::Fields body{{QStringLiteral("botActive"), active}};
    co_await _patch(QStringLiteral("/api/conversations/") + enc(id), body);
}

QCoro::Task<QString> ApiClient::translate(QString messageId, QString text)
{
    const QString key = messageId + QStringLiteral(":en");
    if (const auto found = translations.constFind(key); found != translations.cend())
        co_return *found;
    QPointer self(this);
    const json::Fields body{{QStringLiteral("text"), text}, {QStringLiteral("to"), QStringLiteral("en")}};
    const Answer answer = co_await _send("POST", QStringLiteral("/api/translate"), body);
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, QStringLiteral("Could not translate that")));
    const QJsonValue value = json::_decode(answer.body).value(QLatin1String("translation"));
    const QString translation = (value.isNull() || value.isUndefined()) ? QString() : json::textOf(value);
    if (self)
        translations.insert(key, translation);
    co_return translation;
}
