#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One server-sent event: its name and its JSON object.
struct RealtimeEvent
{
    QString type;
    QJsonObject data;

    // "conversationId" as text, or none when absent; another type throws FormatError.
    std::optional<QString> conversationId() const;
};

// Largest data block (UTF-8 bytes) kept for one event; a larger event is dropped.
inline constexpr qsizetype maxEventBytes = 1024 * 1024;

// Turns the stream's lines into events.
class SseParser
{
public:
    // One line without its terminator (a trailing "\r" is tolerated); an event when the line
    // ends a block.
    std::optional<RealtimeEvent> line(const QString &text);
    static std::optional<RealtimeEvent> decode(const QString &name, const QString &text);

    // The block being read is too large: forget it, and forget what it still appends.
    void dropEvent();

private:
    QString data;
    std::optional<QString> event;
    qsizetype dataBytes = 0;
    bool dropping = false;
};

// The byte side of the stream: splits at "\n", "\r\n" or "\r" (also when a chunk ends between
// "\r" and "\n"), decodes each line as UTF-8 and feeds the parser.
class SseStream
{
public:
    // Events completed by these bytes. Malformed UTF-8 sets `failed`; nothing is read after it.
    QList<RealtimeEvent> feed(QByteArrayView bytes);
    bool failed() const { return broken; }

private:
    void endLine(QList<RealtimeEvent> &out);

    SseParser parser;
    QByteArray pending;
    bool afterCr = false;
    bool lineTooLong = false;
    bool broken = false;
};
