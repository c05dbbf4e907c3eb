/*
 * Reads buttons, cards, a header picture and body text out of a message's JSON, whose shape varies
 * from message to message. Each reader starts from `parsedPayload` and tries the known places in a
 * fixed order, taking the first that holds a value of the right kind. The small helpers return an
 * optional, so "not there" stays distinct from "there but empty", and that difference decides
 * whether a search goes on. No state is kept: each call parses the content again unless the
 * message carries its raw object.
 */
#include "thread/template_payload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace templates {

namespace {
const QString kType = QStringLiteral("type");

// An empty string counts as present; a number, object or null under the key does not.
std::optional<QString> text(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// The order of `keys` is the order of preference. The search stops at an empty string too: with
// {"title", "header"}, an object holding title "" and header "Sale" gives "".
std::optional<QString> firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (auto t = text(o, QLatin1String(key)))
            return t;
    }
    return std::nullopt;
}

std::optional<QJsonArray> list(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    return v.isArray() ? std::optional<QJsonArray>(v.toArray()) : std::nullopt;
}

// The first component of the template object whose type is one of `types`.
std::optional<QJsonObject> component(const QJsonObject &payload, std::initializer_list<const char *> types)
{
    // `toObject()` on a missing or wrong value gives an empty object, so the chain needs no check
    // at each step.
    const auto components = list(payload.value(QLatin1String("template")).toObject(), QStringLiteral("components"));
    if (!components)
        return std::nullopt;
    // The order of the components decides, not the order of `types`: for {"BUTTONS", "ACTION"}, an
    // ACTION component that stands first is the one returned.
    for (const QJsonValue &c : *components) {
        const QString type = c.toObject().value(kType).toString();
        for (const char *t : types) {
            if (c.isObject() && type == QLatin1String(t))
                return c.toObject();
        }
    }
    return std::nullopt;
}

// Unlike `text`, this turns down an empty string, so the header search can move on to its next
// candidate.
std::optional<QString> nonEmptyLink(const QJsonValue &holder)
{
    const QJsonValue link = holder.toObject().value(QLatin1String("link"));
    if (holder.isObject() && link.isString() && !link.toString().isEmpty())
        return link.toString();
    return std::nullopt;
}
} // namespace

