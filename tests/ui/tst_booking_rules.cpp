/*
 * Checks the text, colours, tones and amounts that the booking views derive from orders, and the
 * row signals that the list models send. Most tests are table driven: Qt Test calls the `_data`
 * slot first, then the slot of the same name once for each row it added. The rule functions are
 * called directly on small hand-made orders, and some results are read a second time through the
 * sheet's view map. The list model tests watch signals instead, so the order of calls inside them
 * matters, because the spies keep counting from one step to the next. Nothing is shared between
 * slots, since each builds its own objects.
 */
#include "api_client.h"
#include "bookings/booking_list_models.h"
#include "bookings/booking_rules.h"
#include "bookings/order_sheet_model.h"
#include "settings.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Fixes year and month so that a test varies only day and time: at(5, 8, 1) is 5 December 2026,
// 08:01, in local time.
QDateTime at(int day, int hour, int minute) { return QDateTime(QDate(2026, 12, day), QTime(hour, minute)); }

// The creation time is the same for each payment, so tests built on this helper can differ only by
// amount and status.
PaymentLine payment(double amount, const QString &status)
{
    PaymentLine p;
    p.amount = amount;
    p.status = status;
    p.createdAt = at(1, 9, 0);
    return p;
}

// The money panel as one line per row: "label=value", "*" when emphasised, "!" in the error
// colour, "---" for the divider.
QStringList moneyText(const OrderDetail &d)
{
    // The marks have a fixed order, "*" before "!", so an emphasised row in the error colour reads
    // "Outstanding=OMR 95.000*!". A divider gives up its label and value, and comparing the whole
    // list also checks the order of the rows.
    QStringList out;
    for (const auto &m : bookings::moneyLines(d))
        out << (m.divider ? QStringLiteral("---")
                          : m.label + QLatin1Char('=') + m.value + (m.emphasised ? QStringLiteral("*") : QString())
                                + (m.danger ? QStringLiteral("!") : QString()));
    return out;
}

// The number is built from the id, so order("a", …) gets "N-a" and an empty id gives just "N-".
// Two calls with the same arguments set the same values, which lets a test hand over an unchanged
// list.
Order order(const QString &id, const QString &status, double amount = 10)
{
    Order o;
    o.id = id;
    o.orderNumber = QStringLiteral("N-") + id;
    o.orderStatus = status;
    o.totalAmount = amount;
    return o;
}

} // namespace

