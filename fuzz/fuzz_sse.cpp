// The event stream's bytes, arbitrary: fed whole and in chunks whose sizes come from the input
// itself. Both ways must give the same events and the same verdict on the bytes.
#include "realtime.h"

#include <QJsonDocument>
#include <cstdlib>

namespace {

QList<QByteArray> describe(const QList<RealtimeEvent> &events)
{
    QList<QByteArray> out;
    for (const RealtimeEvent &e : events)
        out << e.type.toUtf8() + ' ' + QJsonDocument(e.data).toJson(QJsonDocument::Compact);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, unsigned long size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk size; the rest is the stream.
    const qsizetype chunk = 1 + data[0] % 17;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);

    SseStream whole;
    const QList<RealtimeEvent> all = whole.feed(bytes);

    SseStream pieces;
    QList<RealtimeEvent> stepwise;
    for (qsizetype i = 0; i < bytes.size(); i += chunk)
        stepwise += pieces.feed(bytes.sliced(i, std::min(chunk, bytes.size() - i)));

    if (whole.failed() != pieces.failed() || describe(all) != describe(stepwise))
        std::abort();
    for (const RealtimeEvent &e : all) {
        try {
            (void)e.conversationId();
        } catch (const std::exception &) {
        }
    }

    // The line parser on its own, with the input cut at line ends as text.
    SseParser parser;
    for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n')))
        (void)parser.line(line);
    return 0;
}
