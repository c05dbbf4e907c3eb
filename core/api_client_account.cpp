/*
 * Reads and changes the signed-in staff member's account: profile, workspaces, notification
 * preferences and registered devices. profile and updateProfile end alike: the answer's "staff"
 * object is parsed, replaces the staff member, is stored by _cacheStaff for a later restore and is
 * announced with credentialsChanged. The other calls leave the session state alone. Those that
 * read through _get take over its errors, SessionExpired on 401 and ApiException on other statuses
 * from 400 up.
 */
#include "api_client.h"

#include "json.h"

namespace {

// The object under "staff"; absent or null gives an empty object.
QJsonObject staffObjectOf(const QJsonObject &body)
{
    const QJsonValue value = body.value(QLatin1String("staff"));
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isObject())
        throw FormatError("\"staff\" is not an object");
    return value.toObject();
}

} // namespace

QCoro::Task<Staff> ApiClient::profile()
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/staff/me"));
    const QJsonObject object = staffObjectOf(body);
    // Parsed before anything is assigned, so a record that Staff::fromJson refuses leaves both the
    // member and the stored copy as they were.
    const Staff fresh = Staff::fromJson(object);
    staff = fresh;
    _cacheStaff(object);
    emit credentialsChanged();
    co_return fresh;
}

QCoro::Task<WorkspaceList> ApiClient::workspaces()
{
    const Answer answer = co_await _send("GET", QStringLiteral("/api/workspaces"));
    WorkspaceList result;
    // A refusal here only hides the workspace section.
    if (answer.status != 200)
        co_return result;
    const QJsonObject body = json::_decode(answer.body);
    result.all = json::records<Workspace>(body, QStringLiteral("workspaces"));
    const QJsonValue current = body.value(QLatin1String("current"));
    // A "current" that is not an object, or has no slug, leaves result.current at its default.
    if (current.isObject()) {
        const QJsonValue slug = current.toObject().value(QLatin1String("slug"));
        if (!(slug.isNull() || slug.isUndefined()))
            result.current = json::_string(slug);
    }
    co_return result;
}

QCoro::Task<QList<NotificationType>> ApiClient::notificationTypes()
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/notification-prefs"));
    co_return json::records<NotificationType>(body, QStringLiteral("types"));
}

QCoro::Task<void> ApiClient::setNotificationType(QString key, bool enabled)
{
    json::Fields body;
    // The preference's key is the field name itself: key "x" switched off is sent as {"x":false}.
    body.append({key, enabled});
    const Answer answer = co_await _send("PUT", QStringLiteral("/api/notification-prefs"), std::move(body));
    if (answer.status == 401)
        throw SessionExpired();
    if (answer.status >= 400)
        throw ApiException(QStringLiteral("That preference was not saved"));
}

QCoro::Task<QList<RegisteredDevice>> ApiClient::devices()
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/notifications/devices"));
    co_return json::records<RegisteredDevice>(body, QStringLiteral("devices"));
}

QCoro::Task<void> ApiClient::revokeDevice(QString id)
{
    // Encoding keeps the id a single query value: "a&b" goes out as "a%26b" instead of starting a
    // second parameter.
    const Answer answer = co_await _send("DELETE", QStringLiteral("/api/notifications/devices?id=") + enc(id));
    if (answer.status >= 400)
        throw ApiException(QStringLiteral("That device was not removed"));
}

QCoro::Task<Staff> ApiClient::updateProfile(json::Fields fields)
{
    const Answer answer = co_await _send("PATCH", QStringLiteral("/api/staff/me"), std::move(fields));
    const QJsonObject body = json::_decode(answer.body);
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, QStringLiteral("Those changes were not saved")));
    const QJsonObject object = staffObjectOf(body);
    // The answer's record replaces the old one whole; the sent fields are not merged into it here.
    const Staff fresh = Staff::fromJson(object);
    staff = fresh;
    _cacheStaff(object);
    emit credentialsChanged();
    co_return fresh;
}
