/*
 * Builds the account records from JSON objects. Each reader fills a fresh record, and where the
 * struct declares a default text, that default is handed over as the fallback, so it is kept in
 * the header alone.
 */
#include "account.h"

#include "../json.h"
#include "record_fields.h"

Workspace Workspace::fromJson(const QJsonObject &json)
{
    Workspace w;
    w.slug = json::_string(json.value(QLatin1String("slug")));
    w.name = json::_string(json.value(QLatin1String("name")));
    w.role = json::_string(json.value(QLatin1String("role")));
    return w;
}

RegisteredDevice RegisteredDevice::fromJson(const QJsonObject &json)
{
    RegisteredDevice d;
    d.id = json::_string(json.value(QLatin1String("id")));
    d.platform = json::_string(json.value(QLatin1String("platform")), d.platform);
    d.kind = json::_string(json.value(QLatin1String("kind")), d.kind);
    d.lastSeenAt = recordFields::dateOrNow(json.value(QLatin1String("lastSeenAt")));
    return d;
}

NotificationType NotificationType::fromJson(const QJsonObject &json)
{
    NotificationType t;
    t.key = json::_string(json.value(QLatin1String("key")));
    t.label = json::_string(json.value(QLatin1String("label")), t.label);
    t.description = json::_string(json.value(QLatin1String("description")));
    const QJsonValue enabled = json.value(QLatin1String("enabled"));
    // Only an explicit JSON false switches the type off; a missing key, null, 0 or the text
    // "false" leaves it on.
    t.enabled = !(enabled.isBool() && !enabled.toBool());
    return t;
}

// Changes a copy, so the record it is called on keeps its flag.
NotificationType NotificationType::withEnabled(bool value) const
{
    NotificationType copy = *this;
    copy.enabled = value;
    return copy;
}
