#include "api_client.h"

#include "json.h"
#include "local_store.h"

namespace {

QList<Order> readOrders(const QList<QJsonObject> &objects)
{
    QList<Order> out;
    out.reserve(objects.size());
    for (const QJsonObject &item : objects)
        out.append(Order::fromJson(item));
    return out;
}

// Cached bookings were readable when they were stored; one that no longer is is left out rather
// than failing the list.
QList<Order> readCachedOrders(const QList<QJsonObject> &objects)
{
    QList<Order> out;
    out.reserve(objects.size());
    for (const QJsonObject &item : objects) {
        try {
            out.append(Order::fromJson(item));
        } catch (const FormatError &) {
        }
    }
    return out;
}

} // namespace

QCoro::Task<QList<Order>> ApiClient::orders(QString status)
{
    QPointer self(this);
    // Only the full list keeps the cache and its cursor in step: a filtered list is always asked
    // for whole and never stored.
    const std::shared_ptr<LocalStore> cache = status.isEmpty() ? store : nullptr;
    const quint64 generation = cache ? cache->generation() : 0;
    std::optional<QString> since;
    if (cache)
        since = co_await cache->cursor(LocalStore::bookingsCursor);
    if (!self)
        co_return {};

    QStringList query;
    if (!status.isEmpty())
        query << QStringLiteral("status=") + enc(status);
    if (since)
        query << QStringLiteral("since=") + enc(*since);
    QString path = QStringLiteral("/api/orders");
    if (!query.isEmpty())
        path += QLatin1Char('?') + query.join(QLatin1Char('&'));

    const Answer answer = co_await _send("GET", path);
    if (answer.status == 401)
        throw SessionExpired();
    if (answer.status >= 400)
        throw ApiException(QStringLiteral("Could not load bookings"));
    const QJsonObject body = json::_decode(answer.body);
    // Read every booking before anything is stored: a malformed answer must not reach the cache.
    const QList<QJsonObject> objects = json::objectList(body, QStringLiteral("orders"));
    const QList<Order> list = readOrders(objects);
    const QJsonValue incrementalValue = body.value(QLatin1String("incremental"));
    const bool incremental = incrementalValue.isBool() && incrementalValue.toBool();
    // A workspace switch or a sign-out while the answer was on its way: it belongs to a store
    // that has been emptied since.
    if (!cache || !self || cache->generation() != generation)
        co_return list;
    co_await cache->saveBookings(objects, !incremental, generation);
    const QJsonValue syncedAt = body.value(QLatin1String("syncedAt"));
    if (!syncedAt.isNull() && !syncedAt.isUndefined()) {
        const QString cursor = json::textOf(syncedAt);
        if (!cursor.isEmpty())
            co_await cache->setCursor(LocalStore::bookingsCursor, cursor, generation);
    }
    if (!incremental || cache->generation() != generation)
        co_return list;
    co_return readCachedOrders(co_await cache->bookings());
}

QCoro::Task<QList<Order>> ApiClient::cachedOrders()
{
    const std::shared_ptr<LocalStore> cache = store;
    if (!cache)
        co_return QList<Order>();
    co_return readCachedOrders(co_await cache->bookings());
}

QCoro::Task<OrderDetail> ApiClient::order(QString id)
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/orders/%1").arg(enc(id)));
    const QJsonValue order = body.value(QLatin1String("order"));
    if (!order.isObject())
        throw ApiException(QStringLiteral("That booking was not found"));
    co_return OrderDetail::fromJson(order.toObject());
}

QCoro::Task<QList<PendingPayment>> ApiClient::pendingPayments()
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/payments?status=SUBMITTED"));
    co_return json::records<PendingPayment>(body, QStringLiteral("payments"));
}

QCoro::Task<void> ApiClient::verifyPayment(QString id, bool approved)
{
    json::Fields body;
    body.append({QStringLiteral("approved"), approved});
    const Answer answer = co_await _send("POST", QStringLiteral("/api/payments/%1/verify").arg(enc(id)), body);
    // A refused session is an ordinary refusal here.
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, QStringLiteral("Could not verify the payment")));
}

QCoro::Task<void> ApiClient::setOrderStatus(QString orderId, QString action)
{
    json::Fields body;
    body.append({QStringLiteral("action"), action});
    co_await _patch(QStringLiteral("/api/orders/%1").arg(enc(orderId)), std::move(body));
}