// The private slots are the tests, and Qt Test finds them through the meta-object. A new table
// needs both slots, with names that differ only by `_data`.
class TestBookingRules : public QObject
{
    Q_OBJECT
private slots:
    // Card badge, card colour and button (exact status), sheet label and tone (any case).
    void statuses_data()
    {
        // The column names and types must match the QFETCH calls in statuses(). An empty colour or
        // button means that the rule has none for this status.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sheet");
        // Tones travel as int, so the enum needs no registration as a meta type and a failed
        // comparison can print both values.
        QTest::addColumn<int>("tone");
        // Card and sheet have their own wording: the same status is "Pending payment" on the card
        // and "awaiting payment" in the sheet, so neither text can be derived from the other.
        QTest::newRow("pending payment") << "PENDING_PAYMENT" << "Pending payment" << "#D97706" << "" << "awaiting payment" << int(Tones::Pending);
        QTest::newRow("submitted") << "PAYMENT_SUBMITTED" << "Payment submitted" << "#0369A1" << "Confirm" << "checking payment" << int(Tones::Pending);
        QTest::newRow("confirmed") << "CONFIRMED" << "Confirmed" << "#059669" << "Complete" << "confirmed" << int(Tones::Success);
        QTest::newRow("completed") << "COMPLETED" << "Completed" << "#4338CA" << "" << "completed" << int(Tones::Brand);
        QTest::newRow("cancelled") << "CANCELLED" << "Cancelled" << "#DC2626" << "" << "cancelled" << int(Tones::Danger);
        QTest::newRow("cancellation requested") << "CANCELLATION_REQUESTED" << "Cancellation requested" << "#C2410C" << ""
                                                << "cancellation asked" << int(Tones::Danger);
        QTest::newRow("refunded") << "REFUNDED" << "Refunded" << "#57534E" << "" << "refunded" << int(Tones::Pending);
        QTest::newRow("no show") << "NO_SHOW" << "No show" << "#57534E" << "" << "no show" << int(Tones::Danger);
        // Lower case: same words, but the card looks the status up exactly.
        QTest::newRow("submitted, lower case") << "payment_submitted" << "Payment submitted" << "" << "" << "checking payment" << int(Tones::Pending);
        // Label and tone ignore case, but colour and button are looked up by the exact status, so
        // "Confirmed" gets its words and the Success tone without a colour or "Complete".
        QTest::newRow("confirmed, mixed case") << "Confirmed" << "Confirmed" << "" << "" << "confirmed" << int(Tones::Success);
        // A status without wording of its own is made readable: underscores become spaces and the
        // rest goes to lower case, with a capital first letter on the card only. Its tone falls
        // back to Pending.
        QTest::newRow("unknown") << "ON_HOLD_FOR_WEATHER" << "On hold for weather" << "" << "" << "on hold for weather" << int(Tones::Pending);
        // The tone is Danger although this status has no colour or wording of its own, so a
        // cancellation has to be recognised inside a longer status too.
        QTest::newRow("cancel inside") << "AUTO_CANCELLED" << "Auto cancelled" << "" << "" << "auto cancelled" << int(Tones::Danger);
        // Capitalising the first character leaves a digit as it is, so card and sheet show the
        // same "3rd party".
        QTest::newRow("leading digit") << "3RD_PARTY" << "3rd party" << "" << "" << "3rd party" << int(Tones::Pending);
        // An empty status must give empty labels, with nothing to capitalise, and still the
        // Pending tone.
        QTest::newRow("empty") << "" << "" << "" << "" << "" << int(Tones::Pending);
    }
    void statuses()
    {
        QFETCH(QString, status);
        QFETCH(QString, card);
        QFETCH(QString, colour);
        QFETCH(QString, button);
        QFETCH(QString, sheet);
        QFETCH(int, tone);
        QCOMPARE(bookings::cardLabel(status), card);
        // A missing colour is turned into an empty string here, to match the "" that the rows use
        // for none.
        QCOMPARE(bookings::cardColour(status).value_or(QString()), colour);
        const auto action = bookings::cardAction(status);
        // The action is optional, so its button is read only when there is one.
        QCOMPARE(action ? action->button : QString(), button);
        QCOMPARE(bookings::sheetLabel(status), sheet);
        QCOMPARE(int(bookings::statusTone(status)), tone);
    }

    void actions()
    {
        // The table in statuses() covers the button text; this covers the action name and the
        // message for a successful change. The QVERIFY leaves the test when there is no action, so
        // the lines after it never read an empty optional.
        const auto confirm = bookings::cardAction(QStringLiteral("PAYMENT_SUBMITTED"));
        QVERIFY(confirm);
        QCOMPARE(confirm->action, QStringLiteral("CONFIRM_PAYMENT"));
        QCOMPARE(confirm->success, QStringLiteral("Booking confirmed"));
        const auto complete = bookings::cardAction(QStringLiteral("CONFIRMED"));
        QVERIFY(complete);
        QCOMPARE(complete->action, QStringLiteral("COMPLETE_ORDER"));
        QCOMPARE(complete->success, QStringLiteral("Marked as completed"));
    }

