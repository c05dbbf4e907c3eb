/*
 * Turns message data into what the thread displays: day labels, links, reply excerpts, menu lines
 * and the choice of scroll movement. These are plain functions of their arguments, except for
 * `TailFollower`, which remembers the last conversation and count. `linkedHtml` builds on
 * `findLinks` and numbers its anchors by position in that list, so both must be given the same
 * text.
 */
#include "thread/thread_rules.h"

#include "formats.h"
#include "json.h"

#include <QRegularExpression>

namespace thread {

bool _newDay(const std::optional<QDateTime> &previous, const QDateTime &at)
{
    return !previous || previous->date() != at.date();
}

QString _dayLabel(const QDateTime &at, const QDateTime &now)
{
    if (at.date() == now.date())
        return QStringLiteral("Today");
    if (at.date() == now.addSecs(-86400).date())
        return QStringLiteral("Yesterday");
    return formats::date(at, QStringLiteral("yMMMd"));
}

QList<Link> findLinks(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("(https?://[^\\s]+|www\\.[^\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<Link> links;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString found = match.captured(0);
        // Ignores case like the pattern does; otherwise an address starting with "HTTP" would get
        // a second scheme.
        const QString target = found.startsWith(QLatin1String("http"), Qt::CaseInsensitive) ? found : QStringLiteral("https://") + found;
        links.append({.start = match.capturedStart(0), .length = match.capturedLength(0), .target = target});
    }
    return links;
}

namespace {
QString escaped(QStringView text)
{
    // Escaping has to come before the line breaks are put in, or the `<br>` tags would be escaped
    // as well.
    QString out = text.toString().toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}
} // namespace

QString linkedHtml(const QString &text)
{
    const QList<Link> links = findLinks(text);
    if (links.isEmpty())
        return {};
    QString out;
    qsizetype at = 0;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const Link &l = links.at(i);
        // `at` is the end of the previous link. For a link at 4 with length 5, units 0 to 3 are
        // escaped as plain text, then `at` becomes 9.
        out += escaped(QStringView(text).sliced(at, l.start - at));
        // The link text is filled in last, so a "%1" inside it is not taken for a placeholder.
        out += QStringLiteral("<a href=\"%1\"><b><u>%2</u></b></a>").arg(i).arg(escaped(QStringView(text).sliced(l.start, l.length)));
        at = l.start + l.length;
    }
    out += escaped(QStringView(text).sliced(at));
    return out;
}

QString replyExcerpt(const QString &content)
{
    if (content.size() <= 30)
        return content;
    qsizetype cut = 30;
    // Content of 31 units or more gets here, so index 30 exists. If units 29 and 30 form one pair,
    // the cut moves to 29.
    if (content.at(cut - 1).isHighSurrogate() && content.at(cut).isLowSurrogate())
        --cut;
    return content.left(cut) + QStringLiteral("...");
}

QString menuWhen(const QDateTime &at) { return formats::date(at, QStringList{QStringLiteral("yMMMEd"), QStringLiteral("jm")}); }

QString menuWho(MessageDirection direction, const QString &status)
{
    const QString who = direction == MessageDirection::inbound ? QStringLiteral("From the customer")
                      : direction == MessageDirection::bot     ? QStringLiteral("Sent by the bot")
                                                               : QStringLiteral("Sent by an agent");
    // An inbound message with status "READ" gives "From the customer · read".
    return who + QStringLiteral(" · ") + status.toLower();
}

// Returns the phone alone, or an empty string when it would only repeat the name.
QString headerPhone(const QString &name, const QString &phone)
{
    if (phone.isEmpty() || phone == name)
        return {};
    return json::_cleanUtf16(phone);
}

// For example, ("a", 5) gives Jump, ("a", 6) Animate, ("a", 6) again Stay, and ("b", 6) Jump. A
// falling count animates too, and each call updates what the next one is compared with.
Follow TailFollower::next(const QString &conversationId, int count)
{
    if (followed != conversationId) {
        followed = conversationId;
        followedCount = count;
        return Follow::Jump;
    }
    if (count != followedCount) {
        followedCount = count;
        return Follow::Animate;
    }
    return Follow::Stay;
}

} // namespace thread
