/*
 * Turns times and amounts into US English text through ICU. Date formatters are cached by form and
 * number formatters are built once, both per thread. When ICU fails, the caller gets an empty date
 * or a plain number with three decimals, not an error.
 */
#include "formats.h"

#include <QHash>
#include <QLoggingCategory>
#include <QTimeZone>
#include <memory>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

Q_LOGGING_CATEGORY(lcFormats, "tolvan.formats", QtInfoMsg)

namespace {

const icu::Locale &locale()
{
    static const icu::Locale enUs("en_US");
    return enUs;
}

// Both sides hold UTF-16, so the units are copied without conversion.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// CLDR puts narrow and no-break spaces before AM/PM and after the currency code; the app's
// texts use a plain blank there.
QString fromIcu(const icu::UnicodeString &text)
{
    QString out(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    for (QChar &c : out) {
        if (c == QChar(0x202F) || c == QChar(0x00A0) || c == QChar(0x2009))
            c = QLatin1Char(' ');
    }
    return out;
}

// Formatters are built once per form; everything runs on the one event loop, but a thread of
// its own gets its own cache.
icu::SimpleDateFormat *formatterFor(const QString &form)
{
    // A form that failed is cached too, as null, so its warning appears once per thread. Entries
    // are not removed, which keeps the returned raw pointer valid for the thread's life.
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
    if (auto it = cache.find(form); it != cache.end())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern;
    // A blank in the form decides how it is read: "d MMM" is the pattern itself, while "yMMMd" is
    // a skeleton that the generator turns into "MMM d, y". A pattern without a blank would
    // therefore be taken as a skeleton.
    if (form.contains(QLatin1Char(' '))) {
        pattern = toIcu(form);
    } else {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale(), status));
        if (U_SUCCESS(status))
            pattern = generator->getBestPattern(toIcu(form), status);
    }
    std::shared_ptr<icu::SimpleDateFormat> formatter;
    if (U_SUCCESS(status))
        formatter = std::make_shared<icu::SimpleDateFormat>(pattern, locale(), status);
    if (U_FAILURE(status) || !formatter) {
        qCWarning(lcFormats) << "no date format for" << form << u_errorName(status);
        // The object can exist even though its construction failed; dropping it lets date() test
        // for null alone.
        formatter.reset();
    } else {
        // The time is handed over as wall-clock fields in UTC, so no zone shifts it again.
        formatter->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    }
    cache.insert(form, formatter);
    return formatter.get();
}

QString formatNumber(const icu::number::LocalizedNumberFormatter &formatter, double value)
{
    UErrorCode status = U_ZERO_ERROR;
    // Both ICU calls share one status and do nothing once it holds a failure, so a single check
    // afterwards is enough.
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status))
        return QString::number(value, 'f', 3);
    return fromIcu(text);
}

} // namespace

namespace formats {

QString date(const QDateTime &time, const QString &form)
{
    if (!time.isValid())
        return QString();
    icu::SimpleDateFormat *formatter = formatterFor(form);
    if (!formatter)
        return QString();
    // Relabels the local fields as UTC to match the formatter's zone. A time of 17:08 at UTC+4 is
    // passed on as 17:08 UTC and prints as 5:08 PM; its real instant would print as 1:08 PM.
    const QDateTime wall(time.date(), time.time(), Qt::UTC);
    icu::UnicodeString out;
    formatter->format(UDate(wall.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

// A form that gives no text still takes its place in the join, leaving an extra blank.
QString date(const QDateTime &time, const QStringList &forms)
{
    QStringList parts;
    for (const QString &form : forms)
        parts << date(time, form);
    return parts.join(QLatin1Char(' '));
}

QString money(double value)
{
    // Built in a lambda because the currency unit needs a status variable. Half-up rounding
    // replaces ICU's default half-even: 2.0625 becomes 2.063, not 2.062.
    thread_local const icu::number::LocalizedNumberFormatter formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::number::NumberFormatter::withLocale(locale())
            .unit(icu::CurrencyUnit(u"OMR", status))
            .unitWidth(UNUM_UNIT_WIDTH_ISO_CODE)
            .precision(icu::number::Precision::fixedFraction(3))
            .roundingMode(UNUM_ROUND_HALFUP);
    }();
    return formatNumber(formatter, value);
}

QString amount(double value)
{
    thread_local const icu::number::LocalizedNumberFormatter formatter =
        icu::number::NumberFormatter::withLocale(locale())
            .grouping(UNUM_GROUPING_OFF)
            .precision(icu::number::Precision::fixedFraction(3))
            .roundingMode(UNUM_ROUND_HALFUP);
    return formatNumber(formatter, value) + QStringLiteral(" OMR");
}

} // namespace formats
