#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// "2 adults, 1 infant": adults always, children and infants only when there are any.
QString partyText(int adults, int children, int infants);

// A booking as listed.
struct Order
{
    QString id;
    QString orderNumber;
    QString customerName = QStringLiteral("Guest");
    QString tourName = QStringLiteral("Tour");
    QString orderStatus = QStringLiteral("PENDING_PAYMENT");
    QString paymentStatus = QStringLiteral("PENDING");
    double totalAmount = 0;
    int paxAdult = 1;
    int paxChild = 0;
    int paxInfant = 0;
    std::optional<QDateTime> date;
    std::optional<QString> startTime;

    // Throws FormatError for a number, object or optional text of the wrong JSON kind.
    static Order fromJson(const QJsonObject &json);
    QString party() const { return partyText(paxAdult, paxChild, paxInfant); }
};

// One payment attempt of a booking.
struct PaymentLine
{
    QString method = QStringLiteral("UNKNOWN");
    double amount = 0;
    QString status = QStringLiteral("PENDING");
    QDateTime createdAt;
    std::optional<QString> reference;
    std::optional<QString> bankName;
    std::optional<QString> screenshotUrl;
    std::optional<QString> rejectionReason;

    static PaymentLine fromJson(const QJsonObject &json);
    // The money of this line has arrived.
    bool counts() const;
};

// One issued voucher.
struct VoucherLine
{
    QString voucherCode;
    QString status = QStringLiteral("VALID");
    std::optional<QDateTime> checkedInAt;

    static VoucherLine fromJson(const QJsonObject &json);
};

// One history entry of a booking.
struct OrderEvent
{
    QString action = QStringLiteral("CHANGED");
    QDateTime createdAt;
    std::optional<QString> staffName;

    static OrderEvent fromJson(const QJsonObject &json);
};

// One booking in full.
struct OrderDetail
{
    QString orderNumber;
    QString orderStatus = QStringLiteral("PENDING_PAYMENT");
    QString paymentStatus = QStringLiteral("PENDING");
    QString paymentMethod = QStringLiteral("UNKNOWN");
    QString channel = QStringLiteral("WEB");
    QString customerName = QStringLiteral("Guest");
    QString customerPhone;
    std::optional<QString> customerEmail;
    QString tourName = QStringLiteral("Tour");
    std::optional<QString> city;
    std::optional<QDateTime> date;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    int paxAdult = 1;
    int paxChild = 0;
    int paxInfant = 0;
    double subtotal = 0;
    double discount = 0;
    double taxAmount = 0;
    double totalAmount = 0;
    std::optional<QString> couponCode;
    std::optional<QString> pickupLocation;
    std::optional<QString> specialRequests;
    QList<PaymentLine> payments;
    QList<VoucherLine> vouchers;
    QList<OrderEvent> events;
    QDateTime createdAt;
    std::optional<QDateTime> confirmedAt;
    std::optional<QDateTime> completedAt;
    std::optional<QDateTime> cancelledAt;
    std::optional<QString> cancelReason;

    static OrderDetail fromJson(const QJsonObject &json);
    QString party() const { return partyText(paxAdult, paxChild, paxInfant); }
    // Sum of the lines whose money has arrived ("PAID", "VERIFIED", "APPROVED" in any case).
    double paid() const;
    // What is still owed; never below 0.
    double outstanding() const;
};

// A payment proof a customer submitted, waiting for staff.
struct PendingPayment
{
    QString id;
    QString orderNumber;
    QString customerName = QStringLiteral("Guest");
    double amount = 0;
    QString method = QStringLiteral("BANK_TRANSFER");
    std::optional<QString> proofUrl;

    static PendingPayment fromJson(const QJsonObject &json);
};
