/*
 * Creates messages from service JSON or on the device, sorts them into kinds and works out where
 * their media is loaded from. Device replies start as queued or pending, and a refused one is
 * replaced by the copy that failed() makes. The type is stored as received, so the kind tests
 * compare its upper-case form from kind().
 */
#include "message.h"

#include "../json.h"

#include <QRegularExpression>
#include <chrono>

qint64 deviceMicroseconds()
{
    using namespace std::chrono;
    // This is wall-clock time: it can step back when the clock is set, and two calls within one
    // microsecond give the same number.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Message Message::fromJson(const QJsonObject &json)
{
    Message m;
    m.id = json::_string(json.value(QLatin1String("id")));
    m.content = json::_string(json.value(QLatin1String("content")));
    // A missing direction falls back to inbound, but an unrecognised word ends up as outbound.
    const QString direction = json::_string(json.value(QLatin1String("direction")), QStringLiteral("INBOUND")).toUpper();
    if (direction == QLatin1String("INBOUND"))
        m.direction = MessageDirection::inbound;
    else if (direction == QLatin1String("BOT"))
        m.direction = MessageDirection::bot;
    else
        m.direction = MessageDirection::outbound;
    m.type = json::_string(json.value(QLatin1String("type")), QStringLiteral("TEXT"));
    m.status = json::_string(json.value(QLatin1String("status")), QStringLiteral("SENT"));
    // The clock is read only for a message without a readable time: each reading is a time zone lookup.
    const std::optional<QDateTime> at = json::_date(json.value(QLatin1String("createdAt")));
    m.createdAt = at ? *at : QDateTime::currentDateTime();
    m.mediaUrl = json::optionalText(json, QStringLiteral("mediaUrl"));
    // The whole object is kept, so members that have no field here stay reachable.
    m.raw = json;
    return m;
}

Message Message::queued(const QDateTime &createdAt, const QString &id, const QString &text)
{
    // The id and time come from the caller, so a queued reply keeps the identity and time it was
    // given. The type stays "TEXT".
    Message m;
    m.id = id;
    m.content = text;
    m.direction = MessageDirection::outbound;
    m.status = QStringLiteral("QUEUED");
    m.createdAt = createdAt;
    return m;
}

Message Message::pending(const QString &text)
{
    Message m;
    m.id = QStringLiteral("pending-") + QString::number(deviceMicroseconds());
    m.content = text;
    m.direction = MessageDirection::outbound;
    m.status = QStringLiteral("PENDING");
    m.createdAt = QDateTime::currentDateTime();
    return m;
}

Message Message::withTranslation(const QString &text) const
{
    Message copy = *this;
    copy.translation = text;
    return copy;
}

Message Message::failed() const
{
    // Starts from an empty message instead of a copy of this one, which is how media, translation
    // and payload fall away. A field added to Message is lost here too unless it is copied by
    // hand.
    Message copy;
    copy.id = id;
    copy.content = content;
    copy.direction = direction;
    copy.type = type;
    copy.createdAt = createdAt;
    copy.status = QStringLiteral("FAILED");
    return copy;
}

bool Message::isImage() const
{
    const QString k = kind();
    return k == QLatin1String("IMAGE") || k == QLatin1String("STICKER");
}

bool Message::isVideo() const { return kind() == QLatin1String("VIDEO"); }

bool Message::isAudio() const
{
    const QString k = kind();
    return k == QLatin1String("AUDIO") || k == QLatin1String("VOICE") || k == QLatin1String("PTT");
}

bool Message::isTemplate() const
{
    const QString k = kind();
    return k == QLatin1String("TEMPLATE") || k == QLatin1String("HSM") || k == QLatin1String("INTERACTIVE")
        || k == QLatin1String("BUTTON");
}

static std::optional<QUrl> withHost(const QString &text)
{
    const QUrl url(text);
    // A host is required, so a path alone, as results from an empty base, gives none.
    if (!url.isValid() || url.authority().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> Message::resolvedMedia(const QString &baseUrl) const
{
    if (!mediaUrl)
        return std::nullopt;
    QString media = mediaUrl->trimmed();
    if (media.isEmpty())
        return std::nullopt;
    if (media.startsWith(QLatin1String("file://"))) {
        static const QRegularExpression fileScheme(QStringLiteral("^file://+"));
        media.replace(fileScheme, QStringLiteral("/"));
    }
    // Whatever still names a local file is never loaded.
    if (media.contains(QLatin1String("file:")))
        return std::nullopt;
    // An absolute address is used as it stands; the base plays no part.
    if (media.startsWith(QLatin1String("http://")) || media.startsWith(QLatin1String("https://")))
        return withHost(media);
    QString base = baseUrl.trimmed();
    // One trailing slash is dropped here and a leading one is ensured below, so "a.png" and
    // "/a.png" give the same address without a doubled slash.
    if (!base.isEmpty() && base.startsWith(QLatin1String("http")) && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!media.startsWith(QLatin1Char('/')))
        media.prepend(QLatin1Char('/'));
    return withHost(base + media);
}
