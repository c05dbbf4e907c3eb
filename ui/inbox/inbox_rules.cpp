/*
 * Decides what the inbox shows: time stamps, greetings, counter texts, which conversations pass
 * the filter and the search, and which of two rows has waited longer. The functions keep no
 * changing state, so the caller passes in the current time and the data. threadFor finds a
 * conversation by comparing the digits of both numbers.
 */
#include "inbox/inbox_rules.h"

#include "formats.h"
#include "json.h"

#include <QRegularExpression>

namespace inbox {

QString stamp(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time)
        return QString();
    const QDateTime local = time->toLocalTime();
    const QDateTime today = now.toLocalTime();
    if (local.date() == today.date())
        return formats::date(local, QStringLiteral("jm"));
    // Counts elapsed 24-hour blocks, not calendar dates, and the division drops the remainder: 6
    // days 23 hours gives 6 and shows the weekday, 7 days gives 7 and shows day and month.
    const qint64 wholeDays = local.msecsTo(today) / (24LL * 60 * 60 * 1000);
    if (wholeDays > 6)
        return formats::date(local, QStringLiteral("d MMM"));
    return formats::date(local, QStringLiteral("E"));
}

QString greeting(int hour)
{
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour >= 17)
        return QStringLiteral("Good evening");
    return QStringLiteral("Good afternoon");
}

QString greetingFor(int hour, const QString &staffName)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // value(0) is an empty string for a blank name, so the greeting then stands without a comma.
    const QString first = staffName.trimmed().split(blanks, Qt::SkipEmptyParts).value(0);
    return first.isEmpty() ? greeting(hour) : greeting(hour) + QStringLiteral(", ") + first;
}

QString unreadPill(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }
QString bottomBarCount(int count) { return count >= 100 ? QStringLiteral("99") : QString::number(count); }

bool passesFilter(const Conversation &c, const QString &filter)
{
    if (filter == QLatin1String("unread"))
        return c.unreadCount != 0;
    if (filter == QLatin1String("mine"))
        return !c.botActive;
    // An unknown filter name lets every conversation through.
    return true;
}

bool matchesQuery(const Conversation &c, const QString &query)
{
    if (query.isEmpty())
        return true;
    const QString q = query.toLower();
    return c.name.toLower().contains(q) || c.phone.contains(q)
           || c.lastMessageText.value_or(QString()).toLower().contains(q);
}

bool waitingBefore(const Conversation &a, const Conversation &b)
{
    const bool aUnread = a.unreadCount > 0;
    const bool bUnread = b.unreadCount > 0;
    if (aUnread != bUnread)
        return aUnread;
    if (!a.lastMessageAt || !b.lastMessageAt)
        return false;
    return aUnread ? *a.lastMessageAt < *b.lastMessageAt : *a.lastMessageAt > *b.lastMessageAt;
}

QString digits(const QString &text)
{
    QString out;
    for (const QChar ch : text) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            out += ch;
    }
    return out;
}

std::optional<Conversation> threadFor(const QList<Conversation> &conversations, const QString &phone)
{
    const QString wanted = digits(phone);
    // Without this, text that holds no digits would match a conversation whose number has none
    // either.
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Conversation &c : conversations) {
        // Spacing and a plus sign make no difference, but a country code does: 91234567 does not
        // match +968 9123 4567.
        if (digits(c.phone) == wanted)
            return c;
    }
    return std::nullopt;
}

} // namespace inbox
