// Any bytes through the chat record readers, the thread merge and the detail reader: nothing may
// crash or trip a sanitizer. A line break splits the input into a cached and a fresh thread.
#include "errors.h"
#include "json.h"
#include "models/conversation.h"
#include "models/message.h"
#include "models/thread.h"

#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

namespace {

// A parse failure gives a null document, whose object() is empty, so malformed bytes and a
// top-level list both come out as an empty object.
QJsonObject objectOf(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Each throwing reader has its own try block, so a FormatError from one does not keep the next
// from running. SearchHit::fromJson stands outside them: an exception from it, even a FormatError,
// escapes and ends the run.
void readAll(const QJsonObject &o)
{
    try {
        (void)Conversation::fromJson(o).initials();
    } catch (const FormatError &) {
    }
    try {
        const Message m = Message::fromJson(o);
        (void)m.resolvedMedia(QStringLiteral("http://127.0.0.1:8787/"));
        (void)m.resolvedMedia(QString());
        (void)(m.isImage() || m.isAudio() || m.isVideo() || m.isTemplate());
        (void)m.failed().withTranslation(m.content);
    } catch (const FormatError &) {
    }
    try {
        (void)Note::fromJson(o);
    } catch (const FormatError &) {
    }
    (void)SearchHit::fromJson(o);
    try {
        (void)chat::_detailFrom(o);
    } catch (const FormatError &) {
    }
}

// QString's == treats a null and an empty string as equal, so nullness is compared separately.
bool sameText(const QString &a, const QString &b) { return a == b && a.isNull() == b.isNull(); }

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

// QDateTime's == compares instants, so the same moment in UTC and in local time would pass; the
// timeSpec check tells them apart.
bool same(const Conversation &a, const Conversation &b)
{
    return sameText(a.id, b.id) && sameText(a.customerId, b.customerId) && sameText(a.name, b.name) && sameText(a.phone, b.phone)
        && a.unreadCount == b.unreadCount && a.botActive == b.botActive && sameText(a.lastMessageText, b.lastMessageText)
        && a.lastMessageAt == b.lastMessageAt && (!a.lastMessageAt || a.lastMessageAt->timeSpec() == b.lastMessageAt->timeSpec());
}

// A record read straight from the text must be the one the document gives.
void plainReadingAgrees(const QByteArray &bytes)
{
    const std::optional<Conversation> plain = Conversation::fromPlainJson(bytes);
    // No value means the plain reader declined the text, which leaves nothing to compare.
    if (!plain)
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        std::abort();
    try {
        if (!same(*plain, Conversation::fromJson(doc.object())))
            std::abort();
    } catch (const FormatError &) {
        // The plain reader accepted a record that the document reader refuses, which counts as a
        // disagreement.
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\n');
    const QJsonObject whole = objectOf(bytes);
    readAll(whole);
    plainReadingAgrees(bytes);

    // The texts a cache would store as the body writes them must read back as the listed objects.
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    // The comparison needs both readings; input that either one turns down is passed over.
    if (const auto texts = json::objectTexts(bytes, QLatin1String("conversations"));
        texts && error.error == QJsonParseError::NoError && parsed.isObject()) {
        QList<QJsonObject> listed;
        try {
            listed = json::objectList(parsed.object(), QStringLiteral("conversations"));
        } catch (const FormatError &) {
            std::abort();
        }
        if (texts->size() != listed.size())
            std::abort();
        // Texts and objects are paired by index, so a difference in order aborts too.
        for (qsizetype i = 0; i < listed.size(); ++i)
            if (QJsonDocument::fromJson(texts->at(i)).object() != listed.at(i))
                std::abort();
    }
    (void)json::_cleanUtf16(QString::fromUtf8(bytes));
    (void)json::_jsonList(QJsonValue(QString::fromUtf8(bytes)));

    // With {"a":1}, a line break and {"b":2}, `whole` is empty because the text after the first
    // object is a parse error, while `cached` holds a and `fresh` holds b. Without a line break
    // the record is merged with itself.
    const QJsonObject cached = split < 0 ? whole : objectOf(bytes.left(split));
    const QJsonObject fresh = split < 0 ? whole : objectOf(bytes.mid(split + 1));
    (void)chat::_newestMessageAt(cached);
    const QJsonObject merged = chat::_mergeThread(cached, fresh);
    (void)chat::_newestMessageAt(merged);
    // The merged thread goes through the same readers as raw input.
    readAll(merged);
    return 0;
}
