#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The signed-in staff member. Rights are decided only through the predicates below.
struct Staff
{
    QString id;
    QString name = QStringLiteral("Staff");
    QString email;
    QString role = QStringLiteral("AGENT");
    std::optional<QString> phone;
    std::optional<QString> avatar;

    // Throws FormatError when "phone" or "avatar" holds something other than a text.
    static Staff fromJson(const QJsonObject &json);

    bool isOwner() const { return upperRole() == QLatin1String("OWNER"); }
    bool isAdmin() const { return upperRole() == QLatin1String("ADMIN") || isOwner(); }
    bool isAgent() const { return upperRole() == QLatin1String("AGENT") || isAdmin(); }
    bool isFinance() const { return upperRole() == QLatin1String("FINANCE") || isAdmin(); }
    bool isViewer() const { return upperRole() == QLatin1String("VIEWER"); }
    bool canSendMessages() const { return !isViewer(); }
    bool canAddPrivateNotes() const { return !isViewer(); }
    bool canEditCustomerTags() const { return isAgent() || isAdmin(); }
    bool canGeneratePayments() const { return isFinance() || isAgent(); }

private:
    QString upperRole() const { return role.toUpper(); }
};
