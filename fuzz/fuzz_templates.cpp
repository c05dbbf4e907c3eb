// Templates, saved replies and the structured parts of template messages from any bytes: only a
// FormatError may come out of the record readers, the payload readers never fail, and filling a
// text with no values leaves it as written.
#include "fuzz_input.h"
#include "json.h"
#include "models/message.h"
#include "models/templates.h"
#include "thread/template_payload.h"

#include <QDateTime>
#include <algorithm>

using fuzzinput::mustBeClean;
using fuzzinput::tolerant;

namespace {

const QString base = QStringLiteral("http://127.0.0.1:8787/");

void checkText(const QString &text, const QStringList &values)
{
    const QList<int> numbers = templateText::placeholders(text);
    const bool ascendingDistinct = std::adjacent_find(numbers.cbegin(), numbers.cend(),
                                                      [](int a, int b) { return a >= b; }) == numbers.cend();
    if (!ascendingDistinct || templateText::filled(text, {}) != text
        || templateText::complete(text, {}) != numbers.isEmpty())
        std::abort();
    (void)templateText::filled(text, values);
    (void)templateText::complete(text, values);
}

void readPayload(const Message &m)
{
    (void)templates::parsedPayload(m);
    (void)templates::templateButtonsList(m);
    (void)templates::templateCardsList(m);
    (void)templates::templateHeaderImage(m);
    const QString picture = templates::headerPicture(m);
    (void)templates::body(m);
    (void)templates::absolute(picture, base);
}

void readAll(const QJsonObject &o, const QStringList &values)
{
    tolerant([&] {
        const MessageTemplate t = MessageTemplate::fromJson(o);
        for (const QString &s : {t.name, t.language, t.category, t.status, t.bodyContent, t.headerType})
            mustBeClean(s);
        (void)(t.approved() || t.needsHeaderMedia() || t.isCarousel());
        checkText(t.bodyContent, values);
        for (const TemplateCard &card : t.cards) {
            mustBeClean(card.body);
            checkText(card.body, values);
        }
    });
    const CannedResponse r = CannedResponse::fromJson(o);
    for (const QString &s : {r.title, r.content, r.category})
        mustBeClean(s);
    tolerant([&] { readPayload(Message::fromJson(o)); });
    tolerant([&] { (void)json::records<CannedResponse>(o, QStringLiteral("responses")); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, unsigned long size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The input's lines stand in for the values typed into the placeholders.
    const QStringList values = text.split(QLatin1Char('\n'));
    checkText(text, values);
    // A message made on the device whose text is the input (a payload may sit in the content).
    readPayload(Message::queued(QDateTime::fromMSecsSinceEpoch(0), QStringLiteral("queued-1"), text));
    for (const QJsonObject &o : fuzzinput::objectsOf(data, size))
        readAll(o, values);
    return 0;
}
