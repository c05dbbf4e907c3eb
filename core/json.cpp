#include "json.h"

#include "errors.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace json {

QString _cleanUtf16(const QString &text)
{
    if (text.isEmpty())
        return text;
    const qsizetype n = text.size();
    const QChar *units = text.constData();
    // Most texts are clean: only copy when a lone surrogate is found.
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t u = units[i].unicode();
        if (!QChar::isSurrogate(u))
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1].unicode())) {
            ++i;
            continue;
        }
        break;
    }
    if (i == n)
        return text;

    QString out = text;
    QChar *dst = out.data();
    for (; i < n; ++i) {
        const char16_t u = units[i].unicode();
        if (!QChar::isSurrogate(u))
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1].unicode())) {
            ++i;
            continue;
        }
        dst[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

static QString numberText(double d)
{
    double integral = 0;
    if (std::modf(d, &integral) == 0.0 && std::fabs(d) < 9.007199254740992e15)
        return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

QString _string(const QJsonValue &value, const QString &fallback)
{
    if (value.isNull() || value.isUndefined())
        return fallback;
    return _cleanUtf16(textOf(value));
}

std::optional<QDateTime> _date(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    QString text = textOf(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Accept a space between date and time as well as "T".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QJsonArray _jsonList(const QJsonValue &value)
{
    if (value.isArray())
        return value.toArray();
    if (!value.isString())
        return {};
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    return doc.array();
}

QJsonObject _decode(const QByteArray &utf8Body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8Body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object();
}

QList<QJsonObject> objectList(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    QList<QJsonObject> out;
    if (value.isNull() || value.isUndefined())
        return out;
    if (!value.isArray())
        throw FormatError("\"" + key.toStdString() + "\" is not a list");
    const QJsonArray list = value.toArray();
    out.reserve(list.size());
    for (const QJsonValue &item : list) {
        if (item.isObject())
            out.append(item.toObject());
    }
    return out;
}

static QByteArray encodeValue(const QJsonValue &value)
{
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray encodeOrdered(const Fields &fields)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += encodeValue(fields.at(i).first);
        out += ':';
        out += encodeValue(fields.at(i).second);
    }
    out += '}';
    return out;
}

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw FormatError("\"" + key.toStdString() + "\" is not a text");
    return value.toString();
}

} // namespace json
