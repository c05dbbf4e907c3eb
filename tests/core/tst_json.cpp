/*
 * Feeds small JSON texts and raw response bodies to the json readers and to ApiClient's _decode
 * and errorText, mostly to see odd input end as a replacement character, a fallback or an empty
 * result. Most tests pair a table of rows with a slot that handles one row, and parseValue turns a
 * row's text into the value a reader takes. The date and object-text tests also hold the readers
 * against Qt's own parsers, so that a difference between the two shows up. The tests share no
 * state and can run in any order.
 */
#include "api_client.h"
#include "json.h"

#include <QJsonDocument>
#include <QTest>


// Builds a QString from raw UTF-16 units (lone surrogates included).
static QString units(std::initializer_list<char16_t> list)
{
    // Appending QChar by QChar keeps every unit as given; building the text through a UTF-8
    // decoder could already replace the lone surrogates that the tests need.
    QString s;
    for (char16_t u : list)
        s.append(QChar(u));
    return s;
}

// QJsonDocument accepts only an object or an array at the top, so the text is wrapped in a list
// and its first item taken out: 5 is parsed as [5]. Text that does not parse leaves an empty list,
// and at(0) then gives an Undefined value rather than an error.
static QJsonValue parseValue(const QByteArray &jsonText)
{
    return QJsonDocument::fromJson("[" + jsonText + "]").array().at(0);
}

