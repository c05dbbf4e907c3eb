#pragma once

#include "message.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One inbox row. The chat store updates the unread count and the last message in place.
struct Conversation
{
    QString id;
    std::optional<QString> customerId;
    QString name;
    QString phone;
    int unreadCount = 0;
    bool botActive = true;
    std::optional<QString> lastMessageText;
    std::optional<QDateTime> lastMessageAt;

    // Throws FormatError when "customer" is not an object, "customerId" or "lastMessageText" is
    // not a text, or "unreadCount" is not a number.
    static Conversation fromJson(const QJsonObject &json);
    // The same record read straight from JSON text in the plain form json::readPlainObject takes and
    // with each member of the type fromJson expects; none otherwise, and fromJson then decides.
    static std::optional<Conversation> fromPlainJson(QByteArrayView text);

    // Up to two letters for the avatar; "?" for a blank name.
    QString initials() const;
};

// An internal staff note on a conversation.
struct Note
{
    QString content;
    QString author = QStringLiteral("Staff");
    QDateTime createdAt;

    // Throws FormatError when "staff" is not an object.
    static Note fromJson(const QJsonObject &json);
};

// An open conversation: its messages oldest first, its notes, and the reply-window state.
struct ConversationDetail
{
    QList<Message> messages;
    QList<Note> notes;
    bool sessionOpen = true;
    int hoursLeft = 0;
};

// One outbox row.
struct QueuedMessage
{
    QString id;
    QString conversationId;
    QString text;
    QDateTime createdAt;
};

// One hit of the global search.
struct SearchHit
{
    QString id;
    QString title;
    QString subtitle;
    bool matchedInMessage = false;

    static SearchHit fromJson(const QJsonObject &json);
};
