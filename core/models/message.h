#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

enum class MessageDirection { inbound, outbound, bot };

// One message of a thread. Immutable: changes are made as copies.
struct Message
{
    QString id;
    QString content;
    MessageDirection direction = MessageDirection::inbound;
    QString type = QStringLiteral("TEXT"); // as the service sent it
    QString status = QStringLiteral("SENT");
    QDateTime createdAt;
    std::optional<QString> mediaUrl;
    std::optional<QString> translation;
    std::optional<QJsonObject> raw; // none for messages made on the device

    // Throws FormatError when "mediaUrl" holds something other than a text.
    static Message fromJson(const QJsonObject &json);
    // A reply waiting in the outbox.
    static Message queued(const QDateTime &createdAt, const QString &id, const QString &text);
    // A reply sent directly whose answer is awaited; the id is "pending-<microseconds>".
    static Message pending(const QString &text);

    Message withTranslation(const QString &text) const;
    // What the thread shows after a refused or failed send: no media, no translation, no payload.
    Message failed() const;

    QString kind() const { return type.toUpper(); }
    bool isImage() const;
    bool isVideo() const;
    bool isAudio() const;
    bool isTemplate() const;

    // The media address to load, absolute; relative addresses are joined to `baseUrl`.
    // None when there is no media or the address points at a local file.
    std::optional<QUrl> resolvedMedia(const QString &baseUrl) const;
};

// Microseconds since the epoch, the suffix of ids made on the device.
qint64 deviceMicroseconds();
