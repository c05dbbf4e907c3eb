/*
 * Keeps each booking as one JSON document in the orders table, fills an empty table with sample
 * bookings and serves the booking and payment routes from it. A write handler loads a document
 * within the caller's workspace, edits it in memory and saves it whole through storeOrder(), which
 * gives it the next revision number; the booking list uses that number to return only later
 * changes. Payments are arrays inside the bookings, so the payment routes scan bookings to find
 * them. Seeding reads the customers table, so customers must be in place before the routes are
 * registered.
 */
#include "service.h"
#include "service_checks.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QtEndian>
#include <cmath>

using namespace serviceChecks;

namespace {

// Price and timetable for the seeded bookings, which refer to a tour by its position in tours[].
// The pointers are to string literals, so nothing has to be freed.
struct Tour
{
    const char *name, *city;
    // Prices are per person. Infants have no price and add nothing to a booking's subtotal.
    double adult, child;
    // Local times as HH:mm. The end may be earlier in the day than the start, as in the first tour
    // (15:00 to 10:00), because a slot carries just one date.
    const char *start, *end;
};

// Seed rows hold indexes into this array. Add new tours at the end: a row inserted earlier would
// silently move existing bookings to another tour and change their prices.
const Tour tours[] = {
    {"Wahiba Sands Overnight Camp", "Bidiyah", 85, 45, "15:00", "10:00"},
    {"Wadi Shab Hike & Swim", "Tiwi", 35, 20, "07:30", "14:00"},
    {"Muscat Dolphin Watching Cruise", "Muscat", 25, 15, "08:00", "10:30"},
    {"Jebel Akhdar Rose Trail", "Al Jabal Al Akhdar", 55, 30, "06:30", "15:00"},
    {"Nizwa Fort & Friday Goat Market", "Nizwa", 40, 20, "07:00", "13:00"},
    {"Daymaniyat Islands Snorkel Trip", "Barka", 45, 30, "08:30", "15:30"},
    {"Musandam Dhow Cruise", "Khasab", 60, 30, "09:00", "16:00"},
    {"Bimmah Sinkhole & Sur Coast", "Sur", 38, 20, "08:00", "17:00"},
};

// How a seeded booking was paid.
enum class Paid { Nothing, LinkSent, ProofSubmitted, DepositProof, Card, BankVerified, RejectedThenProof, Refunded };

// One compact row that buildOrder() expands into a full booking document. Dates are offsets from
// the moment of seeding, so the samples stay near the present. The status and the way of payment
// are separate columns that nothing compares, so a new row must choose a pair that makes sense
// together.
struct SeedOrder
{
    // The number needs a dash, because payment ids are made from the part after it. The customer
    // must be an id in the customers table.
    const char *id, *workspace, *number, *customer;
    // The tour is an index from 0 to 7 and is used without a range check. A negative dayOffset
    // puts the tour in the past.
    int tour, dayOffset, adults, children, infants;
    const char *status;
    Paid paid;
    const char *channel;
    // An amount taken off the subtotal before tax, not a percentage.
    double discount;
    // A null pointer here becomes a JSON null in the booking, so the key is still present.
    const char *coupon, *pickup, *requests;
    int createdDaysAgo;
    bool nestedCustomerOnly; // older bookings carry the customer only as a nested object
};

// Values are matched to the fields by position. A row's place counts too: its number, starting at
// 1, becomes its list position and first revision, and also feeds the receipt ids, bank references
// and creation times.
const SeedOrder seedOrders[] = {
    {"ord_1042", "desert-rose", "DR-1042", "cus_001", 0, 3, 2, 2, 0, "CONFIRMED", Paid::Card, "WHATSAPP", 17, "FAMILY10", "Al Mouj Marina, gate 2", "One vegetarian dinner, please", 9, false},
    {"ord_1043", "desert-rose", "DR-1043", "cus_003", 2, 1, 2, 0, 0, "PAYMENT_SUBMITTED", Paid::ProofSubmitted, "WHATSAPP", 0, nullptr, "Sultan Qaboos Port, cruise terminal", "Our ship leaves at 18:00", 1, false},
    {"ord_1044", "desert-rose", "DR-1044", "cus_013", 5, 5, 1, 0, 0, "PENDING_PAYMENT", Paid::LinkSent, "WHATSAPP", 0, nullptr, nullptr, "Certified diver, bringing my own mask", 0, false},
    {"ord_1045", "desert-rose", "DR-1045", "cus_005", 6, 12, 2, 0, 0, "PAYMENT_SUBMITTED", Paid::DepositProof, "WEB", 12, "HONEYMOON", "Khasab Hotel lobby", "It is our honeymoon — any upgrade welcome", 4, false},
    {"ord_1046", "desert-rose", "DR-1046", "cus_002", 1, 2, 2, 1, 1, "PAYMENT_SUBMITTED", Paid::RejectedThenProof, "WHATSAPP", 0, nullptr, "Qurum, near the Amouage shop", nullptr, 3, false},
    {"ord_1047", "desert-rose", "DR-1047", "cus_009", 7, 6, 2, 3, 0, "PAYMENT_SUBMITTED", Paid::ProofSubmitted, "WEB", 0, nullptr, "Shangri-La Barr Al Jissah", "Two car seats for the children", 2, false},
    {"ord_1048", "desert-rose", "DR-1048", "cus_010", 3, 8, 6, 0, 0, "CONFIRMED", Paid::BankVerified, "PHONE", 33, "CORP15", "Maskari Trading, Ruwi office", "Invoice to the company, VAT number on file", 14, false},
    {"ord_1049", "desert-rose", "DR-1049", "cus_022", 2, 4, 1, 0, 0, "PENDING_PAYMENT", Paid::Nothing, "WHATSAPP", 0, nullptr, nullptr, nullptr, 0, false},
    {"ord_1050", "desert-rose", "DR-1050", "cus_007", 0, 10, 2, 0, 0, "CONFIRMED", Paid::Card, "WEB", 0, nullptr, "The Chedi Muscat", "Filming for social media — sunset slot if possible", 6, false},
    {"ord_1051", "desert-rose", "DR-1051", "cus_014", 4, 9, 8, 2, 0, "PENDING_PAYMENT", Paid::LinkSent, "WHATSAPP", 24, "GROUP8", "Crowne Plaza OCEC", "Group of ten, need a minibus", 1, false},
    {"ord_1052", "desert-rose", "DR-1052", "cus_008", 5, -3, 2, 0, 0, "COMPLETED", Paid::Card, "WHATSAPP", 0, nullptr, "Al Bustan Palace", nullptr, 20, false},
    {"ord_1053", "desert-rose", "DR-1053", "cus_004", 6, -10, 4, 2, 1, "COMPLETED", Paid::BankVerified, "PHONE", 0, nullptr, "Khasab airport", nullptr, 40, true},
    {"ord_1054", "desert-rose", "DR-1054", "cus_001", 1, -25, 2, 1, 0, "COMPLETED", Paid::Card, "WHATSAPP", 0, nullptr, "Al Mouj Marina, gate 2", nullptr, 60, true},
    {"ord_1055", "desert-rose", "DR-1055", "cus_017", 2, -6, 2, 0, 0, "CANCELLED", Paid::Nothing, "WHATSAPP", 0, nullptr, nullptr, nullptr, 15, false},
    {"ord_1056", "desert-rose", "DR-1056", "cus_009", 3, 15, 2, 2, 0, "CANCELLATION_REQUESTED", Paid::Card, "WEB", 0, nullptr, "Shangri-La Barr Al Jissah", nullptr, 10, false},
    {"ord_1057", "desert-rose", "DR-1057", "cus_008", 0, -15, 2, 0, 0, "REFUNDED", Paid::Refunded, "WHATSAPP", 0, nullptr, "Al Bustan Palace", nullptr, 35, false},
    {"ord_1058", "desert-rose", "DR-1058", "cus_003", 1, -2, 1, 0, 0, "NO_SHOW", Paid::Card, "WEB", 0, nullptr, "Sultan Qaboos Port, cruise terminal", nullptr, 8, false},
    {"ord_1059", "desert-rose", "DR-1059", "cus_006", 7, 7, 3, 0, 0, "PENDING_PAYMENT", Paid::Nothing, "WHATSAPP", 0, nullptr, nullptr, nullptr, 0, false},
    {"ord_1060", "desert-rose", "DR-1060", "cus_010", 6, 30, 12, 0, 0, "CONFIRMED", Paid::BankVerified, "PHONE", 72, "CORP15", "Khasab Hotel lobby", "Company retreat — lunch for twelve on board", 21, false},
    {"ord_1061", "desert-rose", "DR-1061", "cus_005", 2, -40, 2, 0, 0, "COMPLETED", Paid::Card, "WEB", 0, nullptr, nullptr, nullptr, 70, true},
    {"ord_1062", "desert-rose", "DR-1062", "cus_002", 4, -1, 2, 2, 1, "CANCELLED", Paid::Refunded, "WHATSAPP", 0, nullptr, nullptr, nullptr, 12, false},
    {"ord_2001", "wadi-trails", "WT-2001", "cus_031", 1, 4, 2, 0, 0, "CONFIRMED", Paid::Card, "WEB", 0, nullptr, "Tiwi village car park", nullptr, 5, false},
    {"ord_2002", "wadi-trails", "WT-2002", "cus_033", 3, 9, 1, 0, 0, "PAYMENT_SUBMITTED", Paid::ProofSubmitted, "WHATSAPP", 0, nullptr, nullptr, "Beginner hiker", 1, false},
    {"ord_2003", "wadi-trails", "WT-2003", "cus_032", 7, 2, 2, 3, 0, "PENDING_PAYMENT", Paid::LinkSent, "WHATSAPP", 0, nullptr, nullptr, nullptr, 0, false},
};

// Rounds to three decimals, so 12.3456 becomes 12.346. This keeps the noise of binary fractions
// out of stored amounts.
double money3(double v) { return std::round(v * 1000.0) / 1000.0; }

// A small receipt picture in PNG (white slip, a bank-coloured header band, lines of "text" and
// a green paid stamp), so payment proofs have real images to show.
QByteArray receiptPng(int seedNumber)
{
    // The pixels are first laid out as PNG scanlines: one filter byte and 240 × 3 colour bytes
    // make 721 bytes a row, and 360 rows make 259560 bytes.
    const int w = 240, h = 360;
    QByteArray raw;
    raw.reserve((w * 3 + 1) * h);
    // The header colour depends only on the seed number, so the same receipt always looks the
    // same. Seed 22 gives 54, 146, 158. The largest possible values are 79, 149 and 219, which fit
    // in a byte.
    const uint8_t band[3] = {uint8_t(20 + (seedNumber * 37) % 60), uint8_t(60 + (seedNumber * 53) % 90), uint8_t(120 + (seedNumber * 29) % 100)};
    for (int y = 0; y < h; ++y) {
        // Each PNG scanline starts with its filter type; 0 means the bytes are stored unfiltered.
        // Without it a decoder would take the first colour byte as the filter.
        raw.append(char(0));
        for (int x = 0; x < w; ++x) {
            uint8_t r = 250, g = 250, b = 247;
            const bool border = x < 6 || x >= w - 6 || y < 6 || y >= h - 6;
            const bool header = y >= 6 && y < 62;
            // Text rows are 22 pixels apart from y = 80, giving rows 0 to 9 up to y = 299. Above y
            // = 80 these values mean nothing, which is why both tests that use them also check y.
            const int row = (y - 80) / 22, inRow = (y - 80) % 22;
            // Each bar is 6 pixels high and 120 to 199 wide, varying by row and seed to look like
            // uneven text. With seed 22, row 0 is 120 + 374 % 80 = 174 pixels wide and row 1 is
            // 120 + 415 % 80 = 135.
            const bool textLine = y >= 80 && y < 300 && inRow >= 8 && inRow < 14 && x >= 20
                                  && x < 20 + 120 + ((row * 41 + seedNumber * 17) % 80);
            const bool amountLine = y >= 80 && y < 300 && inRow >= 8 && inRow < 14 && x >= 190 && x < 222;
            const int dx = x - 170, dy = y - 318;
            // A ring around (170, 318), between the radii 24 and 30. Comparing squares avoids a
            // square root for each pixel.
            const bool stamp = dx * dx + dy * dy < 30 * 30 && dx * dx + dy * dy > 24 * 24;
            // The first match wins, so the border covers the header and the stamp covers text. A
            // pixel that matches nothing keeps the paper colour.
            if (border) { r = 210; g = 214; b = 220; }
            else if (header) { r = band[0]; g = band[1]; b = band[2]; }
            else if (stamp) { r = 4; g = 120; b = 87; }
            else if (textLine || amountLine) { r = 90; g = 96; b = 110; }
            raw.append(char(r)).append(char(g)).append(char(b));
        }
    }
    // CRC-32 as PNG requires it, using the reflected polynomial. The 256-entry table is built on
    // the first call and kept, so later chunks and receipts reuse it.
    auto crc = [](const QByteArray &data) {
        static quint32 table[256];
        static bool ready = false;
        if (!ready) {
            for (quint32 n = 0; n < 256; ++n) {
                quint32 c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                table[n] = c;
            }
            ready = true;
        }
        // Starting from all ones and inverting the result at the end are both part of the PNG
        // checksum; a decoder that checks it would reject the chunk without them.
        quint32 c = 0xFFFFFFFFu;
        for (char byte : data)
            c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    };
    // Lays out a chunk as length, type, data and checksum. The length counts the data alone, while
    // the checksum covers type and data, so even the empty IEND chunk has a checksum to compute.
    auto chunk = [&crc](const char *type, const QByteArray &data) {
        QByteArray out(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        const QByteArray typed = QByteArray(type) + data;
        QByteArray sum(4, Qt::Uninitialized);
        qToBigEndian<quint32>(crc(typed), sum.data());
        return out + typed + sum;
    };
    // The header is 13 bytes: width and height as big-endian 32-bit numbers, then five single
    // bytes. The last three stay zero, for deflate compression, the standard filter method and no
    // interlacing.
    QByteArray ihdr(13, 0);
    qToBigEndian<quint32>(w, ihdr.data());
    qToBigEndian<quint32>(h, ihdr.data() + 4);
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB
    // What remains after the cut is a plain zlib stream, the form that IDAT must contain.
    const QByteArray zlib = qCompress(raw, 9).mid(4); // qCompress prefixes the length
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zlib) + chunk("IEND", QByteArray());
}

// Stores a receipt picture and answers its address relative to the service.
QString storeReceipt(TolvanService &s, const QString &name, int seedNumber, bool leadingSlash)
{
    // The seed number is the whole identity of a receipt, so two receipts with the same number
    // would replace each other. buildOrder() therefore passes index * 10 plus 1, 2 or 3.
    const QString id = QStringLiteral("rcpt%1").arg(seedNumber);
    QSqlQuery q(s.db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO media(id, name, mime, bytes) VALUES(?, ?, 'image/png', ?)"));
    q.addBindValue(id);
    q.addBindValue(name);
    q.addBindValue(receiptPng(seedNumber));
    q.exec();
    return (leadingSlash ? QStringLiteral("/media/") : QStringLiteral("media/")) + id + QLatin1Char('/') + name;
}

// Builds a history entry for seeding, with a time given by the caller. Without a staff name the
// "staff" key is left out altogether, so readers must cope with its absence. Live changes go
// through addEvent(), which uses the current time.
QJsonObject event(const QString &action, const QDateTime &at, const char *staffName = nullptr)
{
    QJsonObject e{{QStringLiteral("action"), action}, {QStringLiteral("createdAt"), at.toString(Qt::ISODateWithMs)}};
    if (staffName)
        e.insert(QStringLiteral("staff"), QJsonObject{{QStringLiteral("name"), QString::fromUtf8(staffName)}});
    return e;
}

// Expands a seed row in stages: customer and money first, then payments according to o.paid, then
// dates and vouchers according to the status. It also writes, since storeReceipt() adds media
// rows. Event times are offsets from the creation time, the departure or now, and entries must be
// appended in time order because the log is not sorted afterwards.
QJsonObject buildOrder(TolvanService &s, const SeedOrder &o, int index)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Tour &tour = tours[o.tour];
    QSqlQuery c(s.db);
    c.prepare(QStringLiteral("SELECT name, phone, email FROM customers WHERE id = ?"));
    c.addBindValue(QString::fromLatin1(o.customer));
    c.exec();
    c.next();
    // A customer without a name or e-mail address gets JSON null for it, whereas a missing phone
    // number becomes an empty string.
    const QJsonValue name = c.value(0).isNull() ? QJsonValue() : QJsonValue(c.value(0).toString());
    const QString phone = c.value(1).toString();
    const QJsonValue email = c.value(2).isNull() ? QJsonValue() : QJsonValue(c.value(2).toString());

    // For DR-1042, two adults at 85 and two children at 45 give 260. Less the discount of 17 that
    // is 243, 5% tax adds 12.15, and the total is 255.15. The tax is worked out after the
    // discount.
    const double subtotal = money3(o.adults * tour.adult + o.children * tour.child);
    const double tax = money3((subtotal - o.discount) * 0.05);
    const double total = money3(subtotal - o.discount + tax);
    // Shifts each booking back by a different amount so that those made on the same day do not
    // share a time. Index 1 goes back 3600 + 97 seconds, index 2 goes back 7200 + 194.
    const QDateTime created = now.addDays(-o.createdDaysAgo).addSecs(-3600 * (index % 7) - 97 * index);
    const QString status = QString::fromLatin1(o.status);

    QJsonObject order;
    order.insert(QStringLiteral("id"), QString::fromLatin1(o.id));
    order.insert(QStringLiteral("orderNumber"), QString::fromLatin1(o.number));
    order.insert(QStringLiteral("customerId"), QString::fromLatin1(o.customer));
    // Rows marked this way leave out the three flat fields and keep only the nested object, so
    // readers have to handle both shapes; summary() does this for the name.
    if (!o.nestedCustomerOnly) {
        order.insert(QStringLiteral("customerName"), name);
        order.insert(QStringLiteral("customerPhone"), phone);
        order.insert(QStringLiteral("customerEmail"), email);
    }
    order.insert(QStringLiteral("customer"), QJsonObject{{QStringLiteral("id"), QString::fromLatin1(o.customer)},
                                                         {QStringLiteral("name"), name},
                                                         {QStringLiteral("phone"), phone},
                                                         {QStringLiteral("email"), email}});
    order.insert(QStringLiteral("tour"), QJsonObject{{QStringLiteral("name"), QString::fromUtf8(tour.name)},
                                                     {QStringLiteral("city"), QString::fromUtf8(tour.city)}});
    // The date counts from today's date in UTC, while the start and end times are copied as local
    // text.
    order.insert(QStringLiteral("slot"), QJsonObject{{QStringLiteral("date"), now.date().addDays(o.dayOffset).toString(Qt::ISODate)},
                                                     {QStringLiteral("startTime"), QString::fromLatin1(tour.start)},
                                                     {QStringLiteral("endTime"), QString::fromLatin1(tour.end)}});
    order.insert(QStringLiteral("orderStatus"), status);
    // This describes the booking as a whole. The payment entries made below carry their own
    // method, which can differ: a booking paid by card has "CARD" in its payment.
    order.insert(QStringLiteral("paymentMethod"), o.paid == Paid::Card || o.paid == Paid::LinkSent || o.paid == Paid::Refunded
                                                      ? QStringLiteral("AMWALPAY") : o.paid == Paid::Nothing ? QStringLiteral("UNKNOWN")
                                                                                                             : QStringLiteral("BANK_TRANSFER"));
    order.insert(QStringLiteral("channel"), QString::fromLatin1(o.channel));
    order.insert(QStringLiteral("paxAdult"), o.adults);
    order.insert(QStringLiteral("paxChild"), o.children);
    order.insert(QStringLiteral("paxInfant"), o.infants);
    order.insert(QStringLiteral("subtotal"), subtotal);
    order.insert(QStringLiteral("discount"), o.discount);
    order.insert(QStringLiteral("taxAmount"), tax);
    order.insert(QStringLiteral("totalAmount"), total);
    order.insert(QStringLiteral("couponCode"), o.coupon ? QJsonValue(QString::fromLatin1(o.coupon)) : QJsonValue());
    order.insert(QStringLiteral("pickupLocation"), o.pickup ? QJsonValue(QString::fromUtf8(o.pickup)) : QJsonValue());
    order.insert(QStringLiteral("specialRequests"), o.requests ? QJsonValue(QString::fromUtf8(o.requests)) : QJsonValue());
    order.insert(QStringLiteral("createdAt"), created.toString(Qt::ISODateWithMs));

    QJsonArray payments, vouchers, log;
    log.append(event(QStringLiteral("CREATED"), created));
    // Every seeded payment starts from this shape; the cases below add what belongs to their
    // method, such as a bank name or gateway reference. Rounding here also covers the halved
    // amount of a deposit.
    auto payment = [&](const QString &id, const char *method, double amount, const char *pstatus, const QDateTime &at) {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("method"), QString::fromLatin1(method)},
                           {QStringLiteral("amount"), money3(amount)}, {QStringLiteral("status"), QString::fromLatin1(pstatus)},
                           {QStringLiteral("createdAt"), at.toString(Qt::ISODateWithMs)}};
    };
    // Takes the part after the dash, and a letter added below separates the payments of one
    // booking: DR-1046 gets pay_1046r for the rejected transfer and pay_1046s for the new one.
    const QString pid = QStringLiteral("pay_%1").arg(QString::fromLatin1(o.number).section(QLatin1Char('-'), 1));
    const QString number = QString::fromLatin1(o.number);
    // This value stands for bookings with no payment or only a link sent; the other cases replace
    // it.
    QString paymentStatus = QStringLiteral("PENDING");
    switch (o.paid) {
    case Paid::Nothing:
        break;
    case Paid::LinkSent: {
        QJsonObject p = payment(pid + QStringLiteral("a"), "AMWALPAY", total, "PENDING", created.addSecs(600));
        p.insert(QStringLiteral("gatewayReference"), QStringLiteral("AMW-%1-LINK").arg(number));
        payments.append(p);
        log.append(event(QStringLiteral("PAYMENT_LINK_SENT"), created.addSecs(600), "Noor Al-Rawahi"));
        break;
    }
    case Paid::ProofSubmitted:
    case Paid::DepositProof:
    case Paid::RejectedThenProof: {
        // The three proof cases share this block. They differ in that a deposit halves the amount
        // and a rejection adds an earlier failed payment first.
        const bool deposit = o.paid == Paid::DepositProof;
        if (o.paid == Paid::RejectedThenProof) {
            QJsonObject rejected = payment(pid + QStringLiteral("r"), "BANK_TRANSFER", total, "REJECTED", created.addSecs(1800));
            rejected.insert(QStringLiteral("bankName"), QStringLiteral("Bank Dhofar"));
            // The final digit tells the receipts of one booking apart. DR-1046 has index 5, so its
            // first receipt is rcpt51 and the later one rcpt52.
            rejected.insert(QStringLiteral("screenshotUrl"), storeReceipt(s, QStringLiteral("receipt-%1-first.png").arg(number), index * 10 + 1, true));
            rejected.insert(QStringLiteral("rejectionReason"), QStringLiteral("The amount on the receipt does not match the booking"));
            payments.append(rejected);
            log.append(event(QStringLiteral("PAYMENT_REJECTED"), created.addSecs(5400), "Hassan Al-Lawati"));
        }
        // For DR-1045 the total is 113.4, so its deposit is 56.7. Approving that through the
        // verify route leaves the booking partially paid.
        QJsonObject p = payment(pid + QStringLiteral("s"), "BANK_TRANSFER", deposit ? total / 2 : total, "SUBMITTED", created.addSecs(7200));
        p.insert(QStringLiteral("bankName"), index % 2 ? QStringLiteral("Bank Muscat") : QStringLiteral("National Bank of Oman"));
        p.insert(QStringLiteral("bankReference"), QStringLiteral("TRF%1%2").arg(created.toString(QStringLiteral("yyMMdd"))).arg(4471 + index * 13));
        // Some proofs arrive with a leading slash, some without: both are relative to the service.
        p.insert(QStringLiteral("screenshotUrl"), storeReceipt(s, QStringLiteral("receipt-%1.png").arg(number), index * 10 + 2, index % 2 == 0));
        payments.append(p);
        log.append(event(QStringLiteral("PAYMENT_SUBMITTED"), created.addSecs(7200)));
        paymentStatus = QStringLiteral("SUBMITTED");
        break;
    }
    case Paid::Card:
    case Paid::Refunded: {
        QJsonObject p = payment(pid + QStringLiteral("c"), "CARD", total, "PAID", created.addSecs(900));
        p.insert(QStringLiteral("gatewayReference"), QStringLiteral("AMW-%1-%2").arg(number).arg(880231 + index * 7));
        payments.append(p);
        log.append(event(QStringLiteral("PAYMENT_RECEIVED"), created.addSecs(900)));
        paymentStatus = QStringLiteral("PAID");
        if (o.paid == Paid::Refunded) {
            // A refund is a second payment with a negative amount, and the original stays in the
            // list as PAID. The two amounts add up to zero.
            QJsonObject refund = payment(pid + QStringLiteral("f"), "CARD", -total, "REFUNDED", created.addDays(2));
            refund.insert(QStringLiteral("gatewayReference"), QStringLiteral("AMW-%1-RFD").arg(number));
            payments.append(refund);
            paymentStatus = QStringLiteral("REFUNDED");
        }
        break;
    }
    case Paid::BankVerified: {
        QJsonObject p = payment(pid + QStringLiteral("b"), "BANK_TRANSFER", total, "VERIFIED", created.addSecs(3600));
        p.insert(QStringLiteral("bankName"), QStringLiteral("Bank Muscat"));
        p.insert(QStringLiteral("bankReference"), QStringLiteral("TRF%1%2").arg(created.toString(QStringLiteral("yyMMdd"))).arg(5120 + index));
        p.insert(QStringLiteral("screenshotUrl"), storeReceipt(s, QStringLiteral("receipt-%1.png").arg(number), index * 10 + 3, true));
        payments.append(p);
        log.append(event(QStringLiteral("PAYMENT_SUBMITTED"), created.addSecs(3600)));
        log.append(event(QStringLiteral("PAYMENT_VERIFIED"), created.addSecs(9000), "Hassan Al-Lawati"));
        paymentStatus = QStringLiteral("PAID");
        break;
    }
    }
    order.insert(QStringLiteral("paymentStatus"), paymentStatus);

    // Three hours after creation, which is later than the last payment step above (9000 seconds),
    // so the confirmation follows the payment in the history.
    const QDateTime confirmed = created.addSecs(10800);
    // Start times are local to a zone four hours ahead of UTC. A 15:00 start is first read as
    // 15:00 UTC and then moved back to 11:00 UTC, the true moment of departure.
    const QDateTime departure = QDateTime(now.date().addDays(o.dayOffset), QTime::fromString(QString::fromLatin1(tour.start)), Qt::UTC).addSecs(-4 * 3600);
    // These statuses can only follow a confirmation, so they get a confirmation date and vouchers.
    // A cancelled booking gets neither, even if it had been paid and refunded.
    const bool wasConfirmed = status == QLatin1String("CONFIRMED") || status == QLatin1String("COMPLETED")
                              || status == QLatin1String("CANCELLATION_REQUESTED") || status == QLatin1String("NO_SHOW")
                              || status == QLatin1String("REFUNDED");
    if (wasConfirmed) {
        order.insert(QStringLiteral("confirmedAt"), confirmed.toString(Qt::ISODateWithMs));
        // The first letter is enough to pick out "PHONE" among the channels in the seed rows.
        // Other bookings are confirmed without a staff name.
        log.append(event(QStringLiteral("CONFIRMED"), confirmed, o.channel[0] == 'P' ? "Salim Al-Busaidi" : nullptr));
        // More than six adults and children together get two vouchers; infants do not count.
        // DR-1048 with six people has only DR-1048-A, while DR-1060 with twelve has DR-1060-A and
        // DR-1060-B.
        for (int v = 0; v < (o.adults + o.children > 6 ? 2 : 1); ++v) {
            QJsonObject voucher{{QStringLiteral("voucherCode"), QStringLiteral("%1-%2").arg(number).arg(QChar(u'A' + v))},
                                {QStringLiteral("status"), QStringLiteral("VALID")}};
            // insert() overwrites the VALID set above. Confirmed bookings and those with a pending
            // cancellation request keep it, so their vouchers still count as usable.
            if (status == QLatin1String("COMPLETED")) {
                voucher.insert(QStringLiteral("status"), QStringLiteral("USED"));
                voucher.insert(QStringLiteral("checkedInAt"), departure.addSecs(-600).toString(Qt::ISODateWithMs));
            } else if (status == QLatin1String("REFUNDED") || status == QLatin1String("NO_SHOW")) {
                voucher.insert(QStringLiteral("status"), status == QLatin1String("NO_SHOW") ? QStringLiteral("EXPIRED") : QStringLiteral("VOID"));
            }
            vouchers.append(voucher);
        }
    }
    if (status == QLatin1String("COMPLETED")) {
        // A fixed eight hours after departure, whatever end time the tour has.
        order.insert(QStringLiteral("completedAt"), departure.addSecs(8 * 3600).toString(Qt::ISODateWithMs));
        log.append(event(QStringLiteral("CHECKED_IN"), departure.addSecs(-600), "Noor Al-Rawahi"));
        log.append(event(QStringLiteral("COMPLETED"), departure.addSecs(8 * 3600), "Noor Al-Rawahi"));
    } else if (status == QLatin1String("CANCELLED")) {
        order.insert(QStringLiteral("cancelledAt"), created.addDays(1).toString(Qt::ISODateWithMs));
        order.insert(QStringLiteral("cancelReason"), o.paid == Paid::Refunded ? QStringLiteral("Family emergency — refunded in full")
                                                                               : QStringLiteral("No payment within 48 hours"));
        log.append(event(QStringLiteral("CANCELLED"), created.addDays(1), o.paid == Paid::Refunded ? "Maya Al-Harthy" : nullptr));
    } else if (status == QLatin1String("CANCELLATION_REQUESTED")) {
        // Counted back from now and not from the creation date, so the request is 90 minutes old
        // when the data is seeded.
        log.append(event(QStringLiteral("CANCELLATION_REQUESTED"), now.addSecs(-5400)));
    } else if (status == QLatin1String("REFUNDED")) {
        order.insert(QStringLiteral("cancelledAt"), created.addDays(2).toString(Qt::ISODateWithMs));
        order.insert(QStringLiteral("cancelReason"), QStringLiteral("Sandstorm warning — tour called off"));
        log.append(event(QStringLiteral("REFUNDED"), created.addDays(2), "Maya Al-Harthy"));
    } else if (status == QLatin1String("NO_SHOW")) {
        log.append(event(QStringLiteral("NO_SHOW"), departure.addSecs(1800), "Noor Al-Rawahi"));
    }
    // The arrays go in last because a QJsonObject stores a copy: anything appended after this
    // point would not reach the booking.
    order.insert(QStringLiteral("payments"), payments);
    order.insert(QStringLiteral("vouchers"), vouchers);
    order.insert(QStringLiteral("auditLogs"), log);
    return order;
}

