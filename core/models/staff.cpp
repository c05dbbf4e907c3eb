/*
 * Reads the signed-in staff member from JSON.
 */
#include "staff.h"

#include "../json.h"

Staff Staff::fromJson(const QJsonObject &json)
{
    Staff staff;
    staff.id = json::_string(json.value(QLatin1String("id")));
    staff.name = json::_string(json.value(QLatin1String("name")), QStringLiteral("Staff"));
    staff.email = json::_string(json.value(QLatin1String("email")));
    // This fallback decides rights: as "AGENT", the header's predicates allow sending, notes, tags
    // and payments.
    staff.role = json::_string(json.value(QLatin1String("role")), QStringLiteral("AGENT"));
    staff.phone = json::optionalText(json, QStringLiteral("phone"));
    staff.avatar = json::optionalText(json, QStringLiteral("avatar"));
    return staff;
}