    void paymentAndVoucherTones_data()
    {
        // Each status goes through both the payment and the voucher rule, even where it suits only
        // one of them. That pins the two fallbacks: an unknown payment status is Pending, while an
        // unknown voucher status is Danger.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<int>("paymentTone");
        QTest::addColumn<int>("voucherTone");
        QTest::newRow("verified") << "VERIFIED" << true << int(Tones::Success) << int(Tones::Danger);
        // Case does not matter here, and "approved", "paid" and "verified" all count as paid.
        QTest::newRow("approved, lower") << "approved" << true << int(Tones::Success) << int(Tones::Danger);
        QTest::newRow("paid") << "Paid" << true << int(Tones::Success) << int(Tones::Danger);
        QTest::newRow("rejected") << "REJECTED" << false << int(Tones::Danger) << int(Tones::Danger);
        QTest::newRow("submitted") << "SUBMITTED" << false << int(Tones::Pending) << int(Tones::Danger);
        // For a voucher "valid" is the good state, but as a payment status it means nothing
        // special, so it is neither paid nor Success.
        QTest::newRow("valid") << "valid" << false << int(Tones::Pending) << int(Tones::Success);
        QTest::newRow("used") << "USED" << false << int(Tones::Pending) << int(Tones::Neutral);
    }
    void paymentAndVoucherTones()
    {
        QFETCH(QString, status);
        QFETCH(bool, paid);
        QFETCH(int, paymentTone);
        QFETCH(int, voucherTone);
        QCOMPARE(bookings::isPaid(status), paid);
        QCOMPARE(int(bookings::paymentTone(status)), paymentTone);
        QCOMPARE(int(bookings::voucherTone(status)), voucherTone);
    }

