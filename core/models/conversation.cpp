/*
 * Builds inbox rows, staff notes and search hits from the service's JSON. A conversation has two
 * readers: fromJson works on a parsed object and throws FormatError on a wrong type, while
 * fromPlainJson works on the raw text and answers none for whatever it does not take, leaving the
 * verdict to fromJson. Both have to give the same record for the same input, so a changed fallback
 * or range in one belongs in the other too.
 */
#include "conversation.h"

#include "../errors.h"
#include "../json.h"
#include "../person_text.h"

#include <QRegularExpression>

namespace {

// An optional object member: absent or null give an empty object, another type fails the read.
QJsonObject optionalObject(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isObject())
        throw FormatError("\"" + key.toStdString() + "\" is not an object");
    return value.toObject();
}

bool present(const QJsonValue &value) { return !value.isNull() && !value.isUndefined(); }

} // namespace

Conversation Conversation::fromJson(const QJsonObject &json)
{
    Conversation c;
    const QJsonObject customer = optionalObject(json, QStringLiteral("customer"));
    c.id = json::_string(json.value(QLatin1String("id")));

    c.customerId = json::optionalText(json, QStringLiteral("customerId"));
    // The nested id is read only when the top-level one is missing, so its type goes unchecked
    // otherwise.
    if (!c.customerId)
        c.customerId = json::optionalText(customer, QStringLiteral("id"));

    const QJsonValue customerPhone = json.value(QLatin1String("customerPhone"));
    // Presence decides, not content: an empty "customerPhone" still wins over the nested phone.
    c.phone = present(customerPhone) ? json::_string(customerPhone) : json::_string(customer.value(QLatin1String("phone")));

    const QJsonValue name = customer.value(QLatin1String("name"));
    // Needs c.phone to be set already, because a customer without a name is shown by phone number,
    // and as "Unknown" when that is empty too.
    if (present(name))
        c.name = json::_string(name);
    else
        c.name = c.phone.isEmpty() ? QStringLiteral("Unknown") : c.phone;

    const QJsonValue unread = json.value(QLatin1String("unreadCount"));
    if (present(unread)) {
        if (!unread.isDouble())
            throw FormatError("\"unreadCount\" is not a number");
        // Bounded before the cast, since converting a double outside the int range is undefined
        // behaviour. 3000000000 becomes 2147483647, and 2.9 becomes 2.
        c.unreadCount = static_cast<int>(qBound(-2147483648.0, unread.toDouble(), 2147483647.0));
    }

    const QJsonValue bot = json.value(QLatin1String("botActive"));
    // Only a literal false switches the bot off; absent, null, 0 or the text "false" leave it on.
    c.botActive = !(bot.isBool() && !bot.toBool());

    if (const auto last = json::optionalText(json, QStringLiteral("lastMessageText")))
        c.lastMessageText = json::_cleanUtf16(*last);
    c.lastMessageAt = json::_date(json.value(QLatin1String("lastMessageAt")));
    return c;
}

namespace {

// What fromJson makes of a member that must be a text or nothing; false for any other type.
bool textOrNothing(const json::PlainValue &v, std::optional<QString> *out)
{
    // `out` stays untouched here, so the caller's empty optional keeps meaning "not given".
    if (v.kind == json::PlainValue::Absent || v.kind == json::PlainValue::Null)
        return true;
    if (v.kind != json::PlainValue::Text)
        return false;
    *out = v.text;
    return true;
}

} // namespace

