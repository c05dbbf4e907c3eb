/*
 * Finds numbered placeholders in template texts, fills them and checks that none is left without a
 * value, then reads templates, cards and saved replies from JSON. filled() and complete() both
 * take their numbering from placeholders(), so the value at index k belongs to the same
 * placeholder in both.
 */
#include "templates.h"

#include "../json.h"

#include <QRegularExpression>

namespace templateText {

static const QRegularExpression &pattern()
{
    // Built once, on first use. It accepts blanks inside the braces, as in "{{ 2 }}", but only
    // digits as the name, so "{{name}}" is ordinary text.
    static const QRegularExpression re(QStringLiteral("\\{\\{\\s*(\\d+)\\s*\\}\\}"));
    return re;
}

// The number of a match, or -1 when it does not fit an int.
static int numberOf(const QRegularExpressionMatch &match)
{
    bool ok = false;
    // The number counts, not its spelling: "{{01}}" and "{{1}}" are both 1.
    const int n = match.captured(1).toInt(&ok);
    return ok ? n : -1;
}

QList<int> placeholders(const QString &text)
{
    QList<int> numbers;
    auto it = pattern().globalMatch(text);
    while (it.hasNext()) {
        const int n = numberOf(it.next());
        if (n >= 0 && !numbers.contains(n))
            numbers.append(n);
    }
    // Values are matched by ascending number, not by position in the text: "{{3}} {{1}} {{3}}"
    // gives 1, 3.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString filled(const QString &text, const QStringList &values)
{
    // For "Hi {{2}}, {{1}}" with the values A, B the numbers are 1, 2, so the result is "Hi B, A".
    const QList<int> numbers = placeholders(text);
    QString out;
    qsizetype copied = 0;
    auto it = pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype k = numbers.indexOf(numberOf(match));
        // Skipping leaves `copied` where it was, so the placeholder goes out unchanged with the
        // next stretch of text. A number too large for an int lands here as well, as its -1 is
        // never in the list.
        if (k < 0 || k >= values.size())
            continue;
        out += QStringView(text).mid(copied, match.capturedStart() - copied);
        const QString &value = values.at(k);
        // The gap is written in plain form, so "{{ 2 }}" comes out as "{{2}}".
        out += value.isEmpty() ? QStringLiteral("{{%1}}").arg(numbers.at(k)) : value;
        copied = match.capturedEnd();
    }
    out += QStringView(text).mid(copied);
    return out;
}

bool complete(const QString &text, const QStringList &values)
{
    // Surplus values are ignored, and a text without placeholders is complete even with no values.
    const qsizetype needed = placeholders(text).size();
    if (values.size() < needed)
        return false;
    for (qsizetype k = 0; k < needed; ++k) {
        if (values.at(k).trimmed().isEmpty())
            return false;
    }
    return true;
}

} // namespace templateText

TemplateCard TemplateCard::fromJson(const QJsonObject &json)
{
    TemplateCard card;
    card.body = json::_string(json.value(QLatin1String("body")));
    card.imageUrl = json::optionalText(json, QStringLiteral("imageUrl"));
    return card;
}

MessageTemplate MessageTemplate::fromJson(const QJsonObject &json)
{
    MessageTemplate t;
    t.name = json::_string(json.value(QLatin1String("name")));
    t.language = json::_string(json.value(QLatin1String("language")), t.language);
    t.category = json::_string(json.value(QLatin1String("category")), t.category);
    t.status = json::_string(json.value(QLatin1String("status")), t.status);
    t.bodyContent = json::_string(json.value(QLatin1String("bodyContent")));
    t.headerType = json::_string(json.value(QLatin1String("headerType")), t.headerType);
    // Elements that are not objects are skipped, so a list without any object leaves the template
    // a non-carousel.
    for (const QJsonValue &card : json::_jsonList(json.value(QLatin1String("cards")))) {
        if (card.isObject())
            t.cards.append(TemplateCard::fromJson(card.toObject()));
    }
    t.headerContent = json::optionalText(json, QStringLiteral("headerContent"));
    t.footerContent = json::optionalText(json, QStringLiteral("footerContent"));
    return t;
}

bool MessageTemplate::needsHeaderMedia() const
{
    const QString type = headerType.toUpper();
    return type == QLatin1String("IMAGE") || type == QLatin1String("VIDEO") || type == QLatin1String("DOCUMENT");
}

CannedResponse CannedResponse::fromJson(const QJsonObject &json)
{
    CannedResponse r;
    r.title = json::_string(json.value(QLatin1String("title")), r.title);
    r.content = json::_string(json.value(QLatin1String("content")));
    r.category = json::_string(json.value(QLatin1String("category")), r.category);
    return r;
}
