/*
 * Checks the records for message templates, their carousel cards and canned responses: first how
 * they are read from JSON, then the work on numbered placeholders in their text. Templates and
 * cards run through the same placeholder and filling tables, so both must give the same results.
 * placeholders() returns the distinct numbers in ascending order, and filled() takes its values in
 * that same order, so a value belongs to the rank of a number and not to the number itself.
 */
#include "errors.h"
#include "models/templates.h"

#include <QJsonDocument>
#include <QTest>

// Unparsable text gives an empty object, so a broken row would be read as if it were {}.
static QJsonObject obj(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

class TestTemplateRecords : public QObject
{
    Q_OBJECT
private slots:
    void templateReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        // name|language|category|status|body|headerType|header|footer|cards|approved|carousel
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty object") << QByteArray("{}") << "|en_US|UTILITY|DRAFT||NONE|<none>|<none>|0|no|no";
        QTest::newRow("nulls take defaults")
            << QByteArray(R"({"name":null,"language":null,"category":null,"status":null,"headerType":null,"headerContent":null,"cards":null})")
            << "|en_US|UTILITY|DRAFT||NONE|<none>|<none>|0|no|no";
        // The status keeps its spelling, yet approved() says yes: the comparison ignores case, the
        // stored text does not change.
        QTest::newRow("approved in lower case")
            << QByteArray(R"({"name":"hello","status":"approved","bodyContent":"Hi {{1}}","headerType":"IMAGE","headerContent":"Top","footerContent":"Bottom"})")
            << "hello|en_US|UTILITY|approved|Hi {{1}}|IMAGE|Top|Bottom|0|yes|no";
        QTest::newRow("pending is not approved") << QByteArray(R"({"status":"PENDING"})")
                                                 << "|en_US|UTILITY|PENDING||NONE|<none>|<none>|0|no|no";
        // Name and language turn numbers into text, unlike headerContent, where a number throws.
        QTest::newRow("numbers in text fields") << QByteArray(R"({"name":42,"language":7})")
                                                << "42|7|UTILITY|DRAFT||NONE|<none>|<none>|0|no|no";
        // Of the four entries the text and the number are dropped, which leaves 2 cards and makes
        // the template a carousel.
        QTest::newRow("cards as a list, non-objects skipped")
            << QByteArray("{\"cards\":[{\"body\":\"A {{1}}\"},\"junk\",3,{\"body\":\"B\",\"imageUrl\":\"https://x/b.jpg\"}]}")
            << "|en_US|UTILITY|DRAFT||NONE|<none>|<none>|2|no|yes";
        // The list may also arrive encoded as a JSON text, which is then parsed a second time.
        QTest::newRow("cards as a text holding a list")
            << QByteArray("{\"cards\":\"[{\\\"body\\\":\\\"A\\\"},{\\\"body\\\":\\\"B\\\"},{\\\"body\\\":\\\"C\\\"}]\"}")
            << "|en_US|UTILITY|DRAFT||NONE|<none>|<none>|3|no|yes";
        // Cards text that cannot be parsed costs the template its cards but does not make reading
        // fail.
        QTest::newRow("cards text that does not parse") << QByteArray("{\"cards\":\"[{oops\"}")
                                                        << "|en_US|UTILITY|DRAFT||NONE|<none>|<none>|0|no|no";
        // The inner text is valid JSON, but only a list is taken as cards; a lone object is not
        // wrapped into a list of one.
        QTest::newRow("cards text holding an object") << QByteArray("{\"cards\":\"{\\\"body\\\":\\\"A\\\"}\"}")
                                                      << "|en_US|UTILITY|DRAFT||NONE|<none>|<none>|0|no|no";
        QTest::newRow("blank cards text") << QByteArray(R"({"cards":"   "})")
                                          << "|en_US|UTILITY|DRAFT||NONE|<none>|<none>|0|no|no";
        QTest::newRow("cards a number") << QByteArray(R"({"cards":5})") << "|en_US|UTILITY|DRAFT||NONE|<none>|<none>|0|no|no";
    }
    void templateReading()
    {
        QFETCH(QByteArray, json);
        const MessageTemplate t = MessageTemplate::fromJson(obj(json));
        const QString got = QStringList{t.name, t.language, t.category, t.status, t.bodyContent, t.headerType,
                                        t.headerContent.value_or("<none>"), t.footerContent.value_or("<none>"),
                                        QString::number(t.cards.size()), t.approved() ? "yes" : "no",
                                        t.isCarousel() ? "yes" : "no"}
                                .join('|');
        QTEST(got, "expected");
    }

    void lonePairsAreCleaned()
    {
        QJsonObject o;
        // Half of a surrogate pair with no partner is not valid text, so it is replaced by U+FFFD.
        o.insert("name", QString(QChar(0xD83D)) + "x");
        // These two halves form one complete character and must come through unchanged.
        o.insert("bodyContent", QString("ok ") + QChar(0xD83D) + QChar(0xDE00));
        const MessageTemplate t = MessageTemplate::fromJson(o);
        QCOMPARE(t.name, QString(QChar(0xFFFD)) + "x");
        QCOMPARE(t.bodyContent, QString("ok ") + QChar(0xD83D) + QChar(0xDE00));
    }

    void cardReading()
    {
        const TemplateCard card = TemplateCard::fromJson(obj("{\"imageUrl\":\"https://cdn/x.jpg\"}"));
        QCOMPARE(card.body, QString());
        QCOMPARE(card.imageUrl.value_or("<none>"), QStringLiteral("https://cdn/x.jpg"));
        QVERIFY(!TemplateCard::fromJson(obj("{}")).imageUrl);
    }

    void typeFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("numeric headerContent") << QByteArray(R"({"headerContent":12})");
        QTest::newRow("object footerContent") << QByteArray(R"({"footerContent":{"a":1}})");
        // An entry that is no object is skipped, but an object with a bad field throws, and that
        // fails the whole template.
        QTest::newRow("card imageUrl a number") << QByteArray(R"({"cards":[{"imageUrl":9}]})");
    }
    void typeFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, MessageTemplate::fromJson(obj(json)));
    }

    void headerMedia_data()
    {
        QTest::addColumn<QString>("headerType");
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<bool>("needs");
        // headerMediaType() is the header type in lower case, whatever the type.
        // needsHeaderMedia() is true for image, video and document in any case, and false for the
        // other types here, though they get a media type text too.
        QTest::newRow("IMAGE") << "IMAGE" << "image" << true;
        QTest::newRow("video lower") << "video" << "video" << true;
        QTest::newRow("Document mixed") << "Document" << "document" << true;
        QTest::newRow("TEXT") << "TEXT" << "text" << false;
        QTest::newRow("NONE") << "NONE" << "none" << false;
        QTest::newRow("LOCATION") << "LOCATION" << "location" << false;
    }
    void headerMedia()
    {
        QFETCH(QString, headerType);
        MessageTemplate t;
        t.headerType = headerType;
        QTEST(t.headerMediaType(), "mediaType");
        QTEST(t.needsHeaderMedia(), "needs");
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("none") << "Thanks for booking" << QList<int>{};
        QTest::newRow("one repeated three times") << "{{1}} and {{1}} and {{1}}" << QList<int>{1};
        // Spaces inside the braces do not matter, so five placeholders come down to three numbers.
        QTest::newRow("spacing variants") << "{{1}} {{ 2 }} {{2}} {{  3}} {{3   }}" << QList<int>{1, 2, 3};
        QTest::newRow("tabs and newlines inside") << "{{\t4\n}}" << QList<int>{4};
        QTest::newRow("out of order") << "{{3}} then {{1}} then {{2}}" << QList<int>{1, 2, 3};
        // A missing number is not filled in: the list starts at 2.
        QTest::newRow("gap") << "Guide {{2}}, phone {{3}}" << QList<int>{2, 3};
        QTest::newRow("leading zero is the same number") << "{{01}} {{1}}" << QList<int>{1};
        // Only digits with optional white space around them count, between double braces; a
        // letter, a fraction or a sign rules the placeholder out.
        QTest::newRow("not placeholders") << "{1} {{x}} {{ }} {{1.5}} {{-1}}" << QList<int>{};
        // 99999999999 does not fit a 32-bit int, whose largest value is 2147483647, so it is left
        // out and the valid 2 remains.
        QTest::newRow("too large to count") << "{{99999999999}} {{2}}" << QList<int>{2};
    }
    void placeholders()
    {
        QFETCH(QString, body);
        MessageTemplate t;
        t.bodyContent = body;
        QTEST(t.placeholders(), "expected");
        TemplateCard card;
        card.body = body;
        QTEST(card.placeholders(), "expected");
    }

    void filling_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("complete");
        QTest::newRow("two values") << "Hi {{1}}, booking {{2}}" << QStringList{"Sara", "DR-1"} << "Hi Sara, booking DR-1" << true;
        QTest::newRow("both spellings of 2") << "{{1}}: {{2}} / {{ 2 }}" << QStringList{"a", "b"} << "a: b / b" << true;
        QTest::newRow("repeated three times") << "{{1}}-{{1}}-{{ 1 }}" << QStringList{"x"} << "x-x-x" << true;
        // An empty value leaves its placeholder standing, rewritten without inner spaces: {{ 2 }}
        // comes back as {{2}}.
        QTest::newRow("empty value keeps the gap") << "Hi {{1}}, booking {{ 2 }}" << QStringList{"Sara", ""}
                                                   << "Hi Sara, booking {{2}}" << false;
        // The three spaces are inserted as given, so four follow "Hi", but complete() does not
        // count a blank value as filled in.
        QTest::newRow("blank value is not complete") << "Hi {{1}}" << QStringList{"   "} << "Hi    " << false;
        // Here there is no value at all for 2, and the placeholder keeps its own spelling, unlike
        // the row with an empty value.
        QTest::newRow("fewer values than placeholders") << "{{1}} {{ 2 }}" << QStringList{"a"} << "a {{ 2 }}" << false;
        // The numbers found are 2 and 3, so the first value goes to {{2}} and the second to {{3}};
        // using the number as a position would miss both.
        QTest::newRow("gap numbers get their own fields") << "Guide {{2}}, phone {{3}}" << QStringList{"Salim", "+968 9000"}
                                                          << "Guide Salim, phone +968 9000" << true;
        // The text is filled in one pass. Replacing one number after another would turn this into
        // "{{2}} and {{2}}" and then into "b and b".
        QTest::newRow("value holding a placeholder is not filled again") << "{{1}} and {{2}}" << QStringList{"{{2}}", "b"}
                                                                         << "{{2}} and b" << true;
        QTest::newRow("no placeholders") << "Plain text" << QStringList{} << "Plain text" << true;
        QTest::newRow("extra values ignored") << "Hi {{1}}" << QStringList{"a", "b"} << "Hi a" << true;
    }
    void filling()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, values);
        MessageTemplate t;
        t.bodyContent = body;
        QTEST(t.filled(values), "expected");
        TemplateCard card;
        card.body = body;
        QTEST(card.filled(values), "expected");
        // complete() takes the raw body and the values, not the filled text, so a placeholder that
        // came in through a value does not make it false.
        QTEST(templateText::complete(body, values), "complete");
    }

    void cannedReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("category");
        // Title and category have default words, content is just empty.
        QTest::newRow("empty") << QByteArray("{}") << "Reply" << "" << "General";
        QTest::newRow("nulls") << QByteArray(R"({"title":null,"content":null,"category":null})") << "Reply" << "" << "General";
        QTest::newRow("full") << QByteArray(R"({"title":"Pickup","content":"At 7","category":"Bookings"})") << "Pickup"
                              << "At 7" << "Bookings";
        // The default title stands in for an absent or null title, not for an empty one.
        QTest::newRow("empty title kept") << QByteArray(R"({"title":""})") << "" << "" << "General";
    }
    void cannedReading()
    {
        QFETCH(QByteArray, json);
        const CannedResponse r = CannedResponse::fromJson(obj(json));
        QTEST(r.title, "title");
        QTEST(r.content, "content");
        QTEST(r.category, "category");
    }
};

QTEST_GUILESS_MAIN(TestTemplateRecords)
#include "tst_template_records.moc"
