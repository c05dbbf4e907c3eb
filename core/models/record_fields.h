#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// Readers for number, object and text-list fields of the domain records. A present value of the
// wrong JSON kind is a FormatError; absent or null gives the fallback.
namespace recordFields {

// Any JSON number, truncated towards zero (and held inside the int range).
int integer(const QJsonObject &object, const QString &key, int fallback);
// Any JSON number.
double real(const QJsonObject &object, const QString &key, double fallback);
// A nested object, or none when absent or null.
std::optional<QJsonObject> object(const QJsonObject &object, const QString &key);
// Each element's text form, in order; absent or null gives an empty list.
QStringList textList(const QJsonObject &object, const QString &key);
// The date rule, with the current local time when absent or unparsable.
QDateTime dateOrNow(const QJsonValue &value);

} // namespace recordFields
