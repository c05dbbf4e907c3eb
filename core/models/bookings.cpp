/*
 * Turns booking JSON into records for lists, the full booking view and payments waiting for staff,
 * and works out party texts and amounts owed. Each fromJson starts from a default-built record and
 * overwrites it field by field, looking into nested objects such as "tour" and "slot" only when
 * they are present. The full booking builds its payments, vouchers and events through their own
 * fromJson. Its money sums are not stored but computed from those payment lines on every call.
 */
#include "bookings.h"

#include "../errors.h"
#include "../json.h"
#include "record_fields.h"

#include <algorithm>

namespace {

const QString noText;

QString textOr(const QJsonObject &object, const char *key, const QString &fallback)
{
    return json::_string(object.value(QLatin1String(key)), fallback);
}

// A top-level key wins over the nested object's key; an explicit null counts as absent.
QJsonValue topOrNested(const QJsonObject &json, const char *top, const std::optional<QJsonObject> &nested,
                       const char *inner)
{
    // Example: "customerName": null beside a customer object with a "name" gives the nested name,
    // while an empty text at the top level still wins because it is neither null nor undefined.
    const QJsonValue value = json.value(QLatin1String(top));
    if (!(value.isNull() || value.isUndefined()))
        return value;
    // The result can be null (no nested object) or undefined (nested object without the key), so
    // callers have to treat the two alike.
    return nested ? nested->value(QLatin1String(inner)) : QJsonValue();
}

// Works for any T with a static fromJson and keeps the order objectList gives. An exception from
// one item is not caught here, so a single malformed entry makes the whole enclosing record fail.
template<typename T>
QList<T> records(const QJsonObject &json, const QString &key)
{
    QList<T> out;
    for (const QJsonObject &item : json::objectList(json, key))
        out.append(T::fromJson(item));
    return out;
}

} // namespace

QString partyText(int adults, int children, int infants)
{
    QStringList pieces;
    // Only exactly 1 takes the singular, so 0 adults reads "0 adults"; with 2, 1 and 0 the result
    // is "2 adults, 1 child".
    pieces << QStringLiteral("%1 adult%2").arg(adults).arg(adults == 1 ? QString() : QStringLiteral("s"));
    if (children > 0)
        pieces << QStringLiteral("%1 %2").arg(children).arg(children == 1 ? QStringLiteral("child") : QStringLiteral("children"));
    if (infants > 0)
        pieces << QStringLiteral("%1 infant%2").arg(infants).arg(infants == 1 ? QString() : QStringLiteral("s"));
    return pieces.join(QStringLiteral(", "));
}

Order Order::fromJson(const QJsonObject &json)
{
    Order o;
    const auto tour = recordFields::object(json, QStringLiteral("tour"));
    const auto slot = recordFields::object(json, QStringLiteral("slot"));
    o.id = textOr(json, "id", noText);
    o.orderNumber = textOr(json, "orderNumber", noText);
    o.customerName = textOr(json, "customerName", o.customerName);
    // Without a tour object the name keeps the struct's default, "Tour".
    if (tour)
        o.tourName = textOr(*tour, "name", o.tourName);
    o.orderStatus = textOr(json, "orderStatus", o.orderStatus);
    o.paymentStatus = textOr(json, "paymentStatus", o.paymentStatus);
    o.totalAmount = recordFields::real(json, QStringLiteral("totalAmount"), 0);
    // The numeric fallbacks here repeat the defaults in the header (one adult, no children or
    // infants); a change to one has to be made in the other, and in OrderDetail as well.
    o.paxAdult = recordFields::integer(json, QStringLiteral("paxAdult"), 1);
    o.paxChild = recordFields::integer(json, QStringLiteral("paxChild"), 0);
    o.paxInfant = recordFields::integer(json, QStringLiteral("paxInfant"), 0);
    if (slot) {
        o.date = json::_date(slot->value(QLatin1String("date")));
        o.startTime = json::optionalText(*slot, QStringLiteral("startTime"));
    }
    return o;
}

PaymentLine PaymentLine::fromJson(const QJsonObject &json)
{
    PaymentLine p;
    p.method = textOr(json, "method", p.method);
    p.amount = recordFields::real(json, QStringLiteral("amount"), 0);
    p.status = textOr(json, "status", p.status);
    p.createdAt = recordFields::dateOrNow(json.value(QLatin1String("createdAt")));
    // The gateway's reference takes precedence; the bank's is looked up only when the first gave
    // none.
    p.reference = json::optionalText(json, QStringLiteral("gatewayReference"));
    if (!p.reference)
        p.reference = json::optionalText(json, QStringLiteral("bankReference"));
    p.bankName = json::optionalText(json, QStringLiteral("bankName"));
    p.screenshotUrl = json::optionalText(json, QStringLiteral("screenshotUrl"));
    p.rejectionReason = json::optionalText(json, QStringLiteral("rejectionReason"));
    return p;
}

// paid() and outstanding() both rest on this list of statuses, so adding one changes the balance
// shown. The comparison ignores case: "paid" counts, while a line left at the default "PENDING"
// does not.
bool PaymentLine::counts() const
{
    const QString s = status.toUpper();
    return s == QLatin1String("PAID") || s == QLatin1String("VERIFIED") || s == QLatin1String("APPROVED");
}

VoucherLine VoucherLine::fromJson(const QJsonObject &json)
{
    VoucherLine v;
    v.voucherCode = textOr(json, "voucherCode", noText);
    v.status = textOr(json, "status", v.status);
    v.checkedInAt = json::_date(json.value(QLatin1String("checkedInAt")));
    return v;
}

