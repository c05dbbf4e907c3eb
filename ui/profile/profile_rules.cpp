/*
 * Turns staff records, devices, addresses and failures into the text and rows the profile page
 * shows. The functions share no state and need no order of calls. Where a staff record is missing,
 * the role functions fall back to defaults, so callers can pass an empty optional while nothing is
 * loaded.
 */
#include "profile/profile_rules.h"

#include "errors.h"
#include "formats.h"

#include <QRegularExpression>

namespace profile {

QList<Permission> permissions(const std::optional<Staff> &staff)
{
    // The check on `staff` comes first, so no rule is called on an empty optional and all six rows
    // then read false.
    const auto allowed = [&](bool (Staff::*rule)() const) { return staff && ((*staff).*rule)(); };
    return {
        {QStringLiteral("Chat Messages & Voice Notes"), allowed(&Staff::canSendMessages)},
        {QStringLiteral("Generate AmwalPay Payment Links"), allowed(&Staff::canGeneratePayments)},
        {QStringLiteral("Manage Customer CRM Tags"), allowed(&Staff::canEditCustomerTags)},
        {QStringLiteral("Add Internal Staff Notes"), allowed(&Staff::canAddPrivateNotes)},
        {QStringLiteral("Toggle AI Bot & Automations"), allowed(&Staff::isAdmin)},
        {QStringLiteral("Workspace Billing & Plan Management"), allowed(&Staff::isOwner)},
    };
}

QString roleLabel(const QString &role) { return role.toLower().replace(QLatin1Char('_'), QLatin1Char(' ')); }

QString roleName(const std::optional<Staff> &staff)
{
    return staff ? staff->role.toUpper() : QStringLiteral("AGENT");
}

QString deviceTitle(const RegisteredDevice &device)
{
    // Both comparisons are exact: a kind other than "VOIP" reads as notifications, and a platform
    // other than "IOS" as Android.
    const bool calls = device.kind == QLatin1String("VOIP");
    return (device.platform == QLatin1String("IOS") ? QStringLiteral("iPhone") : QStringLiteral("Android"))
           + QStringLiteral(" · ") + (calls ? QStringLiteral("calls") : QStringLiteral("notifications"));
}

QString deviceSubtitle(const RegisteredDevice &device)
{
    return QStringLiteral("Last seen ") + formats::date(device.lastSeenAt, QStringList{QStringLiteral("MMMd"), QStringLiteral("jm")});
}

QString siteAddress(const QUrl &service, const QString &page, const QString &setting)
{
    if (!setting.isEmpty()) {
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
        // Only a leading scheme is cut; host, port and path stay as the setting gives them.
        return QString(setting).remove(scheme);
    }
    QString host = service.host();
    // QUrl::port() is -1 when the address names none, so only an explicit port is added: port 8080
    // and page "privacy" end in ":8080/privacy".
    if (service.port() > 0)
        host += QLatin1Char(':') + QString::number(service.port());
    return host + QLatin1Char('/') + page;
}

QString failureText(const std::exception &e, const QString &fallback)
{
    // The pointer form of the cast gives null for another exception type instead of throwing,
    // which leads to the fallback.
    if (const auto *refusal = dynamic_cast<const ApiException *>(&e))
        return refusal->message;
    return fallback;
}

bool passwordValid(const QString &current, const QString &next) { return !current.isEmpty() && next.size() >= 8; }

QString versionLine(const QString &release, int build)
{
    return QStringLiteral("%1 (%2)").arg(release).arg(build);
}

} // namespace profile
