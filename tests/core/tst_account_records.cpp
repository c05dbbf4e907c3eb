/*
 * Feeds small JSON objects to the fromJson functions of the account and call models and checks the
 * fields that come out, above all the defaults for absent, null and wrongly typed values. The
 * tests are table driven: Qt Test runs a slot once for each row that the slot with the same name
 * plus "_data" has filled in. No client or service takes part, so a failure here points at the
 * parsing alone.
 */
#include "errors.h"
#include "models/account.h"
#include "models/call_history.h"

#include <QJsonDocument>
#include <QTest>

// Text that does not parse gives a null document, whose object() is empty. A typing error in a
// row's JSON therefore acts like "{}" and shows up as unexpected defaults, not as a parse error.
static QJsonObject obj(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

class TestAccountRecords : public QObject
{
    Q_OBJECT
private slots:
    // Absent and null directions count as inbound, while a text other than "inbound", in whatever
    // case, counts as outbound. So {"direction":null} gives true and {"direction":"missed"} gives
    // false.
    void callRecord_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("inbound");
        QTest::newRow("empty") << QByteArray("{}") << "Unknown" << "" << "" << true;
        QTest::newRow("inbound lower case") << QByteArray(R"({"direction":"inbound"})") << "Unknown" << "" << "" << true;
        QTest::newRow("outbound") << QByteArray(R"({"direction":"OUTBOUND"})") << "Unknown" << "" << "" << false;
        QTest::newRow("any other text is outbound") << QByteArray(R"({"direction":"missed"})") << "Unknown" << "" << "" << false;
        QTest::newRow("null direction is inbound") << QByteArray(R"({"direction":null})") << "Unknown" << "" << "" << true;
        QTest::newRow("full") << QByteArray(R"({"customerName":"Sara","customerPhone":"+968","summary":"Missed","direction":"Inbound"})")
                              << "Sara" << "+968" << "Missed" << true;
    }
    void callRecord()
    {
        QFETCH(QByteArray, json);
        const CallRecord r = CallRecord::fromJson(obj(json));
        QTEST(r.customerName, "name");
        QTEST(r.customerPhone, "phone");
        QTEST(r.summary, "summary");
        QTEST(r.inbound, "inbound");
    }

    void callTime_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("now");
        QTest::newRow("absent") << QByteArray("{}") << true;
        QTest::newRow("unparsable") << QByteArray(R"({"at":"yesterday"})") << true;
        QTest::newRow("given") << QByteArray(R"({"at":"2026-03-05T13:08:00Z"})") << false;
    }
    // A missing or unreadable time falls back to the moment of parsing. That moment can't be known
    // exactly, so it is bracketed between a clock reading taken before fromJson and one taken
    // after it.
    void callTime()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, now);
        const QDateTime before = QDateTime::currentDateTime();
        const CallRecord r = CallRecord::fromJson(obj(json));
        // Holds for the "given" row too, whose text is in UTC: the record carries local time. The
        // later comparison converts back with toUTC(), so 13:08 matches whatever time zone the
        // test machine is in.
        QCOMPARE(r.at.timeSpec(), Qt::LocalTime);
        if (now)
            QVERIFY(r.at >= before && r.at <= QDateTime::currentDateTime());
        else
            QCOMPARE(r.at.toUTC(), QDateTime(QDate(2026, 3, 5), QTime(13, 8), Qt::UTC));
    }

    // Calling is enabled by the JSON value true and nothing looser: the text "true" and the number
    // 1 both leave it off. The reason is read whether calling is on or off.
    void callingStatus_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray("{}") << false << "<none>";
        QTest::newRow("true") << QByteArray(R"({"enabled":true,"reason":"ignored"})") << true << "ignored";
        QTest::newRow("text true is not true") << QByteArray(R"({"enabled":"true"})") << false << "<none>";
        QTest::newRow("one is not true") << QByteArray(R"({"enabled":1})") << false << "<none>";
        QTest::newRow("reason") << QByteArray(R"({"enabled":false,"reason":"Waiting for Meta"})") << false << "Waiting for Meta";
    }
    void callingStatus()
    {
        QFETCH(QByteArray, json);
        const CallingStatus s = CallingStatus::fromJson(obj(json));
        QTEST(s.enabled, "enabled");
        QTEST(s.reason.value_or("<none>"), "reason");
    }

    // A reason of another type is an error, not a default. This is stricter than the text fields
    // of Workspace, where the number 7 is turned into "7".
    void callingReasonMustBeText()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError, CallingStatus::fromJson(obj(R"({"reason":42})")));
    }

    void workspace_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray("{}") << "||";
        QTest::newRow("full") << QByteArray(R"({"slug":"desert-rose","name":"Desert Rose Tours","role":"OWNER"})")
                              << "desert-rose|Desert Rose Tours|OWNER";
        QTest::newRow("numbers as text") << QByteArray(R"({"slug":7,"name":null})") << "7||";
    }
    // The three fields are joined with "|" so that one column checks them all; "7||" means slug
    // "7" with an empty name and an empty role.
    void workspace()
    {
        QFETCH(QByteArray, json);
        const Workspace w = Workspace::fromJson(obj(json));
        QTEST(QStringList({w.slug, w.name, w.role}).join('|'), "expected");
    }

    void device_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("seenNow");
        QTest::newRow("empty") << QByteArray("{}") << "|IOS|ALERT" << true;
        QTest::newRow("full") << QByteArray(R"({"id":"d1","platform":"ANDROID","kind":"VOIP","lastSeenAt":"2026-01-01T00:00:00Z"})")
                              << "d1|ANDROID|VOIP" << false;
        QTest::newRow("null last seen") << QByteArray(R"({"id":"d2","lastSeenAt":null})") << "d2|IOS|ALERT" << true;
    }
    void device()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, seenNow);
        const QDateTime before = QDateTime::currentDateTime();
        const RegisteredDevice d = RegisteredDevice::fromJson(obj(json));
        QTEST(QStringList({d.id, d.platform, d.kind}).join('|'), "expected");
        // Compared in both directions: rows with seenNow false need a time outside the window, so
        // a parser that ignored lastSeenAt would fail on the "full" row.
        QCOMPARE(d.lastSeenAt >= before && d.lastSeenAt <= QDateTime::currentDateTime(), seenNow);
    }

    // The rule is the reverse of CallingStatus: an alert is on unless the JSON value is exactly
    // false. 0, "false" and null all leave it on, as does an absent field.
    void notificationType_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QByteArray("{}") << "|Alert|" << true;
        QTest::newRow("false") << QByteArray(R"({"key":"k","label":"L","description":"D","enabled":false})") << "k|L|D" << false;
        QTest::newRow("anything but false is true") << QByteArray(R"({"enabled":0})") << "|Alert|" << true;
        QTest::newRow("text false is true") << QByteArray(R"({"enabled":"false"})") << "|Alert|" << true;
        QTest::newRow("null is true") << QByteArray(R"({"enabled":null})") << "|Alert|" << true;
    }
    void notificationType()
    {
        QFETCH(QByteArray, json);
        const NotificationType t = NotificationType::fromJson(obj(json));
        QTEST(QStringList({t.key, t.label, t.description}).join('|'), "expected");
        QTEST(t.enabled, "enabled");
        // withEnabled hands back a changed copy. Comparing it with t afterwards shows that t kept
        // its own value and that the copy carries the key and label over.
        const NotificationType flipped = t.withEnabled(!t.enabled);
        QCOMPARE(flipped.enabled, !t.enabled);
        QCOMPARE(flipped.key, t.key);
        QCOMPARE(flipped.label, t.label);
    }
};

// Starts a QCoreApplication without a GUI, so the tests need no display. The class is declared in
// a .cpp file, which is why its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestAccountRecords)
#include "tst_account_records.moc"