std::optional<QJsonObject> parsedPayload(const Message &m)
{
    // A raw object wins outright; the content is then not looked at, even if it holds JSON of its
    // own.
    if (m.raw)
        return m.raw;
    const QString trimmed = m.content.trimmed();
    // This cheap test spares ordinary text a trip through the parser. Content starting with '['
    // passes here, but an array is turned down below because it is not an object.
    if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QList<Button> templateButtonsList(const Message &m)
{
    const auto payload = parsedPayload(m);
    if (!payload)
        return {};
    // Three places are tried: the top level, a BUTTONS or ACTION component, then
    // interactive.action. A list that is present but empty ends the search and gives no buttons.
    auto buttons = list(*payload, QStringLiteral("buttons"));
    if (!buttons) {
        if (const auto c = component(*payload, {"BUTTONS", "ACTION"}))
            buttons = list(*c, QStringLiteral("buttons"));
    }
    // Also reached when a component was found but has no `buttons` list of its own.
    if (!buttons)
        buttons = list(payload->value(QLatin1String("interactive")).toObject().value(QLatin1String("action")).toObject(),
                       QStringLiteral("buttons"));
    QList<Button> out;
    for (const QJsonValue &v : buttons.value_or(QJsonArray())) {
        if (!v.isObject())
            continue;
        const QJsonObject b = v.toObject();
        // The label comes from `text`, then `label`, then `reply.title`: a button holding only a
        // reply titled "Yes" is shown as "Yes". One with none of these is still listed, as
        // "Action".
        auto label = firstText(b, {"text", "label"});
        if (!label)
            label = text(b.value(QLatin1String("reply")).toObject(), QStringLiteral("title"));
        out.append({.text = label.value_or(QStringLiteral("Action")), .url = text(b, QStringLiteral("url"))});
    }
    return out;
}

QList<Card> templateCardsList(const Message &m)
{
    const auto payload = parsedPayload(m);
    if (!payload)
        return {};
    auto cards = list(*payload, QStringLiteral("cards"));
    if (!cards)
        cards = list(*payload, QStringLiteral("carousel"));
    if (!cards) {
        if (const auto c = component(*payload, {"CAROUSEL"}))
            cards = list(*c, QStringLiteral("cards"));
    }
    QList<Card> out;
    for (const QJsonValue &v : cards.value_or(QJsonArray())) {
        if (!v.isObject())
            continue;
        const QJsonObject card = v.toObject();
        Card c;
        // The card's components are read first and its own fields only fill what they left open.
        // When several parts have the same type, the last one read sets the value.
        for (const QJsonValue &part : list(card, QStringLiteral("components")).value_or(QJsonArray())) {
            const QJsonObject p = part.toObject();
            const QString type = p.value(kType).toString();
            if (type == QLatin1String("HEADER") && p.value(QLatin1String("image")).isObject())
                c.image = text(p.value(QLatin1String("image")).toObject(), QStringLiteral("link"));
            else if (type == QLatin1String("BODY"))
                c.body = text(p, QStringLiteral("text")).value_or(QString());
        }
        // Only text values are taken here, so an `image` that is an object is passed over in
        // favour of `media` or `header`.
        if (!c.image)
            c.image = firstText(card, {"image", "media", "header"});
        c.title = firstText(card, {"title", "header"}).value_or(QString());
        // An empty body from the components counts as none, so the card's own text can still
        // replace it.
        if (c.body.isEmpty())
            c.body = firstText(card, {"body", "text"}).value_or(QString());
        out.append(c);
    }
    return out;
}

// Searches from the most direct place to the least: top-level keys, HEADER components, the
// interactive header, and last the message's own media address, which is also the answer when
// there is no payload.
std::optional<QString> templateHeaderImage(const Message &m)
{
    const auto payload = parsedPayload(m);
    if (!payload)
        return m.mediaUrl;
    // Only the first key that is there counts: an empty address does not fall through to the next.
    for (const char *key : {"headerUrl", "header_url", "image", "mediaUrl", "header_image"}) {
        const QJsonValue v = payload->value(QLatin1String(key));
        // A null value is treated like a missing key and lets the next key be tried.
        if (v.isNull() || v.isUndefined())
            continue;
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
        // Leaves only the key loop. With `headerUrl` "" and `image` set, `image` is not read, but
        // the components below still are.
        break;
    }
    const auto components = list(payload->value(QLatin1String("template")).toObject(), QStringLiteral("components"));
    for (const QJsonValue &c : components.value_or(QJsonArray())) {
        const QJsonObject o = c.toObject();
        if (!c.isObject() || o.value(kType).toString() != QLatin1String("HEADER"))
            continue;
        // Within one header the image goes before the video; a header with neither link lets the
        // next component be tried.
        if (auto link = nonEmptyLink(o.value(QLatin1String("image"))))
            return link;
        if (auto link = nonEmptyLink(o.value(QLatin1String("video"))))
            return link;
    }
    const QJsonValue header = payload->value(QLatin1String("interactive")).toObject().value(QLatin1String("header"));
    if (auto link = nonEmptyLink(header.toObject().value(QLatin1String("image"))))
        return link;
    return m.mediaUrl;
}

QString body(const Message &m)
{
    // The test is on the content, not on the payload: plain text is returned untouched even when
    // the message has a raw object. Content that looks like JSON but gives no object, such as an
    // array without a raw object, is also returned as it stands.
    const QString trimmed = m.content.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('[')))
        return m.content;
    const auto payload = parsedPayload(m);
    if (!payload)
        return m.content;
    return firstText(*payload, {"body", "text", "content"}).value_or(m.content);
}

QString headerPicture(const Message &m)
{
    // Any value found here ends the search, so the body is scanned only when neither the payload
    // nor the message gives an address.
    if (auto image = templateHeaderImage(m))
        return *image;
    // The match is greedy and ends at the last picture extension in the unbroken run, so a tail
    // such as "?w=2" after ".png" is dropped. Without a match, `captured(1)` is an empty string.
    static const QRegularExpression picture(QStringLiteral("(https?://[^\\s]+\\.(?:png|jpg|jpeg|gif|webp))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return picture.match(body(m)).captured(1);
}

// An empty address stays empty, so "no picture" does not turn into the address of the service
// itself. One slash is taken from each side before joining: root "base/" and path "/a.png" give
// "base/a.png".
QString absolute(const QString &url, const QString &baseUrl)
{
    if (url.isEmpty() || url.startsWith(QLatin1String("http")))
        return url;
    QString root = baseUrl;
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    QString path = url;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return root + QLatin1Char('/') + path;
}

} // namespace templates
