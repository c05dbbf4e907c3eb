#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Placeholder operations on a template text ("{{1}}", "{{ 2 }}", …).
namespace templateText {

// The distinct placeholder numbers that occur, ascending.
QList<int> placeholders(const QString &text);

// `values` are given per placeholder that occurs, in ascending order of its number: value k fills
// every spelling of placeholders(text)[k]. An empty value leaves "{{n}}" so the gap stays visible;
// a placeholder without a value stays as written. Inserted values are never scanned again.
QString filled(const QString &text, const QStringList &values);

// Every placeholder that occurs has a value that is not blank after trimming.
bool complete(const QString &text, const QStringList &values);

} // namespace templateText

// One card of a carousel template.
struct TemplateCard
{
    QString body;
    std::optional<QString> imageUrl;

    static TemplateCard fromJson(const QJsonObject &json);

    QList<int> placeholders() const { return templateText::placeholders(body); }
    QString filled(const QStringList &values) const { return templateText::filled(body, values); }
};

// What a carousel card carries when a template is sent.
struct TemplateCardValues
{
    QString imageUrl;
    QStringList variables;
};

// A WhatsApp template as registered with Meta.
struct MessageTemplate
{
    QString name;
    QString language = QStringLiteral("en_US");
    QString category = QStringLiteral("UTILITY");
    QString status = QStringLiteral("DRAFT");
    QString bodyContent;
    QString headerType = QStringLiteral("NONE");
    QList<TemplateCard> cards;
    std::optional<QString> headerContent;
    std::optional<QString> footerContent;

    // Throws FormatError when "headerContent", "footerContent" or a card's "imageUrl" is not a text.
    static MessageTemplate fromJson(const QJsonObject &json);

    bool approved() const { return status.toUpper() == QLatin1String("APPROVED"); }
    bool isCarousel() const { return !cards.isEmpty(); }
    QList<int> placeholders() const { return templateText::placeholders(bodyContent); }
    QString filled(const QStringList &values) const { return templateText::filled(bodyContent, values); }
    QString headerMediaType() const { return headerType.toLower(); }
    bool needsHeaderMedia() const;
};

// A saved reply of the workspace.
struct CannedResponse
{
    QString title = QStringLiteral("Reply");
    QString content;
    QString category = QStringLiteral("General");

    static CannedResponse fromJson(const QJsonObject &json);
};