void createTables(TolvanService &s)
{
    QSqlQuery q(s.db);
    // The columns beside json exist for filtering and sorting. position fixes the list order and
    // rev marks the last change; storeOrder() updates only json and rev. Ids are unique across all
    // workspaces.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS orders(id TEXT PRIMARY KEY, workspace TEXT NOT NULL, "
                          "customer_id TEXT, position INTEGER NOT NULL, rev INTEGER NOT NULL, json TEXT NOT NULL)"));
}

void seed(TolvanService &s)
{
    // Only an empty table is filled, so a restart keeps the changes made to existing bookings. A
    // failed count also ends here without writing.
    QSqlQuery probe(s.db);
    if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM orders")) || !probe.next() || probe.value(0).toInt() > 0)
        return;
    // One transaction covers all bookings and the receipt pictures that buildOrder() stores on the
    // way, which also avoids a separate commit for each row.
    s.db.transaction();
    int index = 0;
    for (const SeedOrder &o : seedOrders) {
        ++index;
        QSqlQuery q(s.db);
        q.prepare(QStringLiteral("INSERT INTO orders(id, workspace, customer_id, position, rev, json) VALUES(?, ?, ?, ?, ?, ?)"));
        q.addBindValue(QString::fromLatin1(o.id));
        q.addBindValue(QString::fromLatin1(o.workspace));
        q.addBindValue(QString::fromLatin1(o.customer));
        // The same number serves as position and first revision. It starts at 1, so the list
        // route's "rev > 0" includes every seeded booking.
        q.addBindValue(index);
        q.addBindValue(index);
        q.addBindValue(compact(buildOrder(s, o, index)));
        q.exec();
    }
    s.db.commit();
}