    void money_data()
    {
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("coupon"); // "-" for none
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("total");
        // The amount of one verified payment; 0 adds no such payment at all.
        QTest::addColumn<double>("paid");
        QTest::addColumn<QStringList>("lines");
        // 100 − 5 + 4.75 = 99.75, and all of it is paid, so no Outstanding row follows. The
        // discount carries the typographic minus U+2212, so a plain hyphen in the output would
        // fail the comparison.
        QTest::newRow("discount with code, settled")
            << 100.0 << 5.0 << "SPRING5" << 4.75 << 99.75 << 99.75
            << QStringList{"Subtotal=OMR 100.000", "Discount (SPRING5)=\u2212OMR 5.000", "VAT=OMR 4.750", "---",
                           "Total=OMR 99.750*", "Paid=OMR 99.750"};
        // Without a coupon the label has no brackets, and a VAT of 0 has no row. Paid stays even
        // at 0.000, and the whole 95.000 is owed, emphasised and in the error colour.
        QTest::newRow("discount without code, nothing paid")
            << 100.0 << 5.0 << "-" << 0.0 << 95.0 << 0.0
            << QStringList{"Subtotal=OMR 100.000", "Discount=\u2212OMR 5.000", "---", "Total=OMR 95.000*", "Paid=OMR 0.000",
                           "Outstanding=OMR 95.000*!"};
        QTest::newRow("VAT 0, no discount") << 40.0 << 0.0 << "-" << 0.0 << 40.0 << 40.0
                                            << QStringList{"Subtotal=OMR 40.000", "---", "Total=OMR 40.000*", "Paid=OMR 40.000"};
        // Amounts show three decimals. 10.0004 − 10 = 0.0004 would print as 0.000, so the row is
        // left out instead of asking for nothing.
        QTest::newRow("outstanding 0.0004 is rounding")
            << 10.0004 << 0.0 << "-" << 0.0 << 10.0004 << 10.0
            << QStringList{"Subtotal=OMR 10.000", "---", "Total=OMR 10.000*", "Paid=OMR 10.000"};
        // 10.0006 − 10 = 0.0006 prints as 0.001 and is therefore owed. With the row before it,
        // this places the limit between 0.0004 and 0.0006.
        QTest::newRow("outstanding 0.0006 is owed")
            << 10.0006 << 0.0 << "-" << 0.0 << 10.0006 << 10.0
            << QStringList{"Subtotal=OMR 10.001", "---", "Total=OMR 10.001*", "Paid=OMR 10.000", "Outstanding=OMR 0.001*!"};
        QTest::newRow("50 with 20 paid") << 50.0 << 0.0 << "-" << 0.0 << 50.0 << 20.0
                                         << QStringList{"Subtotal=OMR 50.000", "---", "Total=OMR 50.000*", "Paid=OMR 20.000",
                                                        "Outstanding=OMR 30.000*!"};
        // 50 − 60 = −10 is not shown as a negative debt: the Outstanding row is dropped, and Paid
        // still shows the full 60.000.
        QTest::newRow("paid more than the total") << 50.0 << 0.0 << "-" << 0.0 << 50.0 << 60.0
                                                  << QStringList{"Subtotal=OMR 50.000", "---", "Total=OMR 50.000*", "Paid=OMR 60.000"};
    }
    void money()
    {
        QFETCH(double, subtotal);
        QFETCH(double, discount);
        QFETCH(QString, coupon);
        QFETCH(double, tax);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QStringList, lines);
        OrderDetail d;
        d.subtotal = subtotal;
        d.discount = discount;
        // "-" leaves the coupon code unset, so the rows for a discount with and without a code
        // take different paths.
        if (coupon != QLatin1String("-"))
            d.couponCode = coupon;
        d.taxAmount = tax;
        d.totalAmount = total;
        if (paid > 0)
            d.payments = {payment(paid, QStringLiteral("VERIFIED"))};
        // A rejected attempt never counts.
        d.payments.append(payment(total, QStringLiteral("REJECTED")));
        // The rejected payment is for the full total, so counting it would show: the row with
        // nothing paid would read "Paid=OMR 95.000" and lose its Outstanding line.
        QCOMPARE(moneyText(d), lines);
    }

    // The milestones that happened, then the first eight events with who did them.
    void history()
    {
        OrderDetail d;
        d.createdAt = at(1, 9, 5);
        // A milestone without a time gives no line, so a booking that was only created has one.
        QCOMPARE(bookings::historyLines(d).size(), 1);
        QCOMPARE(bookings::historyLines(d).first().label, QStringLiteral("Booked"));

        d.confirmedAt = at(2, 10, 0);
        d.cancelledAt = at(4, 18, 30);
        // Twelve events are more than the eight that are kept. The minute equals the step number,
        // which makes each event recognisable by its time, and only odd steps have a staff name.
        for (int i = 1; i <= 12; ++i) {
            OrderEvent e;
            e.action = QStringLiteral("STEP_%1").arg(i);
            e.createdAt = at(5, 8, i);
            if (i % 2)
                e.staffName = QStringLiteral("Staff %1").arg(i);
            d.events.append(e);
        }
        const auto lines = bookings::historyLines(d);
        QStringList labels;
        for (const auto &l : lines)
            labels << l.label + (l.staff ? QStringLiteral(" / ") + *l.staff : QString());
        // Three milestones and eight events make eleven lines. The action "STEP_1" is shown as
        // "step 1", and steps 9 to 12 are cut from the end of the list.
        QCOMPARE(labels, (QStringList{"Booked", "Confirmed", "Cancelled", "step 1 / Staff 1", "step 2", "step 3 / Staff 3",
                                      "step 4", "step 5 / Staff 5", "step 6", "step 7 / Staff 7", "step 8"}));
        QCOMPARE(lines.at(0).at, at(1, 9, 5));
        QCOMPARE(lines.at(2).at, at(4, 18, 30));
        // The last line kept is step 8, whose time was set to 08:08.
        QCOMPARE(lines.last().at, at(5, 8, 8));

        // As the sheet writes them.
        const QVariantList shown = OrderSheetModel::viewOf(d, nullptr).value("history").toList();
        QCOMPARE(shown.size(), 11);
        // Index 3 is the first event, after the three milestones. The sheet joins label and name
        // into one text with a middle dot, where the rule keeps the staff name in a field of its
        // own.
        QCOMPARE(shown.at(3).toMap().value("label").toString(), QStringLiteral("step 1 · Staff 1"));
        QCOMPARE(shown.at(3).toMap().value("at").toString(), QStringLiteral("Dec 5 8:01 AM"));
    }

    void trip_data()
    {
        QTest::addColumn<bool>("dated");
        // "-" in the start or end column leaves that time unset.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("adults");
        QTest::addColumn<int>("children");
        QTest::addColumn<int>("infants");
        QTest::addColumn<QString>("departs");
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("cardLine");
        // Without a date the departure text drops both times, since they say little without a day,
        // while the card line still gives the start.
        QTest::newRow("no date") << false << "08:00" << "10:30" << 1 << 0 << 0 << "Date not set" << "1 adult  ·  1 seat" << "08:00 · 1 adult";
        // Infants are named but take no seat: 2 adults + 1 child = 3 seats for a party of four.
        // One child or infant is written in the singular.
        QTest::newRow("start only") << true << "08:00" << "-" << 2 << 1 << 1 << "Friday 18 December 2026 · 08:00"
                                    << "2 adults, 1 child, 1 infant  ·  3 seats" << "Fri 18 Dec · 08:00 · 2 adults, 1 child, 1 infant";
        // The end may be earlier on the clock than the start and is printed as given. The card
        // line shows only the start.
        QTest::newRow("start and end") << true << "15:00" << "10:00" << 2 << 0 << 0 << "Friday 18 December 2026 · 15:00 · – 10:00"
                                       << "2 adults  ·  2 seats" << "Fri 18 Dec · 15:00 · 2 adults";
        // Adults are named even at 0, with the plural word, whereas children and infants appear
        // only when there are some.
        QTest::newRow("no times") << true << "-" << "-" << 0 << 3 << 0 << "Friday 18 December 2026" << "0 adults, 3 children  ·  3 seats"
                                  << "Fri 18 Dec · 0 adults, 3 children";
    }
    void trip()
    {
        QFETCH(bool, dated);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, adults);
        QFETCH(int, children);
        QFETCH(int, infants);
        OrderDetail d;
        Order o;
        // Detail and order get the same values, because the departure and party texts come from
        // the detail and the card line comes from the order.
        if (dated) {
            d.date = QDateTime(QDate(2026, 12, 18), QTime(0, 0));
            o.date = d.date;
        }
        if (start != QLatin1String("-")) {
            d.startTime = start;
            o.startTime = start;
        }
        if (end != QLatin1String("-"))
            d.endTime = end;
        d.paxAdult = o.paxAdult = adults;
        d.paxChild = o.paxChild = children;
        d.paxInfant = o.paxInfant = infants;
        // QTEST compares with the named column of the current row, so the three expected texts
        // need no QFETCH.
        QTEST(bookings::departs(d), "departs");
        QTEST(bookings::partyWithSeats(d), "party");
        QTEST(bookings::cardLine(o), "cardLine");
    }

    // A relative receipt address is joined to the base URL with exactly one "/", on the payments
    // tab as in the details sheet; an absolute one stays.
    void receipts_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("resolved");
        // The first four rows cover each pairing of a base and an address with or without a slash,
        // and all must resolve to the same address.
        QTest::newRow("no slash") << "http://127.0.0.1:4321" << "media/r1/receipt.png" << "http://127.0.0.1:4321/media/r1/receipt.png";
        QTest::newRow("leading slash") << "http://127.0.0.1:4321" << "/media/r1/receipt.png" << "http://127.0.0.1:4321/media/r1/receipt.png";
        QTest::newRow("base with slash") << "http://127.0.0.1:4321/" << "media/r1/receipt.png" << "http://127.0.0.1:4321/media/r1/receipt.png";
        QTest::newRow("both slashes") << "http://127.0.0.1:4321/" << "/media/r1/receipt.png" << "http://127.0.0.1:4321/media/r1/receipt.png";
        QTest::newRow("absolute") << "http://127.0.0.1:4321" << "https://cdn.example.com/r.png" << "https://cdn.example.com/r.png";
    }
    void receipts()
    {
        QFETCH(QString, base);
        QFETCH(QString, address);
        QFETCH(QString, resolved);
        // The client gets pointers to the preferences and the secret store, so they are declared
        // before it and destroyed after it.
        ServiceConfig config;
        config.baseUrl = QUrl(base);
        MemoryPreferences prefs;
        MemorySecretStore secrets;
        ApiClient api(config, &prefs, &secrets);

        OrderDetail d;
        PaymentLine line = payment(5, QStringLiteral("SUBMITTED"));
        line.screenshotUrl = address;
        d.payments = {line};
        const QVariantList lines = OrderSheetModel::viewOf(d, &api).value("payments").toList();
        QCOMPARE(lines.first().toMap().value("receipt").toString(), resolved);

        PaymentListModel payments;
        // The tester follows the model's signals and turns an inconsistent one into a test
        // failure. Declared after the model, it is destroyed first.
        QAbstractItemModelTester tester(&payments, QAbstractItemModelTester::FailureReportingMode::QtTest);
        PendingPayment p;
        p.id = QStringLiteral("pay_1");
        p.proofUrl = address;
        payments.setPayments({p}, &api);
        // The list model resolves the address by a path of its own, through setPayments(), so the
        // sheet's result alone would not cover it.
        QCOMPARE(payments.data(payments.index(0), PaymentListModel::ProofRole).toString(), resolved);
    }

    // A new list changes only the rows that differ: no reset, one dataChanged for one changed
    // row, a removal and a move where a booking left or moved.
    void rowsFollowTheirKeys()
    {
        OrderListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies exist before the first setOrders() and are never cleared, so each count below
        // is a running total for the whole test.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        auto ids = [&] {
            QStringList out;
            for (int r = 0; r < model.rowCount(); ++r)
                out << model.data(model.index(r), OrderListModel::IdRole).toString();
            return out;
        };

        const Order a = order("a", "CONFIRMED"), b = order("b", "PAYMENT_SUBMITTED"), c = order("c", "COMPLETED");
        model.setOrders({a, b, c});
        QCOMPARE(ids(), (QStringList{"a", "b", "c"}));
        // The rows arrive one by one, with a signal for each, not as one range of three.
        QCOMPARE(inserted.size(), 3);

        // The same list again changes nothing.
        model.setOrders({a, b, c});
        QCOMPARE(changed.size(), 0);

        // The id stays the same and only the status differs, so the row must be matched by id and
        // updated in place.
        Order confirmed = b;
        confirmed.orderStatus = QStringLiteral("CONFIRMED");
        model.setOrders({a, confirmed, c});
        QCOMPARE(changed.size(), 1);
        // Arguments 0 and 1 of dataChanged are the first and last changed index. Both at row 1
        // means that neither neighbour was reported.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        // Button and label are derived from the status, so they must follow it without being set
        // separately.
        QCOMPARE(model.data(model.index(1), OrderListModel::ActionRole).toString(), QStringLiteral("Complete"));
        QCOMPARE(model.data(model.index(1), OrderListModel::LabelRole).toString(), QStringLiteral("Confirmed"));

        // From a, b, c to c, a takes two steps: b is removed, then a single move swaps the
        // remaining two. No row is inserted, so that total stays at 3.
        model.setOrders({c, a});
        QCOMPARE(ids(), (QStringList{"c", "a"}));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(resets.size(), 0);

        // Bookings without ids of their own cannot be followed: the list is replaced whole.
        model.setOrders({order("", "CONFIRMED"), order("", "CONFIRMED")});
        // Both new rows have the same empty id, so matching by id would be ambiguous. This is the
        // only reset in the test.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.rowCount(), 2);
    }

    // The viewer is offered no action; a booking on its way shows busy on its own row only.
    void actionsAndBusyRows()
    {
        OrderListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setOrders({order("a", "PAYMENT_SUBMITTED"), order("b", "CONFIRMED"), order("c", "REFUNDED")});
        QStringList actions;
        for (int r = 0; r < 3; ++r)
            actions << model.data(model.index(r), OrderListModel::ActionRole).toString();
        // A refunded booking has no next step, so its action is an empty text even for someone who
        // may act.
        QCOMPARE(actions, (QStringList{"Confirm", "Complete", ""}));

        // Made after the list is filled, so it counts only what setBusy() causes.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setBusy(QStringLiteral("b"), true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QVERIFY(model.data(model.index(1), OrderListModel::BusyRole).toBool());
        QVERIFY(!model.data(model.index(0), OrderListModel::BusyRole).toBool());

        // The permission applies to the whole list and takes effect on rows already loaded,
        // without a new setOrders().
        model.setCanAct(false);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(model.data(model.index(r), OrderListModel::ActionRole).toString(), QString());
    }
};

// Rules and item models need no GUI application, so the tests run on a plain QCoreApplication,
// without a display.
QTEST_GUILESS_MAIN(TestBookingRules)
#include "tst_booking_rules.moc"
