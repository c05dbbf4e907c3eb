#pragma once

#include "service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <optional>

// Checks shared by the route groups of the domains: who asks, and whether they may write.
namespace serviceChecks {

inline ServiceResponse signInAgain() { return ServiceResponse::error(401, QStringLiteral("Sign in again")); }

inline ServiceResponse readOnly()
{
    return ServiceResponse::error(403, QStringLiteral("Your role can view this workspace but not change it"));
}

// The answer that refuses a write, or none when the caller may write.
inline std::optional<ServiceResponse> refuseWrite(const std::optional<ServiceCaller> &who)
{
    if (!who)
        return signInAgain();
    if (who->isViewer())
        return readOnly();
    return std::nullopt;
}

inline QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

inline QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QJsonObject objectFrom(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

} // namespace serviceChecks
