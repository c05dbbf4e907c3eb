/*
 * Turns realtime events into typed ones according to their type, reading the fields from the
 * event's JSON. read() is the way in: an unknown type, a call without an id and an event that
 * raises FormatError all come back as none. The readers behind it take their text through
 * _firstText(), which tries alternative keys in order, and supply their own fallback. title()
 * stands apart and labels a conversation.
 */
#include "chat_events.h"

#include "errors.h"
#include "json.h"

namespace chatevent {

namespace {

// Text form of the first present key, or none.
std::optional<QString> _firstText(const QJsonObject &data, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = data.value(QLatin1String(key));
        // Missing and null values are passed over, but an empty string counts as present: with
        // "preview" empty and "text" set to "Hi", the preview is used and "Hi" is not.
        if (!v.isUndefined() && !v.isNull())
            return json::textOf(v);
    }
    return std::nullopt;
}

// A message event's direction: outbound only when said so and not contradicted.
bool _isOutbound(const QJsonObject &data)
{
    const QString direction = _firstText(data, {"direction", "sender"}).value_or(QString()).toLower();
    const QJsonValue fromCustomer = data.value(QLatin1String("from_customer"));
    const QJsonValue fromMe = data.value(QLatin1String("from_me"));
    // The flags count only as JSON booleans. "OUTBOUND" with from_me false is inbound, while
    // from_me given as the number 0 is ignored and leaves it outbound.
    return direction == QLatin1String("outbound") && !(fromCustomer.isBool() && fromCustomer.toBool())
        && !(fromMe.isBool() && !fromMe.toBool());
}

Event _message(const RealtimeEvent &event)
{
    MessageEvent m;
    m.conversationId = event.conversationId();
    m.inbound = !_isOutbound(event.data);
    m.preview = _firstText(event.data, {"preview", "text", "message", "content", "body"}).value_or(QStringLiteral("New message"));
    return m;
}

std::optional<Event> _call(const RealtimeEvent &event)
{
    const std::optional<QString> callId = _firstText(event.data, {"callId"});
    if (!callId)
        return std::nullopt;
    CallEvent c;
    c.callId = *callId;
    c.offer = _firstText(event.data, {"offer"}).value_or(QString());
    const QJsonValue ringing = event.data.value(QLatin1String("ringing"));
    // Without an offer there is nothing to answer, so such a call is still reported but never as
    // ringing.
    c.ringing = ringing.isBool() && ringing.toBool() && !c.offer.isEmpty();
    c.customerName = _firstText(event.data, {"customerName"}).value_or(QStringLiteral("Unknown"));
    c.from = _firstText(event.data, {"from"});
    return c;
}

} // namespace

std::optional<Event> read(const RealtimeEvent &event)
{
    try {
        if (event.type == QLatin1String("message"))
            return _message(event);
        if (event.type == QLatin1String("typing"))
            return TypingEvent{event.conversationId()};
        if (event.type == QLatin1String("call"))
            return _call(event);
        if (event.type == QLatin1String("conversation"))
            return ConversationEvent{};
        if (event.type == QLatin1String("notification")) {
            return NotificationEvent{_firstText(event.data, {"title"}).value_or(QStringLiteral("TolVan")),
                                     _firstText(event.data, {"message", "body"}).value_or(QString())};
        }
    } catch (const FormatError &) {
        // One malformed event must not stop the stream.
    }
    return std::nullopt;
}

QString title(const Conversation &c)
{
    // The name "Ana" with phone "555" gives "Ana (555)". A conversation named by its number stays
    // "555" and does not become "555 (555)".
    if (c.phone.isEmpty() || c.phone == c.name)
        return c.name;
    return c.name + QStringLiteral(" (") + c.phone + QLatin1Char(')');
}

} // namespace chatevent
