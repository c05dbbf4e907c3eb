/*
 * Checks how customer profiles, subscribers, labels and string lists are read from JSON, covering
 * defaults, fallbacks, number truncation and the type errors that must be thrown. Qt Test calls
 * each slot ending in _data first to fill a table, then runs the slot of the same name once per
 * row, fetching columns by name. Most readers are checked by flattening the parsed record into one
 * text joined with bars and comparing it with the expected column. The slots share no state, so
 * each can run alone.
 */
#include "errors.h"
#include "models/customers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Text that does not parse gives an empty object, so a typo in a row's JSON behaves like "{}" and
// shows up as unexpected defaults, not as a parse error.
static QJsonObject obj(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }
static QJsonValue valueOf(const QByteArray &text)
{
    // QJsonDocument takes only an object or array at the top level, so a bare value such as 12 is
    // wrapped as [12] and taken out again.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

class TestCustomerRecords : public QObject
{
    Q_OBJECT
private slots:
    void profileReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        // id|name|phone|orders|totalSpent|tier|points|email|lang|tags|optedOut|createdAt
        QTest::addColumn<QString>("expected");
        // Fixes the default of each field; the other rows differ from this one only where their
        // JSON says so.
        QTest::newRow("empty") << QByteArray("{}") << "|||0|0|BRONZE|0|<none>|en||no|<none>";
        QTest::newRow("name falls back to phone") << QByteArray(R"({"phone":"+96890000001"})")
                                                  << "|+96890000001|+96890000001|0|0|BRONZE|0|<none>|en||no|<none>";
        // An explicit null must act like a missing key, so the phone still stands in for the name.
        QTest::newRow("null name falls back to phone") << QByteArray(R"({"name":null,"phone":"+968"})")
                                                       << "|+968|+968|0|0|BRONZE|0|<none>|en||no|<none>";
        QTest::newRow("points truncate, spent widens") << QByteArray(R"({"loyaltyPoints":12.7,"totalSpent":30})")
                                                       << "|||0|30|BRONZE|12|<none>|en||no|<none>";
        // Separates truncation from flooring: -3.9 must give -3, where rounding down would give
        // -4.
        QTest::newRow("negative points truncate towards zero") << QByteArray(R"({"loyaltyPoints":-3.9})")
                                                               << "|||0|0|BRONZE|-3|<none>|en||no|<none>";
        // Five elements go in, and the number, text and null are skipped without an error, leaving
        // a count of 2.
        QTest::newRow("orders: only objects, in order")
            << QByteArray(R"({"orders":[{"id":"o1"},7,"x",null,{"id":"o2"}]})") << "|||2|0|BRONZE|0|<none>|en||no|<none>";
        QTest::newRow("tags take text forms") << QByteArray(R"({"tags":["VIP",3,true]})")
                                              << "|||0|0|BRONZE|0|<none>|en|VIP,3,true|no|<none>";
        QTest::newRow("opt-in false") << QByteArray(R"({"whatsappOptIn":false})") << "|||0|0|BRONZE|0|<none>|en||yes|<none>";
        // Either sign is enough to opt out: a set optOutAt wins even though whatsappOptIn is true.
        QTest::newRow("opt-in true but opted out since") << QByteArray(R"({"whatsappOptIn":true,"optOutAt":"2026-01-02T10:00:00Z"})")
                                                         << "|||0|0|BRONZE|0|<none>|en||yes|<none>";
        QTest::newRow("optOutAt null") << QByteArray(R"({"optOutAt":null})") << "|||0|0|BRONZE|0|<none>|en||no|<none>";
        // Only the JSON value false opts out; the text "false" leaves the customer opted in.
        QTest::newRow("opt-in as text false is not false") << QByteArray(R"({"whatsappOptIn":"false"})")
                                                           << "|||0|0|BRONZE|0|<none>|en||no|<none>";
        QTest::newRow("full")
            << QByteArray(R"({"id":"c1","name":"Fatma","phone":"+968","totalSpent":612.5,"loyaltyTier":"GOLD","loyaltyPoints":1840,"email":"f@x.om","preferredLang":"ar","tags":["VIP"],"createdAt":"2026-03-05T13:08:00Z"})")
            << "c1|Fatma|+968|0|612.5|GOLD|1840|f@x.om|ar|VIP|no|2026-03-05T13:08:00Z";
    }
    void profileReading()
    {
        QFETCH(QByteArray, json);
        const CustomerProfile c = CustomerProfile::fromJson(obj(json));
        const QString got = QStringList{c.id, c.name, c.phone, QString::number(c.orders.size()), QString::number(c.totalSpent),
                                        c.loyaltyTier, QString::number(c.loyaltyPoints), c.email.value_or("<none>"),
                                        c.preferredLang, c.tags.join(','), c.optedOut ? "yes" : "no",
                                        c.createdAt ? c.createdAt->toUTC().toString(Qt::ISODate) : "<none>"}
                                .join('|');
        QTEST(got, "expected");
    }

    void profileOrdersAreRead()
    {
        const CustomerProfile c = CustomerProfile::fromJson(
            obj(R"({"orders":[{"id":"o1","tour":{"name":"Wadi Shab"}},5,{"id":"o2"}]})"));
        QCOMPARE(c.orders.size(), 2);
        QCOMPARE(c.orders.at(0).id, QStringLiteral("o1"));
        QCOMPARE(c.orders.at(0).tourName, QStringLiteral("Wadi Shab"));
        // The second order has no tour, so its name falls back to "Tour". It sits at index 1
        // because the 5 between the two orders was dropped.
        QCOMPARE(c.orders.at(1).tourName, QStringLiteral("Tour"));
    }

    // Wrong types that must be refused rather than replaced by a default, in contrast to null or
    // missing keys.
    void profileTypeFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("orders an object") << QByteArray(R"({"orders":{"id":"o1"}})");
        QTest::newRow("points a text") << QByteArray(R"({"loyaltyPoints":"12"})");
        QTest::newRow("spent a bool") << QByteArray(R"({"totalSpent":true})");
        QTest::newRow("email a number") << QByteArray(R"({"email":5})");
        QTest::newRow("tags a text") << QByteArray(R"({"tags":"VIP"})");
        // The fault lies inside one order, so this row shows that an order's error passes out
        // through the profile reader.
        QTest::newRow("bad order inside") << QByteArray(R"({"orders":[{"totalAmount":"ten"}]})");
    }
    void profileTypeFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, CustomerProfile::fromJson(obj(json)));
    }

    void copyWithChangesOnlyTags()
    {
        // Every field gets a value other than its default, so one that copyWith forgot to carry
        // over would fail its comparison below.
        const CustomerProfile c = CustomerProfile::fromJson(obj(
            R"({"id":"c1","name":"N","phone":"+1","orders":[{"id":"o"}],"totalSpent":2.5,"loyaltyTier":"GOLD","loyaltyPoints":3,"email":"e@x","preferredLang":"ar","tags":["a"],"whatsappOptIn":false,"createdAt":"2026-01-01T00:00:00Z"})"));
        const CustomerProfile copy = c.copyWith({"b", "c"});
        // The extra parentheses keep the macro from splitting the braced list at its comma.
        QCOMPARE(copy.tags, (QStringList{"b", "c"}));
        QCOMPARE(c.tags, QStringList{"a"});
        QCOMPARE(copy.id, c.id);
        QCOMPARE(copy.name, c.name);
        QCOMPARE(copy.phone, c.phone);
        QCOMPARE(copy.orders.size(), 1);
        QCOMPARE(copy.totalSpent, c.totalSpent);
        QCOMPARE(copy.loyaltyTier, c.loyaltyTier);
        QCOMPARE(copy.loyaltyPoints, c.loyaltyPoints);
        QCOMPARE(copy.email, c.email);
        QCOMPARE(copy.preferredLang, c.preferredLang);
        QCOMPARE(copy.optedOut, true);
        QCOMPARE(copy.createdAt, c.createdAt);
    }

    void subscriberReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        // id|name|phone|email|optIn|tags|lang
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty: Unknown") << QByteArray("{}") << "|Unknown||<none>|in||en";
        QTest::newRow("null phone counts as absent") << QByteArray(R"({"phone":null})") << "|Unknown||<none>|in||en";
        // The fallback depends on the phone being present, not on it having text: an empty phone
        // gives an empty name, while a null one gives "Unknown".
        QTest::newRow("present empty phone") << QByteArray(R"({"phone":""})") << "|||<none>|in||en";
        QTest::newRow("phone as name") << QByteArray(R"({"phone":"+968"})") << "|+968|+968|<none>|in||en";
        QTest::newRow("opt-in false") << QByteArray(R"({"whatsappOptIn":false})") << "|Unknown||<none>|out||en";
        QTest::newRow("opt-in text false") << QByteArray(R"({"whatsappOptIn":"false"})") << "|Unknown||<none>|in||en";
        QTest::newRow("opt-in zero") << QByteArray(R"({"whatsappOptIn":0})") << "|Unknown||<none>|in||en";
        // Here the tags arrive as a text that itself holds a JSON list, which a subscriber accepts
        // but a profile refuses with FormatError.
        QTest::newRow("tags as text list") << QByteArray("{\"tags\":\"[\\\"VIP\\\",\\\"Family\\\"]\"}")
                                           << "|Unknown||<none>|in|VIP,Family|en";
        QTest::newRow("tags bare word") << QByteArray(R"({"tags":"VIP"})") << "|Unknown||<none>|in||en";
        QTest::newRow("full") << QByteArray(R"({"id":"s1","name":"Omar","phone":"+20","email":"o@x","tags":["A"],"preferredLang":"ar"})")
                              << "s1|Omar|+20|o@x|in|A|ar";
    }
    void subscriberReading()
    {
        QFETCH(QByteArray, json);
        const Subscriber s = Subscriber::fromJson(obj(json));
        const QString got = QStringList{s.id, s.name, s.phone, s.email.value_or("<none>"), s.whatsappOptIn ? "in" : "out",
                                        s.tags.join(','), s.preferredLang}
                                .join('|');
        QTEST(got, "expected");
    }

    void subscriberEmailMustBeText()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError, Subscriber::fromJson(obj(R"({"email":["a"]})")));
    }

    void labelReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("conversations");
        QTest::addColumn<int>("customers");
        QTest::newRow("empty") << QByteArray("{}") << "" << 0 << 0;
        // Counts drop their fraction, so 9.9 becomes 9 and not 10.
        QTest::newRow("counts truncate") << QByteArray(R"({"name":"VIP","conversations":9.9,"customers":2})") << "VIP" << 9 << 2;
        QTest::newRow("nulls") << QByteArray(R"({"name":null,"conversations":null,"customers":null})") << "" << 0 << 0;
    }
    void labelReading()
    {
        QFETCH(QByteArray, json);
        const Label l = Label::fromJson(obj(json));
        QTEST(l.name, "name");
        QTEST(l.conversations, "conversations");
        QTEST(l.customers, "customers");
    }

    void labelCountMustBeNumber()
    {
        // A digit text is not converted to a number, even when it would parse cleanly.
        QVERIFY_THROWS_EXCEPTION(FormatError, Label::fromJson(obj(R"({"customers":"3"})")));
    }

    void stringList_data()
    {
        QTest::addColumn<QByteArray>("value"); // one JSON value; "absent" for none
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("absent") << QByteArray("absent") << QStringList{};
        QTest::newRow("null") << QByteArray("null") << QStringList{};
        QTest::newRow("list") << QByteArray(R"(["a","b"])") << QStringList{"a", "b"};
        // A null inside a list is kept as the text "null", unlike a null in place of the whole
        // list, which gives an empty one.
        QTest::newRow("list of mixed kinds") << QByteArray(R"(["a",1,false,null])") << QStringList{"a", "1", "false", "null"};
        QTest::newRow("text holding a list") << QByteArray("\"[\\\"a\\\",\\\"b\\\"]\"") << QStringList{"a", "b"};
        // The text parses as JSON but is not a list, so the result is empty, as it is for text
        // that does not parse.
        QTest::newRow("text holding an object") << QByteArray("\"{\\\"a\\\":1}\"") << QStringList{};
        QTest::newRow("bare word") << QByteArray(R"("VIP")") << QStringList{};
        QTest::newRow("empty text") << QByteArray(R"("")") << QStringList{};
        QTest::newRow("number") << QByteArray("12") << QStringList{};
        QTest::newRow("object") << QByteArray(R"({"a":1})") << QStringList{};
    }
    void stringList()
    {
        QFETCH(QByteArray, value);
        // The marker "absent" is not JSON; it becomes Undefined, which is what QJsonObject returns
        // for a missing key.
        const QJsonValue v = value == "absent" ? QJsonValue(QJsonValue::Undefined) : valueOf(value);
        QTEST(parseStringList(v), "expected");
    }
};

// Provides a main without a GUI application, so no display is needed. The moc include after it is
// required because a Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestCustomerRecords)
#include "tst_customer_records.moc"
