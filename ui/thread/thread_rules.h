#pragma once

#include "models/message.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The thread's own rules, kept free of any window so they can be tested on their own.
namespace thread {

// A day label goes above a message when it is the first shown, or when the shown message before
// it fell on another local calendar day.
bool _newDay(const std::optional<QDateTime> &previous, const QDateTime &at);

// "Today", "Yesterday" (the day of the moment 24 hours before now), else the short date.
QString _dayLabel(const QDateTime &at, const QDateTime &now);

// A web address found in message text: where it stands and what it opens.
struct Link
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString target; // "https://" is put before an address that starts with "www."
    bool operator==(const Link &) const = default;
};

// Every address in the text; one runs to the next white space, trailing punctuation included.
QList<Link> findLinks(const QString &text);

// Styled text for a message: everything outside the links escaped, each link an anchor of our own
// whose address is its position in findLinks, so nothing from the text is ever taken as markup or
// as an address to open. Empty when the text holds no link (then it is drawn as plain text).
QString linkedHtml(const QString &text);

// What the reply toast quotes: the text up to 30 units, then "...", never half a surrogate pair.
QString replyExcerpt(const QString &content);

// Under a message in the menu: "Wed, Mar 5, 2025 5:08 PM" and who sent it with its state.
QString menuWhen(const QDateTime &at);
QString menuWho(MessageDirection direction, const QString &status);

// The header line: the cleaned name, and the phone after two spaces when it adds something.
QString headerPhone(const QString &name, const QString &phone);

// Whether a reader this far from the newest end still follows new messages.
constexpr double followDistance = 240;
inline bool nearEnd(double distanceFromEnd) { return distanceFromEnd < followDistance; }

// What the list does when the thread is seen again with `count` messages.
enum class Follow { Stay, Jump, Animate };
class TailFollower
{
public:
    Follow next(const QString &conversationId, int count);

private:
    std::optional<QString> followed;
    int followedCount = 0;
};

} // namespace thread