int latestRev(TolvanService &s)
{
    // max() over an empty table is NULL, which coalesce() turns into 0. The number is shared by
    // all workspaces, so one workspace may see gaps in its revisions.
    QSqlQuery q(s.db);
    return q.exec(QStringLiteral("SELECT coalesce(max(rev), 0) FROM orders")) && q.next() ? q.value(0).toInt() : 0;
}

// The list form of a booking: everything but its payments, vouchers and history.
QJsonObject summary(QJsonObject order)
{
    order.remove(QStringLiteral("payments"));
    order.remove(QStringLiteral("vouchers"));
    order.remove(QStringLiteral("auditLogs"));
    // Bookings that hold their customer only as a nested object get the flat name here, so a list
    // has one place to read it from.
    if (!order.contains(QLatin1String("customerName")))
        order.insert(QStringLiteral("customerName"), order.value(QLatin1String("customer")).toObject().value(QLatin1String("name")));
    return order;
}

std::optional<QJsonObject> loadOrder(TolvanService &s, const QString &workspace, const QString &id)
{
    // The workspace is part of the lookup, so another workspace's booking looks exactly like one
    // that does not exist.
    QSqlQuery q(s.db);
    q.prepare(QStringLiteral("SELECT json FROM orders WHERE workspace = ? AND id = ?"));
    q.addBindValue(workspace);
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return objectFrom(q.value(0).toString());
}

