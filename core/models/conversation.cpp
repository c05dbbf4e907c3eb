#include "conversation.h"

#include "../errors.h"
#include "../json.h"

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

namespace {

// A text member or none; a value of another type fails the read.
std::optional<QString> optionalTextOf(const QJsonValue &value, const char *key)
{
    if (!present(value))
        return std::nullopt;
    if (!value.isString())
        throw FormatError("\"" + std::string(key) + "\" is not a text");
    return value.toString();
}

} // namespace

Conversation Conversation::fromJson(const QJsonObject &json)
{
    // One pass over the members: every lookup by key walks the object again, and a list of
    // thousands of conversations is read at start and after each change. Keys of a JSON object
    // are unique, so this reads exactly what lookups would.
    QJsonValue id, customerIdValue, customerValue, customerPhone, unread, bot, lastText, lastAt;
    for (auto it = json.constBegin(), end = json.constEnd(); it != end; ++it) {
        const QString key = it.key();
        if (key == QLatin1String("id"))
            id = it.value();
        else if (key == QLatin1String("customerId"))
            customerIdValue = it.value();
        else if (key == QLatin1String("customer"))
            customerValue = it.value();
        else if (key == QLatin1String("customerPhone"))
            customerPhone = it.value();
        else if (key == QLatin1String("unreadCount"))
            unread = it.value();
        else if (key == QLatin1String("botActive"))
            bot = it.value();
        else if (key == QLatin1String("lastMessageText"))
            lastText = it.value();
        else if (key == QLatin1String("lastMessageAt"))
            lastAt = it.value();
    }
    if (present(customerValue) && !customerValue.isObject())
        throw FormatError("\"customer\" is not an object");
    QJsonValue customerIdInside, customerPhoneInside, name;
    if (customerValue.isObject()) {
        const QJsonObject customer = customerValue.toObject();
        for (auto it = customer.constBegin(), end = customer.constEnd(); it != end; ++it) {
            const QString key = it.key();
            if (key == QLatin1String("id"))
                customerIdInside = it.value();
            else if (key == QLatin1String("phone"))
                customerPhoneInside = it.value();
            else if (key == QLatin1String("name"))
                name = it.value();
        }
    }

    Conversation c;
    c.id = json::_string(id);

    c.customerId = optionalTextOf(customerIdValue, "customerId");
    if (!c.customerId)
        c.customerId = optionalTextOf(customerIdInside, "id");

    c.phone = present(customerPhone) ? json::_string(customerPhone) : json::_string(customerPhoneInside);

    if (present(name))
        c.name = json::_string(name);
    else
        c.name = c.phone.isEmpty() ? QStringLiteral("Unknown") : c.phone;

    if (present(unread)) {
        if (!unread.isDouble())
            throw FormatError("\"unreadCount\" is not a number");
        c.unreadCount = static_cast<int>(qBound(-2147483648.0, unread.toDouble(), 2147483647.0));
    }

    c.botActive = !(bot.isBool() && !bot.toBool());

    if (const auto last = optionalTextOf(lastText, "lastMessageText"))
        c.lastMessageText = json::_cleanUtf16(*last);
    c.lastMessageAt = json::_date(lastAt);
    return c;
}

QString Conversation::initials() const
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList pieces = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QStringLiteral("?");
    if (pieces.size() == 1)
        return pieces.first().left(2).toUpper();
    return (pieces.first().left(1) + pieces.last().left(1)).toUpper();
}

Note Note::fromJson(const QJsonObject &json)
{
    Note n;
    n.content = json::_string(json.value(QLatin1String("content")));
    const QJsonObject staff = optionalObject(json, QStringLiteral("staff"));
    n.author = json::_string(staff.value(QLatin1String("name")), QStringLiteral("Staff"));
    n.createdAt = json::_date(json.value(QLatin1String("createdAt"))).value_or(QDateTime::currentDateTime());
    return n;
}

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
    hit.matchedInMessage = matched.isString() && matched.toString() == QLatin1String("message");
    return hit;
}