std::optional<Conversation> Conversation::fromPlainJson(QByteArrayView text)
{
    using json::PlainValue;
    enum { Id, CustomerId, CustomerPhone, Customer, UnreadCount, BotActive, LastMessageText, LastMessageAt, Count };
    // Same order as the enum above, which indexes both this table and `v`; a new member goes into
    // both at the same position.
    static constexpr QLatin1String names[Count] = {
        QLatin1String("id"), QLatin1String("customerId"), QLatin1String("customerPhone"), QLatin1String("customer"),
        QLatin1String("unreadCount"), QLatin1String("botActive"), QLatin1String("lastMessageText"),
        QLatin1String("lastMessageAt")};
    enum { OfCustomerId, OfCustomerName, OfCustomerPhone, CustomerCount };
    static constexpr QLatin1String customerNames[CustomerCount] = {QLatin1String("id"), QLatin1String("name"),
                                                                   QLatin1String("phone")};
    PlainValue v[Count];
    PlainValue customer[CustomerCount];
    if (!json::readPlainObject(text, names, v))
        return std::nullopt;
    // With an absent or null customer the `customer` array is never filled, and the checks below
    // rely on a default PlainValue counting as absent.
    if (v[Customer].kind == PlainValue::Object) {
        if (!json::readPlainObject(v[Customer].objectText, customerNames, customer))
            return std::nullopt;
    } else if (v[Customer].kind != PlainValue::Absent && v[Customer].kind != PlainValue::Null) {
        return std::nullopt;
    }

    Conversation c;
    std::optional<QString> id, phone, name, customerPhone, lastText;
    // Stricter than fromJson in one case: a nested phone of the wrong type gives none even when
    // "customerPhone" would win. That costs only the second read.
    if (!textOrNothing(v[Id], &id) || !textOrNothing(v[CustomerPhone], &customerPhone)
        || !textOrNothing(customer[OfCustomerPhone], &phone) || !textOrNothing(customer[OfCustomerName], &name)
        || !textOrNothing(v[LastMessageText], &lastText) || !textOrNothing(v[CustomerId], &c.customerId))
        return std::nullopt;
    // Tested after the top-level id and only without one, as in fromJson.
    if (!c.customerId && !textOrNothing(customer[OfCustomerId], &c.customerId))
        return std::nullopt;
    if (id)
        c.id = json::_cleanUtf16(*id);
    if (customerPhone)
        c.phone = json::_cleanUtf16(*customerPhone);
    else if (phone)
        c.phone = json::_cleanUtf16(*phone);
    if (name)
        c.name = json::_cleanUtf16(*name);
    else
        c.name = c.phone.isEmpty() ? QStringLiteral("Unknown") : c.phone;

    if (v[UnreadCount].kind == PlainValue::Number)
        c.unreadCount = static_cast<int>(qBound(-2147483648.0, v[UnreadCount].number, 2147483647.0));
    else if (v[UnreadCount].kind != PlainValue::Absent && v[UnreadCount].kind != PlainValue::Null)
        return std::nullopt;
    // Any kind but False keeps the bot on, the same rule as in fromJson.
    c.botActive = v[BotActive].kind != PlainValue::False;
    if (lastText)
        c.lastMessageText = json::_cleanUtf16(*lastText);

    std::optional<QString> at;
    if (!textOrNothing(v[LastMessageAt], &at))
        return std::nullopt;
    if (at)
        c.lastMessageAt = json::_dateOfText(*at);
    return c;
}

QString Conversation::initials() const { return personText::initials(name); }

Note Note::fromJson(const QJsonObject &json)
{
    Note n;
    n.content = json::_string(json.value(QLatin1String("content")));
    const QJsonObject staff = optionalObject(json, QStringLiteral("staff"));
    n.author = json::_string(staff.value(QLatin1String("name")), QStringLiteral("Staff"));
    // A missing or unreadable date becomes the time of reading, so such a note gets a new
    // createdAt on each load.
    n.createdAt = json::_date(json.value(QLatin1String("createdAt"))).value_or(QDateTime::currentDateTime());
    return n;
}

// Null and absent become an empty string before json::textOf is reached; a value of another type
// is taken in its text form instead of being refused.
static QString plainText(const QJsonValue &value)
{
    return (value.isNull() || value.isUndefined()) ? QString() : json::textOf(value);
}

SearchHit SearchHit::fromJson(const QJsonObject &json)
{
    SearchHit hit;
    hit.id = plainText(json.value(QLatin1String("id")));
    hit.title = plainText(json.value(QLatin1String("title")));
    hit.subtitle = plainText(json.value(QLatin1String("subtitle")));
    const QJsonValue matched = json.value(QLatin1String("matchedIn"));
    // The comparison is exact: "Message" or a value that is not a text counts as no message match.
    hit.matchedInMessage = matched.isString() && matched.toString() == QLatin1String("message");
    return hit;
}
