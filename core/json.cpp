/*
 * Turns JSON bytes and values into Qt types: cleaned text, times, lists and objects. Times take a
 * hand-written fast path first and fall back to QDateTime when that path declines. Two scanners
 * work on raw text: a loose one cuts the objects out of a list and relies on the text having
 * parsed before, and a strict one reads a narrow form of a single object and checks each byte
 * itself. Both answer doubt with none or false, leaving the document parser to the caller.
 */
#include "json.h"

#include "errors.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace json {

// The first loop looks for a lone surrogate, and clean text goes back as a shared copy. The second
// loop goes on from that index, since what lies before it is known to be clean.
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
    // data() detaches `out` from `text`, so the writes leave the input alone while `units` goes on
    // reading it. One unit replaces one unit, so the indexes agree: D83D 0041 becomes FFFD 0041.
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
    // An integer below 2^53 in size is exact in a double and fits qint64, so 3.0 gives "3" and
    // -0.0 gives "0". Infinity passes the modf test too, and the bound keeps it from the cast.
    double integral = 0;
    if (std::modf(d, &integral) == 0.0 && std::fabs(d) < 9.007199254740992e15)
        return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Strings come back as they are, lone surrogates included; _string cleans them. Undefined gives
// the text "null" too, so a caller that tells absent values apart has to test before calling.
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

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date.
qint64 daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end.
    y -= m <= 2;
    // An era is 400 years or 146097 days. Taking 399 off a negative year makes the division round
    // down, so yoe stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    // Day of the March-based year: (153 * m + 2) / 5 gives the days before month m, with March as
    // 0. For 2024-03-01, doy is 0, doe is 24 * 365 + 6 = 8766, and 5 * 146097 + 8766 - 719468 =
    // 19783 days.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// -1 marks a character that is not an ASCII digit. The range is not checked here: utcStampMs
// settles the length first.
int digitsAt(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The forms the service writes, "YYYY-MM-DDTHH:MM:SS[.mmm]" followed by "Z" or "+HH:MM", read
// without QDateTime: parsing with it costs more than the rest of a record. Anything else is left to Qt.
std::optional<qint64> utcStampMs(QStringView text)
{
    const qsizetype n = text.size();
    const bool zulu = n > 0 && text[n - 1] == u'Z';
    // Length without the zone: "2024-03-01T12:00:00Z" has 20 units and gives 19, while
    // ".250+02:00" after the seconds gives 29 - 6 = 23. Other lengths, the empty text's -6
    // included, stop at the next test before a fixed position is indexed.
    const qsizetype body = zulu ? n - 1 : n - 6;
    if ((body != 19 && body != 23) || text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u' ')
        || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    int ms = 0;
    if (body == 23) {
        if (text[19] != u'.')
            return std::nullopt;
        ms = digitsAt(text, 20, 3);
    }
    int offsetMinutes = 0;
    if (!zulu) {
        const char16_t sign = text[body].unicode();
        const int offsetHours = digitsAt(text, body + 1, 2), offsetRest = digitsAt(text, body + 4, 2);
        if ((sign != u'+' && sign != u'-') || text[body + 3] != u':' || offsetHours < 0 || offsetHours > 23
            || offsetRest < 0 || offsetRest > 59)
            return std::nullopt;
        offsetMinutes = (sign == u'-' ? -1 : 1) * (offsetHours * 60 + offsetRest);
    }
    // The year bound also catches the -1 of digitsAt, and QDate::isValid catches it for month and
    // day. A year below 1000 or a second of 60 is handed on to Qt.
    if (year < 1000 || ms < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || !QDate::isValid(year, month, day))
        return std::nullopt;
    // daysFromCivil returns qint64, so the large products are formed in 64 bits. For
    // 2024-03-01T12:00:00+02:00 the minutes are (19783 * 24 + 12) * 60 - 120 = 28488120, which
    // makes 1709287200000 ms.
    return ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute - offsetMinutes) * qint64(60000) + second * 1000 + ms;
}

