/*
 * Turns statuses, dates and sums into the words, colours and rows of the booking cards and the
 * details sheet. The functions keep no state beyond a constant colour table, so they can be called
 * in any order. cardColour and cardAction match the status exactly as received, while the tones
 * upper-case it first: "confirmed" gets the Success tone but no card action. An unknown status
 * falls to a default instead of failing.
 */
#include "bookings/booking_rules.h"

#include "formats.h"

#include <QHash>
#include <algorithm>
#include <QStringList>

namespace bookings {

QString joined(const QStringList &pieces)
{
    // Empty pieces go before the join, so no separator is doubled or left hanging: "Fri 3 May", ""
    // and "2 adults" give "Fri 3 May · 2 adults". A piece made of spaces is kept.
    QStringList present;
    for (const QString &p : pieces) {
        if (!p.isEmpty())
            present << p;
    }
    return present.join(QStringLiteral(" · "));
}

namespace {
QString upper(const QString &status) { return status.toUpper(); }
} // namespace

QString cardLabel(const QString &status)
{
    QString text = status;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text = text.toLower();
    // "NO_SHOW" has become "no show" by now and ends as "No show". The emptiness test comes first
    // because at(0) must not be called on an empty string.
    if (!text.isEmpty() && (text.at(0).isLetterOrNumber() || text.at(0) == QLatin1Char('_')))
        text[0] = text.at(0).toUpper();
    return text;
}

std::optional<QString> cardColour(const QString &status)
{
    static const QHash<QString, QString> colours = {
        {QStringLiteral("PENDING_PAYMENT"), QStringLiteral("#D97706")},
        {QStringLiteral("PAYMENT_SUBMITTED"), QStringLiteral("#0369A1")},
        {QStringLiteral("CONFIRMED"), QStringLiteral("#059669")},
        {QStringLiteral("COMPLETED"), QStringLiteral("#4338CA")},
        {QStringLiteral("CANCELLED"), QStringLiteral("#DC2626")},
        {QStringLiteral("CANCELLATION_REQUESTED"), QStringLiteral("#C2410C")},
        {QStringLiteral("REFUNDED"), QStringLiteral("#57534E")},
        {QStringLiteral("NO_SHOW"), QStringLiteral("#57534E")},
    };
    const auto it = colours.constFind(status);
    if (it == colours.cend())
        return std::nullopt;
    return *it;
}

std::optional<CardAction> cardAction(const QString &status)
{
    // BookingsScreenModel::act() asks here again when the button is pressed, so the label on the
    // card and the action sent come from the same rule.
    if (status == QLatin1String("PAYMENT_SUBMITTED"))
        return CardAction{QStringLiteral("Confirm"), QStringLiteral("CONFIRM_PAYMENT"), QStringLiteral("Booking confirmed")};
    if (status == QLatin1String("CONFIRMED"))
        return CardAction{QStringLiteral("Complete"), QStringLiteral("COMPLETE_ORDER"), QStringLiteral("Marked as completed")};
    return std::nullopt;
}

QString sheetLabel(const QString &status)
{
    const QString s = upper(status);
    if (s == QLatin1String("PENDING_PAYMENT"))
        return QStringLiteral("awaiting payment");
    if (s == QLatin1String("PAYMENT_SUBMITTED"))
        return QStringLiteral("checking payment");
    if (s == QLatin1String("CANCELLATION_REQUESTED"))
        return QStringLiteral("cancellation asked");
    // The remaining statuses need no special wording: "NO_SHOW" reads "no show".
    return methodText(status);
}

Tone statusTone(const QString &status)
{
    const QString s = upper(status);
    // The part-word test covers both CANCELLED and CANCELLATION_REQUESTED.
    if (s.contains(QLatin1String("CANCEL")))
        return Tones::Danger;
    if (s == QLatin1String("CONFIRMED"))
        return Tones::Success;
    if (s == QLatin1String("COMPLETED"))
        return Tones::Brand;
    if (s == QLatin1String("NO_SHOW"))
        return Tones::Danger;
    // Whatever is not named above lands here, REFUNDED and an empty status included.
    return Tones::Pending;
}

bool isPaid(const QString &status)
{
    const QString s = upper(status);
    return s == QLatin1String("PAID") || s == QLatin1String("VERIFIED") || s == QLatin1String("APPROVED");
}

Tone paymentTone(const QString &status)
{
    if (isPaid(status))
        return Tones::Success;
    // A status that is neither paid nor rejected counts as still pending.
    return upper(status) == QLatin1String("REJECTED") ? Tones::Danger : Tones::Pending;
}

Tone voucherTone(const QString &status)
{
    const QString s = upper(status);
    if (s == QLatin1String("VALID"))
        return Tones::Success;
    // Unlike the other tones, the default here is Danger: a voucher status that is not recognised
    // does not pass for a usable one.
    return s == QLatin1String("USED") ? Tones::Neutral : Tones::Danger;
}

QString methodText(const QString &method)
{
    QString text = method.toLower();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

QString cardLine(const Order &order)
{
    return joined({order.date ? formats::date(*order.date, QStringLiteral("EEE d MMM")) : QString(),
                   order.startTime.value_or(QString()), order.party()});
}

QString departs(const OrderDetail &detail)
{
    // Without a date the times are left out as well, even when they are set.
    if (!detail.date)
        return QStringLiteral("Date not set");
    // The dash is part of the end piece, so it disappears together with a missing end time.
    const QString end = detail.endTime && !detail.endTime->isEmpty() ? QStringLiteral("– ") + *detail.endTime : QString();
    return joined({formats::date(*detail.date, QStringLiteral("EEEE d MMMM y")), detail.startTime.value_or(QString()), end});
}

QString partyWithSeats(const OrderDetail &detail)
{
    // Infants sit on a lap.
    const int seats = detail.paxAdult + detail.paxChild;
    // Two adults, a child and an infant make "3 seats"; one adult with an infant makes "1 seat".
    return detail.party() + QStringLiteral("  ·  ") + QString::number(seats) + (seats == 1 ? QStringLiteral(" seat") : QStringLiteral(" seats"));
}

QList<MoneyLine> moneyLines(const OrderDetail &detail)
{
    QList<MoneyLine> lines;
    lines.append({QStringLiteral("Subtotal"), formats::money(detail.subtotal)});
    // The discount is a positive sum and gets its minus sign here. An empty coupon code counts as
    // none, while a code such as SPRING gives "Discount (SPRING)".
    if (detail.discount > 0) {
        const bool coded = detail.couponCode && !detail.couponCode->isEmpty();
        lines.append({coded ? QStringLiteral("Discount (%1)").arg(*detail.couponCode) : QStringLiteral("Discount"),
                      QStringLiteral("\u2212") + formats::money(detail.discount)});
    }
    if (detail.taxAmount > 0)
        lines.append({QStringLiteral("VAT"), formats::money(detail.taxAmount)});
    lines.append(MoneyLine{.divider = true});
    // The two flags after the value are emphasised and danger, in the order MoneyLine declares
    // them.
    lines.append({QStringLiteral("Total"), formats::money(detail.totalAmount), true});
    // With 20.000 due and 15.500 paid, 4.500 is left and the Outstanding row appears; with 19.9996
    // paid, 0.0004 is left and it does not. An overpayment is clamped to zero and adds no row
    // either.
    const double paid = detail.paid();
    lines.append({QStringLiteral("Paid"), formats::money(paid)});
    // Less than half a baisa left is rounding, not money owed.
    if (std::max(0.0, detail.totalAmount - paid) > 0.0005)
        lines.append({QStringLiteral("Outstanding"), formats::money(detail.outstanding()), true, true});
    return lines;
}

QList<HistoryLine> historyLines(const OrderDetail &detail)
{
    QList<HistoryLine> lines;
    // Milestones follow this fixed order and are not sorted by time; they carry no staff name.
    lines.append({QStringLiteral("Booked"), detail.createdAt, std::nullopt});
    if (detail.confirmedAt)
        lines.append({QStringLiteral("Confirmed"), *detail.confirmedAt, std::nullopt});
    if (detail.completedAt)
        lines.append({QStringLiteral("Completed"), *detail.completedAt, std::nullopt});
    if (detail.cancelledAt)
        lines.append({QStringLiteral("Cancelled"), *detail.cancelledAt, std::nullopt});
    // mid() copes with fewer than eight events. A booking with one further milestone and twelve
    // events gives 2 + 8 = 10 lines.
    for (const OrderEvent &e : detail.events.mid(0, 8))
        lines.append({methodText(e.action), e.createdAt, e.staffName});
    return lines;
}

} // namespace bookings
