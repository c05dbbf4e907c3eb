/*
 * Turns small JSON texts into Order, OrderDetail and PendingPayment records and checks what the
 * readers make of them. A text goes through obj() and then a fromJson(), and the test compares the
 * fields or the values derived from them, such as party(), paid() and outstanding(). Three
 * outcomes are told apart: an absent or null value takes a default, a value of the wrong JSON type
 * throws FormatError, and a good value is kept. Most tests are pairs in which the _data slot fills
 * a table and the slot of the same name runs once per row. No state is shared between tests.
 */
#include "errors.h"
#include "models/bookings.h"

#include <QJsonDocument>
#include <QTest>

// A text that does not parse gives a null document, and its object() is empty. A typing mistake in
// a test's JSON therefore reads like "{}" and shows up as default values, not as a parse error.
static QJsonObject obj(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

class TestBookingRecords : public QObject
{
    Q_OBJECT
private slots:
    void orderReading_data()
    {
        // QFETCH and QTEST find a column by its name and check its type, so a renamed or retyped
        // column must be changed in the test slot as well.
        QTest::addColumn<QByteArray>("json");
        // id|number|customer|tour|status|payment|total|adults|children|infants|date|start
        QTest::addColumn<QString>("expected");
        // The two leading empty fields are the id and the order number, which have no placeholder
        // text. The adult count defaults to 1, unlike children and infants, which default to 0.
        QTest::newRow("empty") << QByteArray("{}") << "||Guest|Tour|PENDING_PAYMENT|PENDING|0|1|0|0|<none>|<none>";
        // An explicit null, for a plain value or for a whole object such as tour or slot, must
        // read exactly like a missing key.
        QTest::newRow("nulls") << QByteArray(R"({"customerName":null,"tour":null,"slot":null,"paxAdult":null})")
                               << "||Guest|Tour|PENDING_PAYMENT|PENDING|0|1|0|0|<none>|<none>";
        QTest::newRow("tour without name") << QByteArray(R"({"tour":{"city":"Sur"}})")
                                           << "||Guest|Tour|PENDING_PAYMENT|PENDING|0|1|0|0|<none>|<none>";
        // Fractions are cut off, not rounded: 2.9 adults become 2 and 1.1 children become 1. The
        // whole number 12 is accepted for the floating-point total and prints as "12".
        QTest::newRow("numbers truncate and widen") << QByteArray(R"({"totalAmount":12,"paxAdult":2.9,"paxChild":1.1})")
                                                    << "||Guest|Tour|PENDING_PAYMENT|PENDING|12|2|1|0|<none>|<none>";
        QTest::newRow("full")
            << QByteArray(R"({"id":"o1","orderNumber":"DR-1","customerName":"Sara","tour":{"name":"Wadi Shab"},"orderStatus":"CONFIRMED","paymentStatus":"PAID","totalAmount":52.5,"paxAdult":2,"paxChild":1,"paxInfant":1,"slot":{"date":"2026-12-20","startTime":"07:30"}})")
            << "o1|DR-1|Sara|Wadi Shab|CONFIRMED|PAID|52.5|2|1|1|2026-12-20|07:30";
    }
    void orderReading()
    {
        QFETCH(QByteArray, json);
        const Order o = Order::fromJson(obj(json));
        const QString got = QStringList{o.id, o.orderNumber, o.customerName, o.tourName, o.orderStatus, o.paymentStatus,
                                        QString::number(o.totalAmount), QString::number(o.paxAdult),
                                        QString::number(o.paxChild), QString::number(o.paxInfant),
                                        o.date ? o.date->date().toString(Qt::ISODate) : "<none>", o.startTime.value_or("<none>")}
                                .join('|');
        QTEST(got, "expected");
    }

    void typeFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("detail"); // read as OrderDetail instead of Order
        // A number written as text is refused, not converted. The rows from here on hold one value
        // of the wrong type each, so a row points at a single field.
        QTest::newRow("order: total as text") << QByteArray(R"({"totalAmount":"12"})") << false;
        QTest::newRow("order: tour a text") << QByteArray(R"({"tour":"Wadi Shab"})") << false;
        // An empty list is still the wrong type for an object and does not count as a missing
        // slot.
        QTest::newRow("order: slot a list") << QByteArray(R"({"slot":[]})") << false;
        QTest::newRow("order: startTime a number") << QByteArray(R"({"slot":{"startTime":730}})") << false;
        QTest::newRow("detail: payments an object") << QByteArray(R"({"payments":{}})") << true;
        QTest::newRow("detail: customer a text") << QByteArray(R"({"customer":"Sara"})") << true;
        QTest::newRow("detail: customerEmail a number") << QByteArray(R"({"customerEmail":5})") << true;
        // The bad value sits one level down and there is no customerEmail at the top, so the
        // reader has to reach the nested email to fail.
        QTest::newRow("detail: nested email a bool") << QByteArray(R"({"customer":{"email":true}})") << true;
        // An error inside a list element makes the whole read throw; the payment is not dropped
        // from the list.
        QTest::newRow("detail: payment amount a text") << QByteArray(R"({"payments":[{"amount":"5"}]})") << true;
        QTest::newRow("detail: event staff a text") << QByteArray(R"({"auditLogs":[{"staff":"Noor"}]})") << true;
        QTest::newRow("detail: couponCode a number") << QByteArray(R"({"couponCode":10})") << true;
    }
    void typeFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, detail);
        // The macro fails the row if nothing is thrown and also if an exception of another type
        // comes out.
        if (detail)
            QVERIFY_THROWS_EXCEPTION(FormatError, OrderDetail::fromJson(obj(json)));
        else
            QVERIFY_THROWS_EXCEPTION(FormatError, Order::fromJson(obj(json)));
    }

    void party_data()
    {
        QTest::addColumn<int>("adults");
        QTest::addColumn<int>("children");
        QTest::addColumn<int>("infants");
        QTest::addColumn<QString>("expected");
        // Groups with a count of zero are left out, so the children do not appear between "2
        // adults" and "1 infant".
        QTest::newRow("2 adults 1 infant") << 2 << 0 << 1 << "2 adults, 1 infant";
        QTest::newRow("1 1 2") << 1 << 1 << 2 << "1 adult, 1 child, 2 infants";
        QTest::newRow("three children") << 2 << 3 << 0 << "2 adults, 3 children";
        // Adults are the exception to leaving out zeros: they are named even at 0, so the text is
        // never empty.
        QTest::newRow("zero adults") << 0 << 0 << 0 << "0 adults";
        QTest::newRow("one adult") << 1 << 0 << 0 << "1 adult";
        QTest::newRow("negative counts are left out") << 1 << -1 << -2 << "1 adult";
    }
    void party()
    {
        QFETCH(int, adults);
        QFETCH(int, children);
        QFETCH(int, infants);
        Order o;
        o.paxAdult = adults;
        o.paxChild = children;
        o.paxInfant = infants;
        QTEST(o.party(), "expected");
        // The same counts must give the same text from both record types, so a change to one
        // party() has to hold for the other.
        OrderDetail d;
        d.paxAdult = adults;
        d.paxChild = children;
        d.paxInfant = infants;
        QTEST(d.party(), "expected");
    }

    void partyOfARead()
    {
        // The default of one adult stands in for a missing key and not for a zero: "{}" gives 1,
        // while an explicit 0 stays 0.
        QCOMPARE(Order::fromJson(obj("{}")).party(), QStringLiteral("1 adult"));
        QCOMPARE(Order::fromJson(obj(R"({"paxAdult":0})")).party(), QStringLiteral("0 adults"));
    }

    void money_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("outstanding");
        // The status is matched without regard to case, so "paid" counts: 60 + 30 = 90 paid. The
        // rejected 50 is ignored, which leaves 100 - 90 = 10 outstanding.
        QTest::newRow("verified, paid, rejected")
            << QByteArray(R"({"totalAmount":100,"payments":[{"amount":60,"status":"VERIFIED"},{"amount":30,"status":"paid"},{"amount":50,"status":"REJECTED"}]})")
            << 90.0 << 10.0;
        // "Approved" counts as paid too, giving 70 + 50 = 120. The difference 100 - 120 = -20 is
        // held at 0, while paid() still reports the full 120.
        QTest::newRow("overpaid never below zero")
            << QByteArray(R"({"totalAmount":100,"payments":[{"amount":70,"status":"PAID"},{"amount":50,"status":"Approved"}]})")
            << 120.0 << 0.0;
        QTest::newRow("no payments") << QByteArray(R"({"totalAmount":45.5})") << 0.0 << 45.5;
        // The second payment has no status and takes the default PENDING, so neither 20 is
        // counted.
        QTest::newRow("submitted and pending do not count")
            << QByteArray(R"({"totalAmount":20,"payments":[{"amount":20,"status":"SUBMITTED"},{"amount":20}]})") << 0.0 << 20.0;
        // List elements that are not objects are passed over without a FormatError, unlike an
        // object with a badly typed field. The one real payment gives 5 paid and 20 - 5 = 15
        // outstanding.
        QTest::newRow("non-object lines skipped")
            << QByteArray(R"({"totalAmount":20,"payments":[5,{"amount":5,"status":"PAID"},"x"]})") << 5.0 << 15.0;
    }
    void money()
    {
        QFETCH(QByteArray, json);
        const OrderDetail d = OrderDetail::fromJson(obj(json));
        QTEST(d.paid(), "paid");
        QTEST(d.outstanding(), "outstanding");
    }

    void detailCustomer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::newRow("neither") << QByteArray("{}") << "Guest" << "" << "<none>";
        QTest::newRow("nested only") << QByteArray(R"({"customer":{"name":"Sara","phone":"+968","email":"s@x"}})") << "Sara"
                                     << "+968" << "s@x";
        QTest::newRow("top wins over nested")
            << QByteArray(R"({"customerName":"Top","customerPhone":"+1","customerEmail":"t@x","customer":{"name":"Nested","phone":"+2","email":"n@x"}})")
            << "Top" << "+1" << "t@x";
        // The fallback is decided field by field: name and email come from the nested customer,
        // and the phone, absent in both places, stays empty.
        QTest::newRow("null top counts as absent")
            << QByteArray(R"({"customerName":null,"customerEmail":null,"customer":{"name":"Nested","email":"n@x"}})") << "Nested"
            << "" << "n@x";
        QTest::newRow("nested null name") << QByteArray(R"({"customer":{"name":null}})") << "Guest" << "" << "<none>";
    }
    void detailCustomer()
    {
        QFETCH(QByteArray, json);
        const OrderDetail d = OrderDetail::fromJson(obj(json));
        QTEST(d.customerName, "name");
        QTEST(d.customerPhone, "phone");
        QTEST(d.customerEmail.value_or("<none>"), "email");
    }

    void detailDefaults()
    {
        // A creation time that cannot be parsed is replaced by the current time. Its exact value
        // is unknown, so it is bracketed by clock readings taken just before and just after the
        // read.
        const QDateTime before = QDateTime::currentDateTime();
        const OrderDetail d = OrderDetail::fromJson(obj(R"({"createdAt":"not a date"})"));
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(d.orderNumber, QString());
        QCOMPARE(d.orderStatus, QStringLiteral("PENDING_PAYMENT"));
        QCOMPARE(d.paymentStatus, QStringLiteral("PENDING"));
        QCOMPARE(d.paymentMethod, QStringLiteral("UNKNOWN"));
        QCOMPARE(d.channel, QStringLiteral("WEB"));
        QCOMPARE(d.tourName, QStringLiteral("Tour"));
        // These fields have no default value and must stay unset, so that a caller can tell "not
        // given" from an empty text.
        QVERIFY(!d.city && !d.date && !d.startTime && !d.endTime && !d.couponCode && !d.pickupLocation);
        QVERIFY(!d.specialRequests && !d.confirmedAt && !d.completedAt && !d.cancelledAt && !d.cancelReason);
        QCOMPARE(d.paxAdult, 1);
        QCOMPARE(d.totalAmount, 0.0);
        QVERIFY(d.createdAt >= before && d.createdAt <= after);
        QCOMPARE(d.createdAt.timeSpec(), Qt::LocalTime);
    }

    void detailFull()
    {
        const OrderDetail d = OrderDetail::fromJson(obj(
            R"({"orderNumber":"DR-9","orderStatus":"CONFIRMED","paymentStatus":"PAID","paymentMethod":"CARD","channel":"WHATSAPP",
                "tour":{"name":"Dhow","city":"Khasab"},"slot":{"date":"2026-12-20","startTime":"09:00","endTime":"16:00"},
                "paxAdult":2,"paxChild":1,"paxInfant":0,"subtotal":150,"discount":10.5,"taxAmount":6.975,"totalAmount":146.475,
                "couponCode":"C","pickupLocation":"Lobby","specialRequests":"Veg","createdAt":"2026-12-01T10:00:00Z",
                "confirmedAt":"2026-12-01T11:00:00Z","completedAt":null,"cancelledAt":"2026-12-02T10:00:00Z","cancelReason":"Storm",
                "payments":[{"method":"CARD","amount":146.475,"status":"PAID","createdAt":"2026-12-01T10:30:00Z","gatewayReference":"G1","bankReference":"B1"},
                            {"bankReference":"B2","bankName":"Bank Muscat","screenshotUrl":"/media/r.png","rejectionReason":"Blurred"}],
                "vouchers":[{"voucherCode":"V1","checkedInAt":"2026-12-20T05:00:00Z"},{}],
                "auditLogs":[{"action":"CONFIRMED","createdAt":"2026-12-01T11:00:00Z","staff":{"name":"Noor"}},{"staff":null}]})"));
        // value_or("") turns a missing optional into an ordinary failed comparison; dereferencing
        // an empty one would be undefined behaviour.
        QCOMPARE(d.city.value_or(""), QStringLiteral("Khasab"));
        QCOMPARE(d.endTime.value_or(""), QStringLiteral("16:00"));
        QCOMPARE(d.date->date(), QDate(2026, 12, 20));
        QCOMPARE(d.party(), QStringLiteral("2 adults, 1 child"));
        QCOMPARE(d.discount, 10.5);
        QCOMPARE(d.taxAmount, 6.975);
        // Converting to UTC compares the instant, whatever time spec the record keeps.
        QCOMPARE(d.createdAt.toUTC(), QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
        QVERIFY(d.confirmedAt && !d.completedAt && d.cancelledAt);
        QCOMPARE(d.cancelReason.value_or(""), QStringLiteral("Storm"));
        QCOMPARE(d.payments.size(), 2);
        // The first payment carries both references and the gateway's G1 wins over B1. The second
        // has just a bank reference, so B2 is used.
        QCOMPARE(d.payments.at(0).reference.value_or(""), QStringLiteral("G1"));
        QCOMPARE(d.payments.at(1).reference.value_or(""), QStringLiteral("B2"));
        QCOMPARE(d.payments.at(1).method, QStringLiteral("UNKNOWN"));
        QCOMPARE(d.payments.at(1).status, QStringLiteral("PENDING"));
        QCOMPARE(d.payments.at(1).bankName.value_or(""), QStringLiteral("Bank Muscat"));
        QCOMPARE(d.payments.at(1).screenshotUrl.value_or(""), QStringLiteral("/media/r.png"));
        QCOMPARE(d.payments.at(1).rejectionReason.value_or(""), QStringLiteral("Blurred"));
        // The empty object in the list still yields a voucher, so both entries are kept.
        QCOMPARE(d.vouchers.size(), 2);
        QCOMPARE(d.vouchers.at(0).voucherCode, QStringLiteral("V1"));
        QCOMPARE(d.vouchers.at(0).status, QStringLiteral("VALID"));
        QVERIFY(d.vouchers.at(0).checkedInAt.has_value());
        QVERIFY(!d.vouchers.at(1).checkedInAt);
        QCOMPARE(d.events.size(), 2);
        QCOMPARE(d.events.at(0).staffName.value_or(""), QStringLiteral("Noor"));
        // The second event has no action and a null staff. It gets the action CHANGED and no staff
        // name, where a text for staff would throw.
        QCOMPARE(d.events.at(1).action, QStringLiteral("CHANGED"));
        QVERIFY(!d.events.at(1).staffName);
    }

    void pendingPayment_data()
    {
        QTest::addColumn<QByteArray>("json");
        // id|number|customer|amount|method|proof
        QTest::addColumn<QString>("expected");
        // The method defaults to BANK_TRANSFER here, unlike a payment inside an OrderDetail, which
        // defaults to UNKNOWN.
        QTest::newRow("empty") << QByteArray("{}") << "||Guest|0|BANK_TRANSFER|<none>";
        // The path is kept as written; no leading slash is added.
        QTest::newRow("screenshot when no proof") << QByteArray(R"({"screenshotUrl":"media/r.png"})")
                                                  << "||Guest|0|BANK_TRANSFER|media/r.png";
        QTest::newRow("proof wins") << QByteArray(R"({"proofUrl":"/p.png","screenshotUrl":"/s.png"})")
                                    << "||Guest|0|BANK_TRANSFER|/p.png";
        QTest::newRow("null proof falls back") << QByteArray(R"({"proofUrl":null,"screenshotUrl":"/s.png"})")
                                               << "||Guest|0|BANK_TRANSFER|/s.png";
        QTest::newRow("full") << QByteArray(R"({"id":"p1","amount":52.5,"method":"CARD","order":{"orderNumber":"DR-1","customerName":"Sara"}})")
                              << "p1|DR-1|Sara|52.5|CARD|<none>";
    }
    void pendingPayment()
    {
        QFETCH(QByteArray, json);
        const PendingPayment p = PendingPayment::fromJson(obj(json));
        const QString got = QStringList{p.id, p.orderNumber, p.customerName, QString::number(p.amount), p.method,
                                        p.proofUrl.value_or("<none>")}
                                .join('|');
        QTEST(got, "expected");
    }

    void pendingPaymentTypeFailure()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError, PendingPayment::fromJson(obj(R"({"order":"DR-1"})")));
        // The fallback to screenshotUrl covers an absent or null proofUrl. A proofUrl of the wrong
        // type throws instead.
        QVERIFY_THROWS_EXCEPTION(FormatError, PendingPayment::fromJson(obj(R"({"proofUrl":1})")));
    }
};

// This main creates a QCoreApplication, so the tests need no display. The class with Q_OBJECT
// lives in a .cpp file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TestBookingRecords)
#include "tst_booking_records.moc"
