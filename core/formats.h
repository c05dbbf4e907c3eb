#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Dates and money as every screen shows them, in the one locale of the app (English, United
// States), with CLDR data from ICU.
namespace formats {

// A local wall-clock time in one form: a skeleton such as "jm", "yMMMd", "yMMMEd", "MMMd" or
// "E" takes the locale's best pattern for those fields; a form with blanks ("d MMM",
// "EEE d MMM", "EEEE d MMMM y") is used as the pattern itself. The time is shown as held,
// whatever its time zone.
QString date(const QDateTime &time, const QString &form);

// Several forms of the same time joined by a blank ("MMMd" then "jm": "Mar 5 5:08 PM").
QString date(const QDateTime &time, const QStringList &forms);

// Omani rials in the locale currency form: "OMR 12.500", "OMR 1,250.000".
QString money(double amount);

// Omani rials as a plain number with exactly three decimals: "12.500 OMR", "1250.000 OMR".
QString amount(double amount);

} // namespace formats