// Qt's own reading of every other ISO-8601 form.
QDateTime parsedByQt(const QString &trimmed)
{
    QString text = trimmed;
    // Accept a space between date and time as well as "T".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace

namespace {

// None from utcStampMs means that the form is not one it reads, not that the time is bad, so Qt
// gives the final verdict.
std::optional<qint64> epochMsOfText(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const std::optional<qint64> ms = utcStampMs(trimmed))
        return ms;
    const QDateTime parsed = parsedByQt(trimmed.toString());
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

std::optional<QDateTime> localTime(std::optional<qint64> ms)
{
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

} // namespace

std::optional<qint64> _epochMs(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // A number goes through its digits too and is read as a date text, not as a count of
    // milliseconds.
    return epochMsOfText(textOf(value));
}

std::optional<QDateTime> _date(const QJsonValue &value) { return localTime(_epochMs(value)); }

std::optional<QDateTime> _dateOfText(const QString &text) { return localTime(epochMsOfText(text)); }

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

// A failed parse and a body of {} give equal results, so an empty object does not prove that the
// body was valid.
QJsonObject _decode(const QByteArray &utf8Body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8Body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object();
}

namespace {

// A structural walk over JSON text that the parser has already accepted: it finds where values
// begin and end and reads nothing else, so it never has to judge a number or an escape.
class Span
{
public:
    explicit Span(const QByteArray &text) : p(text.constData()), end(text.constData() + text.size()) {}

    const char *p;
    const char *end;

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }
    bool take(char c)
    {
        skipSpace();
        if (p >= end || *p != c)
            return false;
        ++p;
        return true;
    }
    // From an opening quote to past the closing one; `escaped` tells whether a backslash was seen.
    bool skipString(bool *escaped = nullptr)
    {
        if (p >= end || *p != '"')
            return false;
        for (++p; p < end; ++p) {
            // The byte behind a backslash is stepped over unread, so the middle quote of "a\"b"
            // does not end the text.
            if (*p == '\\') {
                if (escaped)
                    *escaped = true;
                ++p;
            } else if (*p == '"') {
                ++p;
                return true;
            }
        }
        return false;
    }
    bool skipValue()
    {
        skipSpace();
        if (p >= end)
            return false;
        if (*p == '"')
            return skipString();
        if (*p != '{' && *p != '[') {
            // A number or a literal runs to the next separator.
            const char *start = p;
            while (p < end && *p != ',' && *p != '}' && *p != ']' && !isSpace(*p))
                ++p;
            return p > start;
        }
        // One counter serves both bracket kinds, which is enough because the parser has already
        // matched them. In [{"a":"]"}] it goes 1, 2, 1, 0, and the bracket inside the string is
        // passed by skipString.
        int depth = 0;
        while (p < end) {
            const char c = *p;
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++p;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }
};

} // namespace

std::optional<QList<QByteArray>> objectTexts(const QByteArray &body, QLatin1String key)
{
    Span s(body);
    if (s.end - s.p >= 3 && body.startsWith("\xEF\xBB\xBF"))
        s.p += 3;
    if (!s.take('{'))
        return std::nullopt;
    std::optional<QList<QByteArray>> found;
    s.skipSpace();
    if (s.p < s.end && *s.p == '}')
        return std::nullopt;
    do {
        s.skipSpace();
        const char *nameStart = s.p + 1;
        bool escaped = false;
        if (!s.skipString(&escaped))
            return std::nullopt;
        // An escaped name may spell the key in another way, and then the parser's choice is unknown.
        if (escaped)
            return std::nullopt;
        // s.p is just past the closing quote, hence the - 1. The raw bytes are compared as
        // Latin-1, which is exact for ASCII keys.
        const bool wanted = QLatin1String(nameStart, s.p - 1 - nameStart) == key;
        if (!s.take(':'))
            return std::nullopt;
        if (!wanted) {
            if (!s.skipValue())
                return std::nullopt;
            // In a do-while loop, continue goes to the condition, so the comma is still taken
            // before the next member.
            continue;
        }
        if (found || !s.take('['))
            return std::nullopt;
        found.emplace();
        s.skipSpace();
        // An empty list leaves `found` set and empty, which differs from the none of a missing
        // key.
        if (s.p < s.end && *s.p == ']') {
            ++s.p;
            continue;
        }
        do {
            s.skipSpace();
            const char *start = s.p;
            if (!s.skipValue())
                return std::nullopt;
            if (*start == '{')
                found->append(QByteArray(start, s.p - start));
        } while (s.take(','));
        if (!s.take(']'))
            return std::nullopt;
    } while (s.take(','));
    if (!s.take('}'))
        return std::nullopt;
    s.skipSpace();
    if (s.p != s.end)
        return std::nullopt;
    return found;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The mask finds the last two code points of each plane, such as 1FFFE and 1FFFF.
bool isNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// The length of the UTF-8 sequence of a non-ASCII character at `s`; 0 when it is invalid, overlong,
// a surrogate or a noncharacter.
int utf8Length(const unsigned char *s, const unsigned char *end)
{
    const unsigned char lead = *s;
    int n = 0;
    char32_t c = 0;
    // C0 and C1 could start nothing but overlong forms, so two-byte sequences need no overlong
    // check further down.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (end - s < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[i] & 0x3F);
    }
    // E2 82 AC adds up to 20AC and passes, E0 80 80 gives 0 and is overlong, and ED A0 80 gives
    // the surrogate D800.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)
        || isNoncharacter(c))
        return 0;
    return n;
}

// A strict reading of the plain form that readPlainObject describes; every function stops with false
// at the first thing outside it.
class PlainReader
{
public:
    explicit PlainReader(QByteArrayView text) : p(text.data()), end(text.data() + text.size()) {}

    const char *p;
    const char *end;

    void skipSpace()
    {
        while (p < end && Span::isSpace(*p))
            ++p;
    }
    bool atEnd()
    {
        skipSpace();
        return p == end;
    }

    // From an opening brace, with the wanted members' values filled in on the way.
    bool object(int depth, std::span<const QLatin1String> names, std::span<PlainValue> values)
    {
        return container('}', depth, [&] {
            skipSpace();
            if (p >= end || *p != '"')
                return false;
            const char *key = p + 1;
            bool escaped = false;
            // Refused even for a member nobody asked for, because an escaped name could spell a
            // wanted one.
            if (!string(nullptr, &escaped) || escaped)
                return false;
            const QLatin1String name(key, p - 1 - key);
            skipSpace();
            if (p >= end || *p != ':')
                return false;
            ++p;
            PlainValue *target = nullptr;
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] == name) {
                    target = &values[i];
                    break;
                }
            }
            // The kind doubles as the mark of a key already seen, which works because
            // readPlainObject sets each value to Absent first. A repeated key outside `names`
            // passes.
            if (target && target->kind != PlainValue::Absent)
                return false;
            return value(target, depth);
        });
    }

