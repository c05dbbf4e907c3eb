/*
 * Fetches the call list and the calling status in one request and returns them as one record.
 */
#include "api_client.h"

#include "json.h"

QCoro::Task<CallHistory> ApiClient::calls()
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/calls"));
    CallHistory history;
    history.calls = json::records<CallRecord>(body, QStringLiteral("calls"));
    const QJsonValue calling = body.value(QLatin1String("calling"));
    // A missing or null "calling" passes and is read as an empty object; a string or list throws.
    if (!(calling.isNull() || calling.isUndefined()) && !calling.isObject())
        throw FormatError("\"calling\" is not an object");
    history.calling = CallingStatus::fromJson(calling.toObject());
    co_return history;
}
