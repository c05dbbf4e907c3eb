/*
 * Turns the raw bytes of a server-sent event stream into named JSON events. SseStream cuts the
 * bytes into lines and decodes them, SseParser gathers the fields of a block, and a blank line
 * passes the block to decode(). Partial lines and blocks survive between calls, so chunks may end
 * anywhere but must be fed in order. Oversized input costs only its own event, whereas malformed
 * UTF-8 ends the stream for good.
 */
#include "realtime.h"

#include "json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

std::optional<QString> RealtimeEvent::conversationId() const
{
    return json::optionalText(data, QStringLiteral("conversationId"));
}

namespace {

// UTF-8 length of a UTF-16 text (a lone surrogate counts as the three bytes of U+FFFD).
qsizetype utf8Length(QStringView text)
{
    // Counted without encoding the text: "a", "é", "€" and an emoji outside the basic plane give 1
    // + 2 + 3 + 4 = 10.
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            n += 1;
        else if (u < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

// A line may carry its field name before a value of up to maxEventBytes.
constexpr qsizetype maxLineBytes = maxEventBytes + 256;

} // namespace

std::optional<RealtimeEvent> SseParser::line(const QString &input)
{
    QStringView text(input);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);

    // The block's state is reset before the result is decided, so a dropped or empty block leaves
    // no name, data or flag to the next one.
    if (text.isEmpty()) {
        const QString block = std::exchange(data, QString());
        const std::optional<QString> name = std::exchange(event, std::nullopt);
        const bool dropped = std::exchange(dropping, false);
        dataBytes = 0;
        if (dropped || block.isEmpty())
            return std::nullopt;
        return decode(name.value_or(QStringLiteral("message")), block);
    }
    if (text.startsWith(QLatin1Char(':')))
        return std::nullopt;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QStringView field = text.left(colon);
    QStringView value = text.mid(colon + 1);
    while (!value.isEmpty() && value.front().isSpace())
        value = value.mid(1);
    if (field == QLatin1String("event")) {
        event = value.toString();
    } else if (field == QLatin1String("data") && !dropping) {
        const qsizetype bytes = utf8Length(value);
        // A block of exactly 1048576 bytes is kept. One byte more drops it, and `dropping` then
        // ignores further data lines until the blank line.
        if (dataBytes + bytes > maxEventBytes) {
            dropEvent();
        } else {
            data += value;
            dataBytes += bytes;
        }
    }
    return std::nullopt;
}

void SseParser::dropEvent()
{
    dropping = true;
    data.clear();
    dataBytes = 0;
}

std::optional<RealtimeEvent> SseParser::decode(const QString &name, const QString &text)
{
    // "ready" is swallowed before its data is parsed, so it yields no event even with valid JSON.
    if (name == QLatin1String("ready"))
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return RealtimeEvent{name, doc.object()};
        return RealtimeEvent{name, QJsonObject()};
    }
    // The document reader takes only objects and lists at the top; a lone number, text, true,
    // false or null is still JSON. Exactly one value inside brackets tells them apart.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + utf8 + "]", &error);
    // The text 5 becomes [5] and passes as an event with an empty object; 1,2 becomes a list of
    // two and is rejected.
    if (error.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1)
        return RealtimeEvent{name, QJsonObject()};
    return std::nullopt;
}

QList<RealtimeEvent> SseStream::feed(QByteArrayView bytes)
{
    QList<RealtimeEvent> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size() && !broken; ++i) {
        const char c = bytes[i];
        // Searching bytes before decoding is sound, because the bytes of a multi-byte UTF-8
        // character are all 0x80 or above.
        if (c != '\n' && c != '\r')
            continue;
        // With the chunks "a\r" and "\nb", the first ends the line and the second starts here.
        // Taken as a terminator, this "\n" would make a blank line and close the block too early.
        if (c == '\n' && afterCr && i == start && pending.isEmpty() && !lineTooLong) {
            // The "\n" of a "\r\n" whose "\r" ended the previous line.
            afterCr = false;
            start = i + 1;
            continue;
        }
        if (!lineTooLong)
            pending.append(bytes.data() + start, i - start);
        endLine(out);
        afterCr = c == '\r';
        start = i + 1;
    }
    if (!broken && start < bytes.size()) {
        afterCr = false;
        if (!lineTooLong) {
            pending.append(bytes.data() + start, bytes.size() - start);
            if (pending.size() > maxLineBytes) {
                // Keep memory bounded: the line's event cannot be kept anyway.
                pending.clear();
                lineTooLong = true;
            }
        }
    }
    return out;
}

void SseStream::endLine(QList<RealtimeEvent> &out)
{
    // The parser must hear of the discarded line, or the block would be delivered without that
    // part.
    if (std::exchange(lineTooLong, false)) {
        pending.clear();
        parser.dropEvent();
        return;
    }
    // A long line that arrives with its terminator in one chunk skips the check in feed(), so the
    // size is tested here as well.
    if (pending.size() > maxLineBytes) {
        pending.clear();
        parser.dropEvent();
        return;
    }
    // Only whole lines get here, so a character split between chunks is complete again. Stateless
    // makes a truncated sequence an error instead of holding it for the next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(pending);
    pending.clear();
    if (decoder.hasError()) {
        broken = true;
        return;
    }
    if (std::optional<RealtimeEvent> e = parser.line(text))
        out.append(std::move(*e));
}