private:
    // From the opening bracket to past `close`, reading each member or item with `each`.
    template<typename Each>
    bool container(char close, int depth, Each each)
    {
        // The outermost object counts as 1, so 32 levels pass and the 33rd is refused; this also
        // bounds the recursion through value().
        if (depth > 32)
            return false;
        ++p;
        skipSpace();
        // The empty form is settled before the loop, so a comma must be followed by a further
        // item: [1,] fails when `each` meets the bracket.
        if (p < end && *p == close) {
            ++p;
            return true;
        }
        for (;;) {
            if (!each())
                return false;
            skipSpace();
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            if (p < end && *p == close) {
                ++p;
                return true;
            }
            return false;
        }
    }

    // Without `out` the value is checked just as strictly, but nothing is kept. The kind may be
    // set before the rest of the value fails.
    bool value(PlainValue *out, int depth)
    {
        skipSpace();
        if (p >= end)
            return false;
        switch (*p) {
        case '"':
            if (out)
                out->kind = PlainValue::Text;
            return string(out ? &out->text : nullptr);
        case '{': {
            const char *start = p;
            if (!object(depth + 1, {}, {}))
                return false;
            if (out) {
                out->kind = PlainValue::Object;
                // A view into the input, which the caller has to keep alive for as long as this is
                // used. The nested members have been checked, not stored.
                out->objectText = QByteArrayView(start, p - start);
            }
            return true;
        }
        case '[':
            if (out)
                out->kind = PlainValue::Array;
            return array(depth + 1);
        case 't':
            return literal("true", PlainValue::True, out);
        case 'f':
            return literal("false", PlainValue::False, out);
        case 'n':
            return literal("null", PlainValue::Null, out);
        default:
            return number(out);
        }
    }

    bool literal(QByteArrayView word, PlainValue::Kind kind, PlainValue *out)
    {
        if (end - p < word.size() || QByteArrayView(p, word.size()) != word)
            return false;
        p += word.size();
        if (out)
            out->kind = kind;
        return true;
    }

    bool array(int depth)
    {
        return container(']', depth, [&] { return value(nullptr, depth); });
    }

    // Up to 15 digits with no exponent: a double holds them exactly, whichever way it is read.
    bool number(PlainValue *out)
    {
        const char *start = p;
        if (p < end && *p == '-')
            ++p;
        int digits = 0;
        // A zero ends the integer part, so the 1 of 01 is left over and the container refuses it.
        if (p < end && *p == '0') {
            ++p;
            digits = 1;
        } else if (p < end && *p >= '1' && *p <= '9') {
            while (p < end && isDigit(*p)) {
                ++p;
                ++digits;
            }
        } else {
            return false;
        }
        if (p < end && *p == '.') {
            ++p;
            const char *fraction = p;
            while (p < end && isDigit(*p))
                ++p;
            if (p == fraction)
                return false;
            // Digits on both sides count, zeros too: 0.50 has three.
            digits += int(p - fraction);
        }
        if (digits > 15 || (p < end && (*p == 'e' || *p == 'E')))
            return false;
        if (out) {
            out->kind = PlainValue::Number;
            if (std::from_chars(start, p, out->number).ec != std::errc())
                return false;
        }
        return true;
    }

    // From an opening quote to past the closing one, decoding into `out` when it is given;
    // `sawEscape` tells whether the text held one.
    bool string(QString *out, bool *sawEscape = nullptr)
    {
        ++p;
        // `run` marks the start of plain bytes not yet decoded. For a\nb, "a" is added at the
        // backslash, then the line feed, and "b" at the closing quote; text without escapes is
        // decoded in one go.
        const char *run = p;
        bool escaped = false;
        for (;;) {
            if (p >= end)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"')
                break;
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const int n = utf8Length(reinterpret_cast<const unsigned char *>(p), reinterpret_cast<const unsigned char *>(end));
                if (n == 0)
                    return false;
                p += n;
                continue;
            }
            if (c != '\\') {
                ++p;
                continue;
            }
            if (out)
                out->append(QString::fromUtf8(run, p - run));
            escaped = true;
            if (end - p < 2)
                return false;
            char16_t unit = 0;
            switch (p[1]) {
            case '"': unit = u'"'; break;
            case '\\': unit = u'\\'; break;
            case '/': unit = u'/'; break;
            case 'b': unit = u'\b'; break;
            case 'f': unit = u'\f'; break;
            case 'n': unit = u'\n'; break;
            case 'r': unit = u'\r'; break;
            case 't': unit = u'\t'; break;
            case 'u': {
                if (end - p < 6)
                    return false;
                int code = 0;
                for (int i = 2; i < 6; ++i) {
                    const int h = hexDigit(p[i]);
                    if (h < 0)
                        return false;
                    code = code * 16 + h;
                }
                // A lone surrogate stays one unit, as the document parser keeps it.
                if (code == 0 || isNoncharacter(char32_t(code)))
                    return false;
                unit = char16_t(code);
                p += 4;
                break;
            }
            default:
                return false;
            }
            p += 2;
            if (out)
                out->append(QChar(unit));
            run = p;
        }
        if (out) {
            // Appending needs a text that started empty, which readPlainObject sees to.
            if (escaped)
                out->append(QString::fromUtf8(run, p - run));
            else
                *out = QString::fromUtf8(run, p - run);
        }
        if (sawEscape)
            *sawEscape = escaped;
        ++p;
        return true;
    }
};

} // namespace

bool readPlainObject(QByteArrayView text, std::span<const QLatin1String> names, std::span<PlainValue> values)
{
    // Precondition: a hit at index i in `names` writes to values[i] with no further check.
    Q_ASSERT(names.size() == values.size());
    for (PlainValue &v : values)
        v = PlainValue();
    PlainReader reader(text);
    reader.skipSpace();
    if (reader.p >= reader.end || *reader.p != '{')
        return false;
    // Text after the closing brace is refused as well. After false, `values` may be partly filled
    // and is not to be used.
    return reader.object(1, names, values) && reader.atEnd();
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
    // QJsonDocument takes an object or an array at the top, so the value travels in a list of one:
    // "a" becomes ["a"], and cutting one byte from each end leaves "a".
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray encodeOrdered(const Fields &fields)
{
    // Built by hand because QJsonObject sorts its keys. Keys pass through encodeValue for their
    // quotes and escapes, a repeated key is written twice, and no fields give {}.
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

// An empty text is a value here, not none, and lone surrogates are kept, unlike in _string.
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
