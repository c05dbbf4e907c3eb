#include "api_client.h"

#include "json.h"

QCoro::Task<QList<Order>> ApiClient::orders(QString status)
{
    QStringList query;
    if (!status.isEmpty())
        query << QStringLiteral("status=") + enc(status);
    const QString path = QStringLiteral("/api/orders") + (query.isEmpty() ? QString() : QLatin1Char('?') + query.join(QLatin1Char('&')));

    const Answer answer = co_await _send("GET", path);
    if (answer.status == 401)
        throw SessionExpired();
    if (answer.status >= 400)
        throw ApiException(QStringLiteral("Could not load bookings"));
    const QJsonObject body = json::_decode(answer.body);
    QList<Order> out;
    for (const QJsonObject &item : json::objectList(body, QStringLiteral("orders")))
        out.append(Order::fromJson(item));
    co_return out;
}

QCoro::Task<QList<Order>> ApiClient::cachedOrders()
{
    co_return QList<Order>();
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
    QList<PendingPayment> out;
    for (const QJsonObject &item : json::objectList(body, QStringLiteral("payments")))
        out.append(PendingPayment::fromJson(item));
    co_return out;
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
