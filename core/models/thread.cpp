/*
 * Merges a cached thread with a fresh answer, finds the time of its newest message and turns an
 * answer into the detail that is shown. The merge works on JSON and returns the same shape as the
 * answer, so its result can go to _detailFrom() or serve as the cached side of a later merge.
 * Times in the JSON steps are compared to the microsecond through Instant, while _detailFrom()
 * sorts by QDateTime, which stops at milliseconds.
 */
#include "thread.h"

#include "../errors.h"
#include "../json.h"

#include <QHash>
#include <QJsonArray>
#include <QTimeZone>
#include <vector>

namespace chat {
namespace {

// A message time to the microsecond: milliseconds since the epoch plus the three digits after
// them, which QDateTime does not keep.
struct Instant
{
    qint64 ms = 0;
    int micro = 0;
    // Milliseconds decide first; `micro`, 0 to 999, only breaks a tie within the same millisecond.
    bool operator<(const Instant &o) const { return ms != o.ms ? ms < o.ms : micro < o.micro; }
};

// The same text rules as json::_date; an offset or "Z" is kept, so no time zone lookup is needed.
std::optional<qint64> parseMs(const QString &text) { return json::_epochMs(QJsonValue(text)); }

std::optional<Instant> instantOf(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    QString text = json::textOf(value);
    int micro = 0;
    // QDateTime keeps milliseconds only: cut the fraction of seconds to three digits before
    // parsing and keep digits four to six apart.
    const QString trimmed = text.trimmed();
    // Date, "T" and time take 19 characters, so index 19 is the separator, 20 to 22 are the
    // milliseconds and 23 is the first character that may need cutting.
    if (trimmed.size() > 23 && (trimmed.at(19) == QLatin1Char('.') || trimmed.at(19) == QLatin1Char(','))) {
        qsizetype end = 20;
        // isDigit() also accepts digits of other scripts, hence the extra limit to ASCII.
        while (end < trimmed.size() && trimmed.at(end).isDigit() && trimmed.at(end).unicode() < 128)
            ++end;
        if (end - 20 > 3) {
            // Padding on the right keeps the place value: ".1234" leaves "4", which means 400
            // microseconds, not 4. Digits after the sixth are dropped.
            micro = trimmed.mid(23, std::min<qsizetype>(3, end - 23)).leftJustified(3, QLatin1Char('0')).toInt();
            // What follows the digits is joined back on, so the offset or "Z" survives: ".123456Z"
            // is parsed as ".123Z" with 456 kept aside.
            text = trimmed.left(23) + trimmed.mid(end);
        }
    }
    const std::optional<qint64> ms = parseMs(text);
    if (!ms)
        return std::nullopt;
    return Instant{*ms, micro};
}

QString isoUtc(const Instant &at)
{
    QString text = QDateTime::fromMSecsSinceEpoch(at.ms, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits so the fraction reads correctly: 123 ms and 45 microseconds give
    // ".123045Z". With no microseconds the text stays at three digits.
    if (at.micro != 0)
        text += QStringLiteral("%1").arg(at.micro, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

// A stable merge sort that only ever compares elements inside the range, so a comparison that is
// not a strict weak order (unparsable times compare equal to everything) cannot break it.
template<typename T, typename Less>
void stableSort(std::vector<T> &items, Less less)
{
    const size_t n = items.size();
    std::vector<T> buffer(n);
    // Sorted runs double in length each pass: five items take passes of width 1, 2 and 4. None or
    // one item needs no pass.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both ends are capped at n. With five items and width 2, the run starting at 4 has no
            // partner and is just copied over.
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            // The right item goes first only when it is strictly less, so equal items keep their
            // order.
            while (i < mid && j < hi)
                buffer[k++] = less(items[j], items[i]) ? std::move(items[j++]) : std::move(items[i++]);
            while (i < mid)
                buffer[k++] = std::move(items[i++]);
            while (j < hi)
                buffer[k++] = std::move(items[j++]);
        }
        // Each pass ends with its result in `items`; the old storage becomes the next buffer.
        items.swap(buffer);
    }
}

} // namespace

std::optional<qint64> epochMsOf(const QJsonValue &value)
{
    return json::_epochMs(value);
}

std::optional<QString> _newestMessageAt(const std::optional<QJsonObject> &cached)
{
    if (!cached)
        return std::nullopt;
    const QJsonValue conversation = cached->value(QLatin1String("conversation"));
    if (!conversation.isObject())
        return std::nullopt;
    const QJsonValue messages = conversation.toObject().value(QLatin1String("messages"));
    if (!messages.isArray())
        return std::nullopt;
    std::optional<Instant> newest;
    // Every message is looked at, so the list need not be sorted; those without a readable time
    // are passed over.
    for (const QJsonValue &item : messages.toArray()) {
        if (!item.isObject())
            continue;
        const std::optional<Instant> at = instantOf(item.toObject().value(QLatin1String("createdAt")));
        if (at && (!newest || *newest < *at))
            newest = at;
    }
    if (!newest)
        return std::nullopt;
    return isoUtc(*newest);
}

QJsonObject _mergeThread(const QJsonObject &cached, const QJsonObject &fresh)
{
    const QJsonValue cachedConversation = cached.value(QLatin1String("conversation"));
    const QJsonValue freshConversation = fresh.value(QLatin1String("conversation"));
    // Without a conversation object on both sides there is nothing to merge, and the fresh answer
    // is returned unchanged.
    if (!cachedConversation.isObject() || !freshConversation.isObject())
        return fresh;

    struct Entry
    {
        QJsonObject message;
        std::optional<Instant> at;
    };
    std::vector<Entry> entries;
    // Maps an id to its index in `entries`. An index stays valid when the vector grows, which a
    // pointer would not.
    QHash<QString, size_t> slot;
    const auto take = [&](const QJsonValue &list) {
        if (!list.isArray())
            return;
        for (const QJsonValue &item : list.toArray()) {
            if (!item.isObject())
                continue;
            const QJsonObject message = item.toObject();
            const QJsonValue idValue = message.value(QLatin1String("id"));
            // The id is what the merge matches on, so a message without one is left out, even if
            // it is in the fresh list.
            if (idValue.isNull() || idValue.isUndefined())
                continue;
            const QString id = json::textOf(idValue);
            if (id.isEmpty())
                continue;
            Entry entry{message, instantOf(message.value(QLatin1String("createdAt")))};
            const auto found = slot.constFind(id);
            if (found != slot.cend()) {
                // The later version replaces the earlier one at its old position: cached a, b and
                // fresh b, c give a, fresh b, c.
                entries[*found] = std::move(entry);
            } else {
                slot.insert(id, entries.size());
                entries.push_back(std::move(entry));
            }
        }
    };
    // The cached list must go first, because the list taken last wins for an id found in both.
    take(cachedConversation.toObject().value(QLatin1String("messages")));
    QJsonObject conversation = freshConversation.toObject();
    take(conversation.value(QLatin1String("messages")));

    // A message without a readable time is less than none and none is less than it, so it counts
    // as equal to any other.
    stableSort(entries, [](const Entry &a, const Entry &b) { return a.at && b.at && *a.at < *b.at; });

    QJsonArray messages;
    for (Entry &entry : entries)
        messages.append(std::move(entry.message));
    // Only the messages are combined; all other members, notes included, come from the fresh
    // answer.
    conversation.insert(QLatin1String("messages"), messages);
    QJsonObject merged = fresh;
    merged.insert(QLatin1String("conversation"), conversation);
    return merged;
}

ConversationDetail _detailFrom(const QJsonObject &answer)
{
    ConversationDetail detail;
    const QJsonValue conversationValue = answer.value(QLatin1String("conversation"));
    QJsonObject conversation;
    // Absent or null leaves an empty conversation, which gives a detail without messages or notes;
    // another type fails the read.
    if (conversationValue.isObject())
        conversation = conversationValue.toObject();
    else if (!conversationValue.isNull() && !conversationValue.isUndefined())
        throw FormatError("\"conversation\" is not an object");

    std::vector<Message> messages;
    for (const QJsonObject &item : json::objectList(conversation, QStringLiteral("messages")))
        messages.push_back(Message::fromJson(item));
    // Stability matters for messages within the same millisecond: they keep the order of the
    // answer, which after a merge is already the microsecond order.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message &a, const Message &b) { return a.createdAt < b.createdAt; });
    detail.messages = QList<Message>(std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));

    for (const QJsonObject &item : json::objectList(conversation, QStringLiteral("notes")))
        detail.notes.append(Note::fromJson(item));

    const QJsonValue sessionValue = answer.value(QLatin1String("session"));
    // Unlike the conversation, a session of the wrong type is not an error but counts as missing:
    // open, with 0 hours left.
    const QJsonObject session = sessionValue.isObject() ? sessionValue.toObject() : QJsonObject();
    const QJsonValue open = session.value(QLatin1String("open"));
    detail.sessionOpen = !(open.isBool() && !open.toBool());
    const QJsonValue hours = session.value(QLatin1String("hoursLeft"));
    // Bounded before the cast, then cut to whole hours: 23.9 gives 23.
    detail.hoursLeft = hours.isDouble() ? static_cast<int>(qBound(-2147483648.0, hours.toDouble(), 2147483647.0)) : 0;
    return detail;
}

} // namespace chat
