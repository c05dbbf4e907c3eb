/*
 * Reads customer profiles, contacts and labels from JSON. Profiles take their numbers and tags
 * through the strict recordFields readers, while contacts take tags through the lenient
 * parseStringList, so the same odd tag value can fail a profile and merely leave a contact without
 * tags.
 */
#include "customers.h"

#include "../json.h"
#include "record_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

bool absent(const QJsonValue &value) { return value.isNull() || value.isUndefined(); }

QStringList textsOf(const QJsonArray &list)
{
    // Order and duplicates are kept, and no element is dropped, so the result is as long as the
    // list.
    QStringList out;
    for (const QJsonValue &item : list)
        out.append(json::_cleanUtf16(json::textOf(item)));
    return out;
}

} // namespace

QStringList parseStringList(const QJsonValue &value)
{
    if (value.isArray())
        return textsOf(value.toArray());
    if (!value.isString())
        return {};
    // A text such as ["vip","new"] in JSON form gives two tags. Text that fails to parse, or
    // parses to an object, gives none instead of an error.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    return textsOf(doc.array());
}

CustomerProfile CustomerProfile::fromJson(const QJsonObject &json)
{
    CustomerProfile c;
    c.id = json::_string(json.value(QLatin1String("id")));
    c.phone = json::_string(json.value(QLatin1String("phone")));
    // The phone is read first because it serves as the fallback for the name.
    c.name = json::_string(json.value(QLatin1String("name")), c.phone);
    for (const QJsonObject &order : json::objectList(json, QStringLiteral("orders")))
        c.orders.append(Order::fromJson(order));
    c.totalSpent = recordFields::real(json, QStringLiteral("totalSpent"), 0);
    c.loyaltyTier = json::_string(json.value(QLatin1String("loyaltyTier")), c.loyaltyTier);
    c.loyaltyPoints = recordFields::integer(json, QStringLiteral("loyaltyPoints"), 0);
    c.email = json::optionalText(json, QStringLiteral("email"));
    c.preferredLang = json::_string(json.value(QLatin1String("preferredLang")), c.preferredLang);
    c.tags = recordFields::textList(json, QStringLiteral("tags"));
    const QJsonValue optIn = json.value(QLatin1String("whatsappOptIn"));
    // Either sign is enough: an explicit false, or any non-null optOutAt. The latter wins even
    // over a true whatsappOptIn, and its value is never parsed, so an unreadable date still opts
    // the customer out.
    c.optedOut = (optIn.isBool() && !optIn.toBool()) || !absent(json.value(QLatin1String("optOutAt")));
    // Stays empty when there is no readable date, rather than falling back to the current time.
    c.createdAt = json::_date(json.value(QLatin1String("createdAt")));
    return c;
}

CustomerProfile CustomerProfile::copyWith(const QStringList &newTags) const
{
    CustomerProfile copy = *this;
    copy.tags = newTags;
    return copy;
}

Subscriber Subscriber::fromJson(const QJsonObject &json)
{
    Subscriber s;
    s.id = json::_string(json.value(QLatin1String("id")));
    const QJsonValue phone = json.value(QLatin1String("phone"));
    s.phone = json::_string(phone);
    // "Unknown" is used only when the phone is absent or null; a present phone is the fallback
    // even if blank.
    s.name = json::_string(json.value(QLatin1String("name")), absent(phone) ? QStringLiteral("Unknown") : s.phone);
    s.email = json::optionalText(json, QStringLiteral("email"));
    const QJsonValue optIn = json.value(QLatin1String("whatsappOptIn"));
    // Contacts count as opted in unless the value is exactly false.
    s.whatsappOptIn = !(optIn.isBool() && !optIn.toBool());
    s.tags = parseStringList(json.value(QLatin1String("tags")));
    s.preferredLang = json::_string(json.value(QLatin1String("preferredLang")), s.preferredLang);
    return s;
}

Label Label::fromJson(const QJsonObject &json)
{
    Label l;
    l.name = json::_string(json.value(QLatin1String("name")));
    l.conversations = recordFields::integer(json, QStringLiteral("conversations"), 0);
    l.customers = recordFields::integer(json, QStringLiteral("customers"), 0);
    return l;
}
