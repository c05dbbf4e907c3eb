#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <span>

// Tolerant readers shared by every record: absent or null keys get defaults, times become
// local time, broken UTF-16 becomes U+FFFD.
namespace json {

// Lone surrogates become U+FFFD; the result has as many UTF-16 units as the input.
QString _cleanUtf16(const QString &text);

// Text form of a JSON value: numbers without a trailing ".0", objects and lists as compact JSON.
QString textOf(const QJsonValue &value);

// `fallback` for null or absent, otherwise the cleaned text form.
QString _string(const QJsonValue &value, const QString &fallback = QString());

// None for null, absent or unparsable; otherwise the ISO-8601 time in local time.
std::optional<QDateTime> _date(const QJsonValue &value);
// The same reading as milliseconds since the epoch, without the conversion to local time.
std::optional<qint64> _epochMs(const QJsonValue &value);

// The reading of _date for a value that is the text `text`.
std::optional<QDateTime> _dateOfText(const QString &text);

// A list as it is; a text holding a JSON list parsed; everything else an empty list.
QJsonArray _jsonList(const QJsonValue &value);

// A JSON object from a body; anything else (invalid, list, scalar, empty) gives an empty object.
QJsonObject _decode(const QByteArray &utf8Body);

// The text of each object in the list under `key` of a JSON object body, exactly as the body
// writes it, in list order; items that are not objects are left out, as objectList does. None
// when the layout leaves any doubt which list a parser would take: the body is not one object,
// the key is missing, written twice or with escapes, or its value is not a list.
std::optional<QList<QByteArray>> objectTexts(const QByteArray &body, QLatin1String key);

// Records of a list key: absent or null give none, non-objects are skipped, and a present value
// that is not a list is a FormatError.
QList<QJsonObject> objectList(const QJsonObject &object, const QString &key);

// The records of a list key, each object read by `T::fromJson`, in order (rules of objectList).
template<typename T>
QList<T> records(const QJsonObject &object, const QString &key)
{
    QList<T> out;
    for (const QJsonObject &item : objectList(object, key))
        out.append(T::fromJson(item));
    return out;
}

// A JSON object body whose keys keep the order in which they are written.
using Fields = QList<std::pair<QString, QJsonValue>>;
QByteArray encodeOrdered(const Fields &fields);

// One member of an object as readPlainObject found it: texts are decoded, numbers read, and an
// object is kept as its text, to be read in turn.
struct PlainValue
{
    enum Kind : quint8 { Absent, Null, False, True, Number, Text, Object, Array };
    Kind kind = Absent;
    double number = 0;
    QString text;
    QByteArrayView objectText;
};

// Reads `text` as one JSON object and gives the members named in `names` (each name's value at its
// index in `values`, Absent when missing), without building a document. It reads only a plain form
// that QJsonDocument is sure to read the same way, and gives false for anything else, which the
// caller then reads with QJsonDocument: a byte-order mark, a key with an escape or a wanted key
// written twice, a number with an exponent or over 15 digits, an escaped NUL, a control character,
// UTF-8 that is invalid or names a noncharacter, or values nested over 32 deep.
bool readPlainObject(QByteArrayView text, std::span<const QLatin1String> names, std::span<PlainValue> values);

// Text or none; a value of another type is a FormatError.
std::optional<QString> optionalText(const QJsonObject &object, const QString &key);

} // namespace json
