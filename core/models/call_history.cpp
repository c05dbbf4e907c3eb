/*
 * Reads the calls and the calling status from JSON, one static reader per type.
 */
#include "call_history.h"

#include "../json.h"
#include "record_fields.h"

CallRecord CallRecord::fromJson(const QJsonObject &json)
{
    CallRecord r;
    r.customerName = json::_string(json.value(QLatin1String("customerName")), r.customerName);
    r.customerPhone = json::_string(json.value(QLatin1String("customerPhone")));
    r.summary = json::_string(json.value(QLatin1String("summary")));
    r.at = recordFields::dateOrNow(json.value(QLatin1String("at")));
    // The case is ignored, so "inbound" is incoming; any other word makes the call outgoing.
    r.inbound = json::_string(json.value(QLatin1String("direction")), QStringLiteral("INBOUND")).toUpper()
                == QLatin1String("INBOUND");
    return r;
}

CallingStatus CallingStatus::fromJson(const QJsonObject &json)
{
    CallingStatus s;
    const QJsonValue enabled = json.value(QLatin1String("enabled"));
    // Only a JSON true switches calling on; the number 1 or the text "true" leaves it off.
    s.enabled = enabled.isBool() && enabled.toBool();
    s.reason = json::optionalText(json, QStringLiteral("reason"));
    return s;
}
