#pragma once

#include "bookings.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A loosely typed tag value as a list of texts: a list, or a text that holds a JSON list; anything
// else (absent, a bare word, a number) gives an empty list.
QStringList parseStringList(const QJsonValue &value);

// The customer behind a conversation.
struct CustomerProfile
{
    QString id;
    QString name;
    QString phone;
    QList<Order> orders;
    double totalSpent = 0;
    QString loyaltyTier = QStringLiteral("BRONZE");
    int loyaltyPoints = 0;
    std::optional<QString> email;
    QString preferredLang = QStringLiteral("en");
    QStringList tags;
    bool optedOut = false;
    std::optional<QDateTime> createdAt;

    // Throws FormatError for a list, number or optional text of the wrong JSON kind.
    static CustomerProfile fromJson(const QJsonObject &json);
    // The same profile with other tags; nothing else changes.
    CustomerProfile copyWith(const QStringList &newTags) const;
};

// One entry of the contact list.
struct Subscriber
{
    QString id;
    QString name;
    QString phone;
    std::optional<QString> email;
    bool whatsappOptIn = true;
    QStringList tags;
    QString preferredLang = QStringLiteral("en");

    static Subscriber fromJson(const QJsonObject &json);
};

// A contact label with its usage counts.
struct Label
{
    QString name;
    int conversations = 0;
    int customers = 0;

    static Label fromJson(const QJsonObject &json);
};
