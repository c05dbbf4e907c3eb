#pragma once

#include "models/message.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The structured parts of template and interactive messages, dug out of the message's JSON.
// A value of the wrong kind where a list, object or text is expected counts as absent.
namespace templates {

struct Button
{
    QString text;
    std::optional<QString> url;
    bool operator==(const Button &) const = default;
};

struct Card
{
    std::optional<QString> image;
    QString title;
    QString body;
    bool operator==(const Card &) const = default;
};

// The raw object the message was read from, else its content when that is a JSON object.
std::optional<QJsonObject> parsedPayload(const Message &m);
QList<Button> templateButtonsList(const Message &m);
QList<Card> templateCardsList(const Message &m);
std::optional<QString> templateHeaderImage(const Message &m);

// The text the template card shows: a JSON content gives way to the payload's own text.
QString body(const Message &m);
// The header picture: the header image, else the first picture address in the body.
QString headerPicture(const Message &m);
// An address that does not start with "http" is taken relative to the service.
QString absolute(const QString &url, const QString &baseUrl);

} // namespace templates
