#include "service.h"

#include <QDateTime>
#include <QJsonArray>

void registerChatRoutes(TolvanService &service)
{
    TolvanService *s = &service;

    s->route("GET", QStringLiteral("/api/conversations"), [s](const ServiceRequest &r, const auto &) {
        if (!s->caller(r))
            return ServiceResponse::error(401, QStringLiteral("Sign in again"));
        QJsonObject answer;
        answer.insert(QStringLiteral("conversations"), QJsonArray());
        answer.insert(QStringLiteral("syncedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        return ServiceResponse::json(answer);
    });
}
