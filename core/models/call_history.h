#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One entry of the call history.
struct CallRecord
{
    QString customerName = QStringLiteral("Unknown");
    QString customerPhone;
    QString summary;
    QDateTime at;
    bool inbound = true;

    static CallRecord fromJson(const QJsonObject &json);
};

// Whether the workspace can take WhatsApp calls.
struct CallingStatus
{
    bool enabled = false;
    std::optional<QString> reason;

    // Throws FormatError when "reason" is present and not a text.
    static CallingStatus fromJson(const QJsonObject &json);
};

// The answer of the call history: the calls in the service's order, and the calling status.
struct CallHistory
{
    QList<CallRecord> calls;
    CallingStatus calling;
};
