// Booking and payment records from any bytes: only a FormatError may come out, tolerant texts
// come out mended, and what is still owed is never below zero.
#include "fuzz_input.h"
#include "json.h"
#include "models/bookings.h"

using fuzzinput::mustBeClean;
using fuzzinput::tolerant;

namespace {

void readAll(const QJsonObject &o)
{
    tolerant([&] {
        const Order order = Order::fromJson(o);
        for (const QString &t : {order.id, order.orderNumber, order.customerName, order.tourName, order.orderStatus})
            mustBeClean(t);
        mustBeClean(order.party());
    });
    tolerant([&] {
        const OrderDetail d = OrderDetail::fromJson(o);
        for (const QString &t : {d.orderNumber, d.customerName, d.customerPhone, d.tourName, d.channel})
            mustBeClean(t);
        (void)d.party();
        // Also with amounts that overflow to infinity: the answer is a number, never below 0.
        if (!(d.outstanding() >= 0))
            std::abort();
        for (const PaymentLine &p : d.payments)
            (void)p.counts();
    });
    tolerant([&] { (void)PaymentLine::fromJson(o).counts(); });
    tolerant([&] { mustBeClean(VoucherLine::fromJson(o).voucherCode); });
    tolerant([&] { mustBeClean(OrderEvent::fromJson(o).action); });
    tolerant([&] {
        const PendingPayment p = PendingPayment::fromJson(o);
        mustBeClean(p.customerName);
        mustBeClean(p.method);
    });
    tolerant([&] { (void)json::records<Order>(o, QStringLiteral("orders")); });
    tolerant([&] { (void)json::records<PendingPayment>(o, QStringLiteral("payments")); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, unsigned long size)
{
    for (const QJsonObject &o : fuzzinput::objectsOf(data, size))
        readAll(o);
    return 0;
}
