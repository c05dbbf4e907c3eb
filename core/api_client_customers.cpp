/*
 * Reads, creates and updates customers, and lists subscribers and labels, by converting JSON
 * answers into typed records. Reads go through _get and updates through _patch, while creation
 * uses _send and judges the status itself so that it can report the service's own error text. Ids
 * are encoded before they enter a path.
 */
#include "api_client.h"

#include "json.h"

#include <QJsonArray>

QCoro::Task<CustomerProfile> ApiClient::customer(QString id)
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/customers/%1").arg(enc(id)));
    const QJsonValue customer = body.value(QLatin1String("customer"));
    // A missing key, a null and a value of another type all end here, because value() gives
    // undefined for an absent key.
    if (!customer.isObject())
        throw ApiException(QStringLiteral("That customer was not found"));
    co_return CustomerProfile::fromJson(customer.toObject());
}

QCoro::Task<QList<Subscriber>> ApiClient::subscribers()
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/subscribers"));
    const QJsonValue primary = body.value(QLatin1String("subscribers"));
    // The list may come under either key. An empty "subscribers" list still counts as present, so
    // "customers" is read only when the first is missing or null.
    const QString key = (primary.isNull() || primary.isUndefined()) ? QStringLiteral("customers")
                                                                    : QStringLiteral("subscribers");
    co_return json::records<Subscriber>(body, key);
}

QCoro::Task<QList<Label>> ApiClient::labels()
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/labels"));
    co_return json::records<Label>(body, QStringLiteral("labels"));
}

QCoro::Task<Subscriber> ApiClient::createCustomer(QString name, QString phone, QString email, QString preferredLang,
                                                  QStringList tags)
{
    json::Fields body{
        {QStringLiteral("name"), name},
        {QStringLiteral("phone"), phone},
    };
    // An empty email is left out of the request, whereas an empty tag list is still sent as [].
    if (!email.isEmpty())
        body.append({QStringLiteral("email"), email});
    body.append({QStringLiteral("preferredLang"), preferredLang});
    body.append({QStringLiteral("tags"), QJsonArray::fromStringList(tags)});

    const Answer answer = co_await _send("POST", QStringLiteral("/api/customers"), body);
    const QJsonObject result = json::_decode(answer.body);
    if (answer.status == 401)
        throw SessionExpired();
    const QString fallback = QStringLiteral("That subscriber was not saved");
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, fallback));
    const QJsonValue customer = result.value(QLatin1String("customer"));
    // A success status is not enough: without a customer object there is no record to return, so
    // the save is reported as failed.
    if (!customer.isObject())
        throw ApiException(fallback);
    co_return Subscriber::fromJson(customer.toObject());
}

QCoro::Task<void> ApiClient::updateCustomer(QString id, json::Fields changes)
{
    co_await _patch(QStringLiteral("/api/customers/%1").arg(enc(id)), std::move(changes));
}
