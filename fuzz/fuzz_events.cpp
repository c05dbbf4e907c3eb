// A realtime event from any bytes, read the way the stream reads it (the first line is the event
// name, the rest its data), then into the chat's record of it: the reader never throws, and a
// call rings only with an offer to answer.
#include "chat_events.h"
#include "realtime.h"

#include <QJsonDocument>
#include <cstdlib>

namespace {

void readEvent(const RealtimeEvent &e)
{
    const std::optional<chatevent::Event> read = chatevent::read(e);
    if (!read)
        return;
    if (const auto *call = std::get_if<chatevent::CallEvent>(&*read)) {
        if (call->ringing && call->offer.isEmpty())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, unsigned long size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\n');
    const QString name = QString::fromUtf8(cut < 0 ? QByteArray("message") : bytes.left(cut));
    const QByteArray rest = cut < 0 ? bytes : bytes.mid(cut + 1);
    if (const std::optional<RealtimeEvent> e = SseParser::decode(name, QString::fromUtf8(rest)))
        readEvent(*e);
    // The same data under every name the chat knows.
    const QJsonObject object = QJsonDocument::fromJson(rest).object();
    for (const char *type : {"message", "typing", "call", "conversation", "notification", "ready"})
        readEvent(RealtimeEvent{QString::fromLatin1(type), object});
    return 0;
}