void storeOrder(TolvanService &s, const QJsonObject &order)
{
    // The new revision must be higher than every stored one, or clients asking for changes since
    // their last sync would miss this edit. The row is found by the id inside the document, so
    // handlers must leave that field alone.
    const int rev = latestRev(s) + 1;
    QSqlQuery q(s.db);
    q.prepare(QStringLiteral("UPDATE orders SET json = ?, rev = ? WHERE id = ?"));
    q.addBindValue(compact(order));
    q.addBindValue(rev);
    q.addBindValue(order.value(QLatin1String("id")).toString());
    q.exec();
}

QString staffName(TolvanService &s, const ServiceCaller &who)
{
    // The name is copied into the history as text, so later changes to the staff record do not
    // alter old entries.
    return s.staffJson(who.staffId).value(QLatin1String("name")).toString();
}

void addEvent(QJsonObject &order, const QString &action, const QString &staff)
{
    // toArray() returns a copy, so the extended log has to be put back into the booking. A booking
    // without a log starts with an empty one.
    QJsonArray log = order.value(QLatin1String("auditLogs")).toArray();
    log.append(QJsonObject{{QStringLiteral("action"), action},
                           {QStringLiteral("createdAt"), nowText()},
                           {QStringLiteral("staff"), QJsonObject{{QStringLiteral("name"), staff}}}});
    order.insert(QStringLiteral("auditLogs"), log);
}