class TestJson : public QObject
{
    Q_OBJECT
private slots:
    void cleanUtf16_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // U+FFFD, the replacement character, expected wherever half of a surrogate pair stands
        // alone.
        const char16_t R = 0xFFFD;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain") << QStringLiteral("hello") << QStringLiteral("hello");
        QTest::newRow("emoji pair survives") << units({char16_t('a'), 0xD83D, 0xDE00, char16_t('b')}) << units({char16_t('a'), 0xD83D, 0xDE00, char16_t('b')});
        QTest::newRow("trailing high") << units({char16_t('h'), char16_t('i'), 0xD83D}) << units({char16_t('h'), char16_t('i'), R});
        QTest::newRow("high then letter") << units({0xD83D, char16_t('x')}) << units({R, char16_t('x')});
        QTest::newRow("lone low in middle") << units({char16_t('a'), 0xDE00, char16_t('b')}) << units({char16_t('a'), R, char16_t('b')});
        // The first high unit is followed by another high one, so it is alone and replaced; the
        // second pairs with the low unit and survives.
        QTest::newRow("two highs then low") << units({0xD83D, 0xD83D, 0xDE00}) << units({R, 0xD83D, 0xDE00});
        // Both halves are there but in the wrong order, which makes two lone units and so two
        // replacements.
        QTest::newRow("low then high") << units({0xDE00, 0xD83D}) << units({R, R});
        QTest::newRow("arabic untouched") << QStringLiteral("مرحبا") << QStringLiteral("مرحبا");
    }
    void cleanUtf16()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QString out = json::_cleanUtf16(input);
        QCOMPARE(out, expected);
        // One unit is replaced by one unit, so positions counted in the input still fit the
        // output.
        QCOMPARE(out.size(), input.size());
    }

    void cleanUtf16_fromJsonEscape()
    {
        // The JSON parser keeps a lone surrogate escape as a lone unit; the reader must mend it.
        const QJsonValue v = parseValue(R"("ok \ud83d")");
        // Four units, "ok " and one surrogate, confirm that the parser passed the lone half on;
        // otherwise the next check would not be testing the mending.
        QCOMPARE(v.toString().size(), 4);
        QCOMPARE(json::_string(v), units({char16_t('o'), char16_t('k'), char16_t(' '), 0xFFFD}));
    }

    void string_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        // Null takes the fallback, while in the next row an empty text counts as a value and stays
        // empty.
        QTest::newRow("null gives fallback") << QByteArray("null") << QStringLiteral("Staff") << QStringLiteral("Staff");
        QTest::newRow("empty stays empty") << QByteArray(R"("")") << QStringLiteral("Staff") << QString();
        QTest::newRow("integer") << QByteArray("5") << QString() << QStringLiteral("5");
        // A whole number is written without a fraction, however the JSON spells it.
        QTest::newRow("five point zero") << QByteArray("5.0") << QString() << QStringLiteral("5");
        QTest::newRow("fraction") << QByteArray("12.5") << QString() << QStringLiteral("12.5");
        QTest::newRow("negative") << QByteArray("-3") << QString() << QStringLiteral("-3");
        QTest::newRow("bool") << QByteArray("true") << QString() << QStringLiteral("true");
        QTest::newRow("text") << QByteArray(R"("Hi")") << QString() << QStringLiteral("Hi");
        // A list is not refused or dropped: it comes back as compact JSON text.
        QTest::newRow("list") << QByteArray("[1,2]") << QString() << QStringLiteral("[1,2]");
    }
    void string()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(json::_string(parseValue(json), fallback), expected);
    }

    void stringAbsentKey()
    {
        // Looking up a missing key gives Undefined, which is not the same as Null, so the fallback
        // has to cover both.
        QCOMPARE(json::_string(QJsonObject().value(QLatin1String("x")), QStringLiteral("d")), QStringLiteral("d"));
    }

    void date_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDateTime>("utc");
        const QDateTime t(QDate(2026, 3, 4), QTime(10, 15, 30), Qt::UTC);
        QTest::newRow("null") << QByteArray("null") << false << QDateTime();
        QTest::newRow("zulu") << QByteArray(R"("2026-03-04T10:15:30Z")") << true << t;
        QTest::newRow("millis") << QByteArray(R"("2026-03-04T10:15:30.250Z")") << true << t.addMSecs(250);
        // 14:15:30 at +04:00 is 10:15:30 UTC, the same instant as the zulu row.
        QTest::newRow("offset") << QByteArray(R"("2026-03-04T14:15:30+04:00")") << true << t;
        QTest::newRow("space separator") << QByteArray(R"("2026-03-04 10:15:30Z")") << true << t;
        QTest::newRow("garbage") << QByteArray(R"("yesterday")") << false << QDateTime();
        QTest::newRow("empty") << QByteArray(R"("")") << false << QDateTime();
        // A bare number is not taken for a count of seconds or milliseconds.
        QTest::newRow("number") << QByteArray("12") << false << QDateTime();
    }
    void date()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QDateTime, utc);
        const auto parsed = json::_date(parseValue(json));
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            // QDateTime compares instants and ignores how they are held, so the time spec needs
            // its own check: a result left in UTC would pass this line.
            QCOMPARE(parsed->toUTC(), utc);
            QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        }
    }

    // The service's usual form is read without QDateTime; every form near its edges must read
    // exactly as Qt reads it.
    void dateAgreesWithQt_data()
    {
        // No result is listed because Qt's answer is the expected one. The rows sit on or just
        // past a limit: 29 February in 2024 and in 2026, month 13, minute 60, offsets of 23:59 and
        // 24:00, and 1969-12-31T23:59:59.001Z, which is -999 ms. Others vary the fraction's
        // length, the separators and the closing letter.
        QTest::addColumn<QString>("text");
        for (const char *text : {"2024-02-29T23:59:59.999Z", "2026-02-29T10:00:00Z", "2026-13-01T00:00:00Z",
                                 "2026-03-04T24:00:00Z", "2026-03-04T10:60:00Z", "2026-03-04T10:15:60Z",
                                 "1970-01-01T00:00:00.000Z", "1969-12-31T23:59:59.001Z", "0999-01-01T00:00:00Z",
                                 "2026-03-04T10:15:30.1Z", "2026-03-04T10:15:30.12345Z", "2026-03-04T10:15:30,250Z",
                                 "2026-03-04T10:15:30.25xZ", "2026-03-04T10:15:30.250z", "2026-03-04T10:15:3aZ",
                                 "2026-03-04T10:15:30", "  2026-03-04 10:15:30.250Z  ", "2026/03/04T10:15:30Z",
                                 "9999-12-31T23:59:59.999Z", "2026-03-01T08:00:00.000+00:00", "2026-03-01T08:00:00+05:30",
                                 "2026-03-01T08:00:00.000-23:59", "2026-03-01T08:00:00.000+24:00", "2026-03-01T08:00:00.000+05:60",
                                 "2026-03-01T08:00:00.000+0530", "2026-03-01T08:00:00.000*05:30", "9999-12-31T23:59:59.999-05:00"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void dateAgreesWithQt()
    {
        QFETCH(QString, text);
        // Qt gets the text in the shape the reader is expected to see it: trimmed, and with a
        // space right after the ten characters of yyyy-MM-dd turned into T. The size is tested
        // first because at(10) needs an eleventh character.
        QString qtText = text.trimmed();
        if (qtText.size() > 10 && qtText.at(10) == QLatin1Char(' '))
            qtText[10] = QLatin1Char('T');
        const QDateTime qt = QDateTime::fromString(qtText, Qt::ISODateWithMs);
        const std::optional<QDateTime> ours = json::_date(QJsonValue(text));
        // The second reader gives the bare milliseconds and must accept and refuse exactly the
        // same texts as _date.
        const std::optional<qint64> ms = json::_epochMs(QJsonValue(text));
        QCOMPARE(ours.has_value(), qt.isValid());
        QCOMPARE(ms.has_value(), qt.isValid());
        // Both optionals are empty for a refused text, so they may be dereferenced only in here.
        if (qt.isValid()) {
            QCOMPARE(ours->toMSecsSinceEpoch(), qt.toMSecsSinceEpoch());
            QCOMPARE(ours->timeSpec(), Qt::LocalTime);
            QCOMPARE(*ms, qt.toMSecsSinceEpoch());
        }
    }

    void jsonList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("size");
        QTest::newRow("list") << QByteArray(R"(["a","b"])") << 2;
        // A text is parsed as JSON in its turn, so a list sent as a string still gives its 3
        // items. Text that holds an object, nothing or broken JSON gives an empty list, as do
        // values of other types.
        QTest::newRow("text holding list") << QByteArray(R"("[1,2,3]")") << 3;
        QTest::newRow("text holding object") << QByteArray("\"{\\\"a\\\":1}\"") << 0;
        QTest::newRow("blank text") << QByteArray(R"("   ")") << 0;
        QTest::newRow("broken text") << QByteArray("\"[1,\"") << 0;
        QTest::newRow("number") << QByteArray("7") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("object") << QByteArray(R"({"a":[1]})") << 0;
    }
    void jsonList()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, size);
        QCOMPARE(json::_jsonList(parseValue(json)).size(), size);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("keys");
        // QJsonObject::keys() returns the names in sorted order, so the expected list has to be
        // sorted too.
        QTest::newRow("object") << QByteArray(R"({"a":1,"b":2})") << QStringList{"a", "b"};
        QTest::newRow("array") << QByteArray("[1,2]") << QStringList{};
        QTest::newRow("scalar") << QByteArray("42") << QStringList{};
        QTest::newRow("invalid") << QByteArray("{oops") << QStringList{};
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("html") << QByteArray("<html>502</html>") << QStringList{};
    }
    void decode()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, keys);
        // An empty key list stands for an empty object: a body that is not a JSON object is read
        // as one with no members, and no exception is thrown.
        QCOMPARE(ApiClient::_decode(body).keys(), keys);
    }

    void errorTextUsesAnyValue_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QByteArray(R"({"error":"Nope"})") << QStringLiteral("Nope");
        // An error that is not text is turned into text; the fallback is kept for a null or absent
        // error and for a body that is not JSON.
        QTest::newRow("number") << QByteArray(R"({"error":42})") << QStringLiteral("42");
        QTest::newRow("null") << QByteArray(R"({"error":null})") << QStringLiteral("fallback");
        QTest::newRow("absent") << QByteArray(R"({})") << QStringLiteral("fallback");
        QTest::newRow("not json") << QByteArray("Bad Gateway") << QStringLiteral("fallback");
    }
    void errorTextUsesAnyValue()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(ApiClient::errorText(body, QStringLiteral("fallback")), expected);
    }

    void objectList()
    {
        const QJsonObject o = QJsonDocument::fromJson(R"({"l":[{"a":1},3,"x",{"b":2}],"n":null,"bad":5})").object();
        // Of the four items only the two objects count; 3 and "x" are skipped without an error.
        QCOMPARE(json::objectList(o, "l").size(), 2);
        QCOMPARE(json::objectList(o, "n").size(), 0);
        QCOMPARE(json::objectList(o, "absent").size(), 0);
        // Null and a missing key read as an empty list, but a value of another type, here 5,
        // throws FormatError.
        QVERIFY_THROWS_EXCEPTION(FormatError, json::objectList(o, "bad"));
    }

    // The texts of a list's objects as the body writes them; `expected` joins them with '|', and a
    // missing column value means no texts at all.
    void objectTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("compact") << QByteArray(R"({"conversations":[{"id":"a"},{"id":"b","n":[1,{"x":null}]}],"incremental":false})")
                                 << true << QByteArray(R"({"id":"a"}|{"id":"b","n":[1,{"x":null}]})");
        // The body begins with a UTF-8 byte order mark. Blanks inside an object are kept as
        // written, while those between the items belong to no text.
        QTest::newRow("spaced, as written")
            << QByteArray("\xEF\xBB\xBF {\r\n \"syncedAt\" : \"x\",\n \"conversations\" :\t[ { \"id\" : \"a\" } ,\n{}\n ] }\n ")
            << true << QByteArray(R"({ "id" : "a" }|{})");
        // Brackets inside a text must not count as nesting, so the end of each text has to be
        // found exactly: an escaped quote does not end it, but a quote after an escaped backslash
        // does.
        QTest::newRow("brackets and quotes inside texts")
            << QByteArray("{\"other\":\"}]\\\"[{\",\"conversations\":[{\"t\":\"a}\\\"],[{\\\\\"},{\"t\":\"\\\\\\\"\"}]}") << true
            << QByteArray("{\"t\":\"a}\\\"],[{\\\\\"}|{\"t\":\"\\\\\\\"\"}");
        // Only direct items of the list count: the text "{}" is not an object, and the object
        // inside [{}] lies one level too deep.
        QTest::newRow("items that are not objects") << QByteArray(R"({"conversations":[1,"{}",[{}],null,true,{"id":1},-2.5e3]})")
                                                    << true << QByteArray(R"({"id":1})");
        // An empty list is found and has no texts, which differs from a missing list, where there
        // is no result at all.
        QTest::newRow("empty list") << QByteArray(R"({"conversations":[]})") << true << QByteArray();
        QTest::newRow("missing") << QByteArray(R"({"others":[{"id":"a"}]})") << false << QByteArray();
        // With the name written twice there is no telling which list is meant, so neither is
        // returned.
        QTest::newRow("written twice") << QByteArray(R"({"conversations":[{"id":"a"}],"conversations":[{"id":"b"}]})")
                                       << false << QByteArray();
        QTest::newRow("written twice, once escaped")
            << QByteArray(R"({"conversations":[{"id":"a"}],"conversation\u0073":[{"id":"b"}]})") << false << QByteArray();
        // The escaped name is a different one, and still the body gives no result although its
        // list is in order.
        QTest::newRow("escaped other name") << QByteArray("{\"a\\\"b\":1,\"conversations\":[{\"id\":\"a\"}]}") << false << QByteArray();
        QTest::newRow("not a list") << QByteArray(R"({"conversations":null})") << false << QByteArray();
        QTest::newRow("list at the top") << QByteArray(R"([{"conversations":[]}])") << false << QByteArray();
        // The name counts only as a member of the outermost object, neither further down nor, as
        // in the row above, inside a list.
        QTest::newRow("nested deeper only") << QByteArray(R"({"page":{"conversations":[{"id":"a"}]}})") << false << QByteArray();
        QTest::newRow("garbage after") << QByteArray(R"({"conversations":[]} x)") << false << QByteArray();
        QTest::newRow("empty body") << QByteArray() << false << QByteArray();
    }
    // A body whose list is found goes through two more checks: its texts are compared with the
    // parser's objects, and it is then cut at every shorter length. The cuts stop at the trimmed
    // size, because a body that has lost only its closing blanks is still whole.
    void objectTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, found);
        QFETCH(QByteArray, expected);
        const std::optional<QList<QByteArray>> texts = json::objectTexts(body, QLatin1String("conversations"));
        QCOMPARE(texts.has_value(), found);
        if (!texts)
            return;
        QCOMPARE(texts->join('|'), expected);
        // Each text reads back as the object the parser lists at its place.
        const QList<QJsonObject> listed = json::objectList(json::_decode(body), QStringLiteral("conversations"));
        // A failed QCOMPARE returns from the function, so the loop below can use one index for
        // both lists.
        QCOMPARE(texts->size(), listed.size());
        for (qsizetype i = 0; i < listed.size(); ++i)
            QCOMPARE(QJsonDocument::fromJson(texts->at(i)).object(), listed.at(i));
        // A body cut short anywhere is not read.
        for (qsizetype cut = 0; cut < body.trimmed().size(); ++cut)
            QVERIFY2(!json::objectTexts(body.left(cut), QLatin1String("conversations")), qPrintable(QString::number(cut)));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
