#pragma once

#include "models/conversation.h"
#include "realtime.h"

#include <QString>
#include <optional>
#include <variant>

// The realtime events the chat acts on, each read once from the stream's JSON into its own
// record; the dispatch then works on the record only.
namespace chatevent {

// A message in a conversation, from the customer or from a colleague.
struct MessageEvent
{
    std::optional<QString> conversationId;
    bool inbound = true;
    // The text for the row and the notification; "New message" when the event has none.
    QString preview;
    bool operator==(const MessageEvent &) const = default;
};

// The customer of a conversation is typing.
struct TypingEvent
{
    std::optional<QString> conversationId;
    bool operator==(const TypingEvent &) const = default;
};

// A WhatsApp call rings (with its offer) or ends.
struct CallEvent
{
    QString callId;
    bool ringing = false; // ringing with an offer to answer; otherwise it ended elsewhere
    QString offer;
    QString customerName;
    std::optional<QString> from;
    bool operator==(const CallEvent &) const = default;
};

// Something about a conversation changed; the list is read again.
struct ConversationEvent
{
    bool operator==(const ConversationEvent &) const = default;
};

// A notification the service wants shown.
struct NotificationEvent
{
    QString title;
    QString body;
    bool operator==(const NotificationEvent &) const = default;
};

using Event = std::variant<MessageEvent, TypingEvent, CallEvent, ConversationEvent, NotificationEvent>;

// The record of one event; none for an unknown type or one that cannot be read (a call without
// an id, a conversation id that is not text).
std::optional<Event> read(const RealtimeEvent &event);

// How a notification names a conversation: the name, with the phone in parentheses when it
// adds something.
QString title(const Conversation &c);

} // namespace chatevent