void issueVouchers(QJsonObject &order)
{
    // Existing vouchers are kept, so confirming a booking again does not replace codes already
    // handed out. A new set is a single voucher ending in -A, whatever the size of the party.
    if (!order.value(QLatin1String("vouchers")).toArray().isEmpty())
        return;
    order.insert(QStringLiteral("vouchers"), QJsonArray{QJsonObject{
        {QStringLiteral("voucherCode"), order.value(QLatin1String("orderNumber")).toString() + QStringLiteral("-A")},
        {QStringLiteral("status"), QStringLiteral("VALID")}}});
}

double paidSum(const QJsonObject &order)
{
    // Adds up only money that has been received and accepted, ignoring the case of the status.
    // Pending, submitted and rejected payments are left out, and so are the negative refund
    // entries.
    double sum = 0;
    for (const QJsonValue &p : order.value(QLatin1String("payments")).toArray()) {
        const QString st = p.toObject().value(QLatin1String("status")).toString().toUpper();
        if (st == QLatin1String("PAID") || st == QLatin1String("VERIFIED") || st == QLatin1String("APPROVED"))
            sum += p.toObject().value(QLatin1String("amount")).toDouble();
    }
    return sum;
}

// Changes the document in memory only, and the caller has to save it. It marks the booking as paid
// without looking at amounts, so that decision must be made before the call.
void confirm(QJsonObject &order, const QString &staff)
{
    order.insert(QStringLiteral("orderStatus"), QStringLiteral("CONFIRMED"));
    order.insert(QStringLiteral("paymentStatus"), QStringLiteral("PAID"));
    order.insert(QStringLiteral("confirmedAt"), nowText());
    issueVouchers(order);
    addEvent(order, QStringLiteral("CONFIRMED"), staff);
}

} // namespace

