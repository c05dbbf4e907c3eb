#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

// Generated inbox data shared by the benchmarks.
namespace benchdata {

inline QString iso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs); }

// Conversation `i` as the service writes it: one minute older per index from `base`; `version`
// moves it an hour later and changes its unread count and preview (an incremental change).
inline QJsonObject conversation(int i, int version, qint64 base)
{
    const QString id = QStringLiteral("cnv_%1").arg(i, 5, 10, QLatin1Char('0'));
    const QString phone = QStringLiteral("+9689%1").arg(1000000 + i);
    const QString name = i % 3 == 0 ? QStringLiteral("سالم الحارثي %1").arg(i) : QStringLiteral("Customer %1 Example").arg(i);
    return QJsonObject{{"id", id},
                       {"customerId", QStringLiteral("cus_%1").arg(i)},
                       {"customer", QJsonObject{{"id", QStringLiteral("cus_%1").arg(i)}, {"name", name}, {"phone", phone}}},
                       {"customerPhone", phone},
                       {"status", "OPEN"},
                       {"botActive", i % 4 != 0},
                       {"unreadCount", (i * 7 + version) % 5},
                       {"lastMessageText", QStringLiteral("Is the sunrise tour still running on Friday? (%1/%2)").arg(i).arg(version)},
                       {"lastMessageAt", iso(base - qint64(i) * 60000 + version * 3600000LL)},
                       {"updatedAt", iso(base + version)}};
}

} // namespace benchdata
