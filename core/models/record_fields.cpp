/*
 * Reads typed fields of JSON objects for the record readers. Absent and null are told apart from a
 * wrong type: the first give the fallback or an empty result, the second throws FormatError naming
 * the key. Both number readers share number(), which does that check once.
 */
#include "record_fields.h"

#include "../errors.h"
#include "../json.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace recordFields {

// `present` separates a missing value from a real 0, since both return 0.
static double number(const QJsonObject &object, const QString &key, bool &present)
{
    const QJsonValue value = object.value(key);
    present = !(value.isNull() || value.isUndefined());
    if (!present)
        return 0;
    if (!value.isDouble())
        throw FormatError("\"" + key.toStdString() + "\" is not a number");
    return value.toDouble();
}

int integer(const QJsonObject &object, const QString &key, int fallback)
{
    bool present = false;
    const double d = number(object, key, present);
    if (!present)
        return fallback;
    // Truncated, then bounded before the cast, which would be undefined outside the int range:
    // -2.7 gives -2, and 3000000000 gives the largest int.
    const double t = std::trunc(d);
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

double real(const QJsonObject &object, const QString &key, double fallback)
{
    bool present = false;
    const double d = number(object, key, present);
    // A stored 0 is returned as 0; the fallback is for absent and null only.
    return present ? d : fallback;
}

std::optional<QJsonObject> object(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isObject())
        throw FormatError("\"" + key.toStdString() + "\" is not an object");
    return value.toObject();
}

QStringList textList(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return {};
    // Stricter than parseStringList: a text that holds a JSON list is refused.
    if (!value.isArray())
        throw FormatError("\"" + key.toStdString() + "\" is not a list");
    QStringList out;
    for (const QJsonValue &item : value.toArray())
        out.append(json::_cleanUtf16(json::textOf(item)));
    return out;
}

QDateTime dateOrNow(const QJsonValue &value)
{
    return json::_date(value).value_or(QDateTime::currentDateTime());
}

} // namespace recordFields
