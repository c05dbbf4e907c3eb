/*
 * Supplies what a reply can be built from (templates, canned responses and suggested replies) and
 * sends a chosen template into a conversation. The reading methods fetch through _get and convert
 * the answer. Sending builds an ordered field list, posts it, then checks both the HTTP status and
 * the delivery flag in the answer.
 */
#include "api_client.h"

#include "json.h"

#include <QJsonArray>

QCoro::Task<QList<MessageTemplate>> ApiClient::templates()
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/templates?channel=WHATSAPP"));
    QList<MessageTemplate> out;
    for (const QJsonObject &item : json::objectList(body, QStringLiteral("templates"))) {
        MessageTemplate t = MessageTemplate::fromJson(item);
        // Templates that are not approved are dropped here, so callers can get fewer entries than
        // the service listed, or none.
        if (t.approved())
            out.append(std::move(t));
    }
    co_return out;
}

QCoro::Task<QList<CannedResponse>> ApiClient::cannedResponses()
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/canned-responses"));
    co_return json::records<CannedResponse>(body, QStringLiteral("responses"));
}

QCoro::Task<QStringList> ApiClient::smartReplies(QString conversationId)
{
    const QJsonObject body = co_await _get(QStringLiteral("/api/conversations/%1/smart-replies").arg(enc(conversationId)));
    const QJsonValue replies = body.value(QLatin1String("replies"));
    QStringList out;
    // No "replies" value means no suggestions and gives an empty list; a value of another type,
    // such as a string, is a malformed answer and throws.
    if (replies.isNull() || replies.isUndefined())
        co_return out;
    if (!replies.isArray())
        throw FormatError("\"replies\" is not a list");
    // Each entry is turned into text and passed through _cleanUtf16 before it is handed out.
    for (const QJsonValue &reply : replies.toArray())
        out.append(json::_cleanUtf16(json::textOf(reply)));
    co_return out;
}

QCoro::Task<void> ApiClient::sendTemplate(QList<TemplateCardValues> cards, QString conversationId,
                                          std::optional<QString> headerDocumentName,
                                          std::optional<QString> headerMediaType,
                                          std::optional<QString> headerMediaUrl, QString language,
                                          QString templateName, QString content, QStringList variables)
{
    // Meta matches the values by position, and the service reads the keys in this order:
    // optional keys are left out rather than sent as null.
    json::Fields body{
        {QStringLiteral("type"), QStringLiteral("TEMPLATE")},
        {QStringLiteral("templateName"), templateName},
        {QStringLiteral("templateVariables"), QJsonArray::fromStringList(variables)},
        {QStringLiteral("language"), language},
    };
    // Presence decides, not content: an optional holding an empty string is still sent, and only
    // an unset one leaves its key out. The three header values are tested independently of each
    // other.
    if (headerMediaUrl)
        body.append({QStringLiteral("headerMediaUrl"), *headerMediaUrl});
    if (headerMediaType)
        body.append({QStringLiteral("headerMediaType"), *headerMediaType});
    if (headerDocumentName)
        body.append({QStringLiteral("headerDocumentName"), *headerDocumentName});
    // With no cards the key is absent rather than an empty list. Otherwise each card becomes an
    // object with its image address and its own variables, in the order given.
    if (!cards.isEmpty()) {
        QJsonArray list;
        for (const TemplateCardValues &card : cards) {
            list.append(QJsonObject{{QStringLiteral("imageUrl"), card.imageUrl},
                                    {QStringLiteral("variables"), QJsonArray::fromStringList(card.variables)}});
        }
        body.append({QStringLiteral("cards"), list});
    }
    body.append({QStringLiteral("content"), content});

    const Answer answer = co_await _send("POST", QStringLiteral("/api/conversations/%1/messages").arg(enc(conversationId)), body);
    // A 401 is treated like other refusals here and gives an ApiException, not SessionExpired.
    if (answer.status > 399)
        throw ApiException(errorText(answer.body, QStringLiteral("The template was not sent")));
    const QJsonObject result = json::_decode(answer.body);
    const QJsonValue delivered = result.value(QLatin1String("delivered"));
    // The request can succeed while the template is refused: status 200 with "delivered": false
    // throws. A missing or non-boolean flag counts as delivered.
    if (delivered.isBool() && !delivered.toBool())
        throw ApiException(errorText(answer.body, QStringLiteral("Meta rejected that template")));
}