OrderEvent OrderEvent::fromJson(const QJsonObject &json)
{
    OrderEvent e;
    e.action = textOr(json, "action", e.action);
    e.createdAt = recordFields::dateOrNow(json.value(QLatin1String("createdAt")));
    if (const auto staff = recordFields::object(json, QStringLiteral("staff")))
        e.staffName = json::optionalText(*staff, QStringLiteral("name"));
    return e;
}

OrderDetail OrderDetail::fromJson(const QJsonObject &json)
{
    OrderDetail d;
    const auto customer = recordFields::object(json, QStringLiteral("customer"));
    const auto tour = recordFields::object(json, QStringLiteral("tour"));
    const auto slot = recordFields::object(json, QStringLiteral("slot"));
    d.orderNumber = textOr(json, "orderNumber", noText);
    d.orderStatus = textOr(json, "orderStatus", d.orderStatus);
    d.paymentStatus = textOr(json, "paymentStatus", d.paymentStatus);
    d.paymentMethod = textOr(json, "paymentMethod", d.paymentMethod);
    d.channel = textOr(json, "channel", d.channel);
    // Customer fields may come flat or inside the customer object. The name falls back to "Guest"
    // when neither place has it.
    d.customerName = json::_string(topOrNested(json, "customerName", customer, "name"), d.customerName);
    d.customerPhone = json::_string(topOrNested(json, "customerPhone", customer, "phone"));
    {
        const QJsonValue email = topOrNested(json, "customerEmail", customer, "email");
        if (!(email.isNull() || email.isUndefined())) {
            // topOrNested hands back a raw value of any kind, so the kind is checked here: an
            // absent or null email leaves the field empty, but a number or object throws and no
            // record is returned.
            if (!email.isString())
                throw FormatError("\"customerEmail\" is not a text");
            d.customerEmail = email.toString();
        }
    }
    if (tour) {
        d.tourName = textOr(*tour, "name", d.tourName);
        d.city = json::optionalText(*tour, QStringLiteral("city"));
    }
    // Without a slot the date and both times stay unset, which is different from a slot at
    // midnight.
    if (slot) {
        d.date = json::_date(slot->value(QLatin1String("date")));
        d.startTime = json::optionalText(*slot, QStringLiteral("startTime"));
        d.endTime = json::optionalText(*slot, QStringLiteral("endTime"));
    }
    d.paxAdult = recordFields::integer(json, QStringLiteral("paxAdult"), 1);
    d.paxChild = recordFields::integer(json, QStringLiteral("paxChild"), 0);
    d.paxInfant = recordFields::integer(json, QStringLiteral("paxInfant"), 0);
    d.subtotal = recordFields::real(json, QStringLiteral("subtotal"), 0);
    d.discount = recordFields::real(json, QStringLiteral("discount"), 0);
    d.taxAmount = recordFields::real(json, QStringLiteral("taxAmount"), 0);
    d.totalAmount = recordFields::real(json, QStringLiteral("totalAmount"), 0);
    d.couponCode = json::optionalText(json, QStringLiteral("couponCode"));
    d.pickupLocation = json::optionalText(json, QStringLiteral("pickupLocation"));
    d.specialRequests = json::optionalText(json, QStringLiteral("specialRequests"));
    d.payments = records<PaymentLine>(json, QStringLiteral("payments"));
    d.vouchers = records<VoucherLine>(json, QStringLiteral("vouchers"));
    // The history arrives under "auditLogs", not under the member's name.
    d.events = records<OrderEvent>(json, QStringLiteral("auditLogs"));
    d.createdAt = recordFields::dateOrNow(json.value(QLatin1String("createdAt")));
    d.confirmedAt = json::_date(json.value(QLatin1String("confirmedAt")));
    d.completedAt = json::_date(json.value(QLatin1String("completedAt")));
    d.cancelledAt = json::_date(json.value(QLatin1String("cancelledAt")));
    d.cancelReason = json::optionalText(json, QStringLiteral("cancelReason"));
    return d;
}

// Adds up only the lines that count: 60 "PAID", 40 "PENDING" and 25 "approved" give 85. With no
// lines the sum is 0.
double OrderDetail::paid() const
{
    double sum = 0;
    for (const PaymentLine &line : payments) {
        if (line.counts())
            sum += line.amount;
    }
    return sum;
}

// Measured against totalAmount alone; subtotal, discount and tax play no part. A total of 100 with
// 85 paid leaves 15, and with 120 paid the -20 is raised to 0.
double OrderDetail::outstanding() const { return std::max(0.0, totalAmount - paid()); }

PendingPayment PendingPayment::fromJson(const QJsonObject &json)
{
    PendingPayment p;
    const auto order = recordFields::object(json, QStringLiteral("order"));
    p.id = textOr(json, "id", noText);
    // The order number and customer name live in the nested order; without it the number stays
    // empty and the name stays "Guest".
    if (order) {
        p.orderNumber = textOr(*order, "orderNumber", noText);
        p.customerName = textOr(*order, "customerName", p.customerName);
    }
    p.amount = recordFields::real(json, QStringLiteral("amount"), 0);
    p.method = textOr(json, "method", p.method);
    p.proofUrl = json::optionalText(json, QStringLiteral("proofUrl"));
    // A proof may come under either key; "screenshotUrl" is consulted only when "proofUrl" gave
    // nothing, and with neither the field stays unset.
    if (!p.proofUrl)
        p.proofUrl = json::optionalText(json, QStringLiteral("screenshotUrl"));
    return p;
}