QJsonArray customerOrders(TolvanService &s, const QString &workspace, const QString &customerId)
{
    // Returns the same short form as the booking list. A failed query gives an empty array, which
    // a caller cannot tell from a customer without bookings.
    QSqlQuery q(s.db);
    q.prepare(QStringLiteral("SELECT json FROM orders WHERE workspace = ? AND customer_id = ? ORDER BY position"));
    q.addBindValue(workspace);
    q.addBindValue(customerId);
    QJsonArray list;
    if (q.exec()) {
        while (q.next())
            list.append(summary(objectFrom(q.value(0).toString())));
    }
    return list;
}

void registerBookingRoutes(TolvanService &service)
{
    TolvanService *s = &service;
    // The table has to exist before seeding, because seed() gives up when its count query fails.
    createTables(*s);
    if (s->options.seed)
        seed(*s);

    s->route("GET", QStringLiteral("/api/orders"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        const QString status = r.queryValue(QStringLiteral("status"));
        bool incremental = false;
        // A missing or non-numeric "since" leaves the flag false and yields the full list, while
        // "since=0" counts as incremental. After the first seeding the highest revision is 24, so
        // "since=24" returns only bookings changed after that.
        const int since = r.queryValue(QStringLiteral("since")).toInt(&incremental);
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT json FROM orders WHERE workspace = ? AND rev > ? ORDER BY position"));
        q.addBindValue(who->workspace);
        q.addBindValue(incremental ? since : 0);
        QJsonArray list;
        if (q.exec()) {
            while (q.next()) {
                const QJsonObject order = objectFrom(q.value(0).toString());
                // The status lives in the JSON and not in a column, so it is filtered here after
                // the query. The comparison is exact, including case.
                if (status.isEmpty() || order.value(QLatin1String("orderStatus")).toString() == status)
                    list.append(summary(order));
            }
        }
        // syncedAt is the highest revision as text, not a clock time. A client can send it back as
        // "since" to receive only what changed later.
        return ServiceResponse::json(QJsonObject{{QStringLiteral("orders"), list},
                                                 {QStringLiteral("incremental"), incremental},
                                                 {QStringLiteral("syncedAt"), QString::number(latestRev(*s))}});
    });

    s->route("GET", QStringLiteral("/api/orders/:id"), [s](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        const auto order = loadOrder(*s, who->workspace, c.at(0));
        if (!order)
            return ServiceResponse::error(404, QStringLiteral("That booking was not found"));
        return ServiceResponse::json(QJsonObject{{QStringLiteral("order"), *order}});
    });

    s->route("PATCH", QStringLiteral("/api/orders/:id"), [s](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        // The caller is dereferenced further down, so this check has to come first and must refuse
        // when nobody is signed in.
        if (auto refused = refuseWrite(who))
            return *refused;
        auto order = loadOrder(*s, who->workspace, c.at(0));
        if (!order)
            return ServiceResponse::error(404, QStringLiteral("That booking was not found"));
        const QString action = r.json().value(QLatin1String("action")).toString();
        const QString status = order->value(QLatin1String("orderStatus")).toString();
        const QString staff = staffName(*s, *who);
        if (action == QLatin1String("CONFIRM_PAYMENT")) {
            // Confirming moves the booking out of this status, so a repeated request gets 409 and
            // adds no second set of history entries.
            if (status != QLatin1String("PAYMENT_SUBMITTED"))
                return ServiceResponse::error(409, QStringLiteral("Only a booking whose payment was submitted can be confirmed"));
            QJsonArray payments = order->value(QLatin1String("payments")).toArray();
            for (qsizetype i = 0; i < payments.size(); ++i) {
                QJsonObject p = payments.at(i).toObject();
                // Every submitted payment of the booking is marked, and amounts are not compared
                // with the total as they are in the verify route. Rejected or pending entries keep
                // their status.
                if (p.value(QLatin1String("status")).toString() == QLatin1String("SUBMITTED")) {
                    p.insert(QStringLiteral("status"), QStringLiteral("VERIFIED"));
                    // p is a copy, so it has to be written back into the array, and the array into
                    // the booking.
                    payments.replace(i, p);
                }
            }
            order->insert(QStringLiteral("payments"), payments);
            addEvent(*order, QStringLiteral("PAYMENT_VERIFIED"), staff);
            confirm(*order, staff);
        } else if (action == QLatin1String("COMPLETE_ORDER")) {
            if (status != QLatin1String("CONFIRMED"))
                return ServiceResponse::error(409, QStringLiteral("Only a confirmed booking can be marked done"));
            order->insert(QStringLiteral("orderStatus"), QStringLiteral("COMPLETED"));
            order->insert(QStringLiteral("completedAt"), nowText());
            QJsonArray vouchers = order->value(QLatin1String("vouchers")).toArray();
            for (qsizetype i = 0; i < vouchers.size(); ++i) {
                QJsonObject v = vouchers.at(i).toObject();
                // Completing the booking uses up all its vouchers. A check-in time that is already
                // there is kept, since it records when the guests really arrived.
                v.insert(QStringLiteral("status"), QStringLiteral("USED"));
                if (!v.contains(QLatin1String("checkedInAt")))
                    v.insert(QStringLiteral("checkedInAt"), nowText());
                vouchers.replace(i, v);
            }
            order->insert(QStringLiteral("vouchers"), vouchers);
            addEvent(*order, QStringLiteral("COMPLETED"), staff);
        } else {
            // Returning here skips storeOrder(), so an unknown action leaves the booking and its
            // revision as they were.
            return ServiceResponse::error(400, QStringLiteral("Unknown booking action"));
        }
        storeOrder(*s, *order);
        return ServiceResponse::json(QJsonObject{{QStringLiteral("order"), *order}});
    });

    s->route("GET", QStringLiteral("/api/payments"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        const QString wanted = r.queryValue(QStringLiteral("status"));
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT json FROM orders WHERE workspace = ? ORDER BY position"));
        q.addBindValue(who->workspace);
        QJsonArray list;
        if (q.exec()) {
            while (q.next()) {
                const QJsonObject order = objectFrom(q.value(0).toString());
                for (const QJsonValue &pv : order.value(QLatin1String("payments")).toArray()) {
                    const QJsonObject p = pv.toObject();
                    // An empty filter lists payments of every status.
                    if (!wanted.isEmpty() && p.value(QLatin1String("status")).toString() != wanted)
                        continue;
                    QJsonObject out{{QStringLiteral("id"), p.value(QLatin1String("id"))},
                                    {QStringLiteral("amount"), p.value(QLatin1String("amount"))},
                                    {QStringLiteral("method"), p.value(QLatin1String("method"))},
                                    {QStringLiteral("status"), p.value(QLatin1String("status"))},
                                    {QStringLiteral("createdAt"), p.value(QLatin1String("createdAt"))},
                                    {QStringLiteral("order"), QJsonObject{{QStringLiteral("id"), order.value(QLatin1String("id"))},
                                                                          {QStringLiteral("orderNumber"), order.value(QLatin1String("orderNumber"))},
                                                                          {QStringLiteral("customerName"), summary(order).value(QLatin1String("customerName"))}}}};
                    // Newer proofs carry "proofUrl"; older ones only the screenshot address.
                    const QString proof = p.value(QLatin1String("screenshotUrl")).toString();
                    // The key depends on the place in the answer: even positions, counted from 0,
                    // use proofUrl and odd ones screenshotUrl. The same payment can therefore
                    // change its key under another filter, and clients have to read both.
                    if (!proof.isEmpty())
                        out.insert(list.size() % 2 ? QStringLiteral("screenshotUrl") : QStringLiteral("proofUrl"), proof);
                    list.append(out);
                }
            }
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("payments"), list}});
    });

    s->route("POST", QStringLiteral("/api/payments/:id/verify"), [s](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        if (auto refused = refuseWrite(who))
            return *refused;
        const QJsonValue approved = r.json().value(QLatin1String("approved"));
        // Only a real JSON true or false is accepted. Otherwise a missing value or the text "true"
        // would be read as false and reject the payment.
        if (!approved.isBool())
            return ServiceResponse::error(400, QStringLiteral("Say whether the payment is approved"));
        // The address names only the payment, so the bookings of the workspace are searched until
        // one contains it.
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT json FROM orders WHERE workspace = ?"));
        q.addBindValue(who->workspace);
        if (!q.exec())
            return ServiceResponse::error(500, QStringLiteral("Internal error"));
        while (q.next()) {
            QJsonObject order = objectFrom(q.value(0).toString());
            QJsonArray payments = order.value(QLatin1String("payments")).toArray();
            for (qsizetype i = 0; i < payments.size(); ++i) {
                QJsonObject p = payments.at(i).toObject();
                if (p.value(QLatin1String("id")).toString() != c.at(0))
                    continue;
                // Only a submitted payment can be decided, and either decision changes that
                // status. A second request for the same payment therefore gets 409.
                if (p.value(QLatin1String("status")).toString() != QLatin1String("SUBMITTED"))
                    return ServiceResponse::error(409, QStringLiteral("That payment was already checked"));
                const QString staff = staffName(*s, *who);
                if (approved.toBool()) {
                    p.insert(QStringLiteral("status"), QStringLiteral("VERIFIED"));
                    payments.replace(i, p);
                    // The updated payments must be in the booking before paidSum() reads it, or
                    // the amount just approved would not count.
                    order.insert(QStringLiteral("payments"), payments);
                    addEvent(order, QStringLiteral("PAYMENT_VERIFIED"), staff);
                    const double total = order.value(QLatin1String("totalAmount")).toDouble();
                    // The margin of half a thousandth absorbs rounding in sums of doubles. DR-1045
                    // has paid 56.7 of 113.4 once its deposit is approved, so it goes to the other
                    // branch and waits for the rest.
                    if (paidSum(order) + 0.0005 >= total) {
                        confirm(order, staff);
                    } else {
                        order.insert(QStringLiteral("orderStatus"), QStringLiteral("PENDING_PAYMENT"));
                        order.insert(QStringLiteral("paymentStatus"), QStringLiteral("PARTIALLY_PAID"));
                    }
                } else {
                    p.insert(QStringLiteral("status"), QStringLiteral("REJECTED"));
                    p.insert(QStringLiteral("rejectionReason"), QStringLiteral("The transfer could not be matched to a bank statement"));
                    payments.replace(i, p);
                    order.insert(QStringLiteral("payments"), payments);
                    order.insert(QStringLiteral("orderStatus"), QStringLiteral("PENDING_PAYMENT"));
                    // Payments accepted earlier still count after a rejection, so a booking with
                    // an approved deposit stays partially paid and does not fall back to pending.
                    order.insert(QStringLiteral("paymentStatus"), paidSum(order) > 0 ? QStringLiteral("PARTIALLY_PAID") : QStringLiteral("PENDING"));
                    addEvent(order, QStringLiteral("PAYMENT_REJECTED"), staff);
                }
                // The handler returns right after saving, so the query is not stepped further once
                // the table it reads from has changed.
                storeOrder(*s, order);
                return ServiceResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        }
        return ServiceResponse::error(404, QStringLiteral("That payment was not found"));
    });
}
