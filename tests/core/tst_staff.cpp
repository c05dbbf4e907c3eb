/*
 * Checks how a staff record is read from JSON and which rights follow from its role. Absent and
 * null fields take defaults, while an empty name stays empty. The role text is stored as received,
 * and the rights are worked out from it when asked, so the role tests can set the field directly
 * without any JSON.
 */
#include "errors.h"
#include "models/staff.h"

#include <QJsonDocument>
#include <QTest>

// Text that does not parse gives an empty object, so a slip in a row's JSON would read like the
// "all absent" case.
static QJsonObject obj(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

class TestStaff : public QObject
{
    Q_OBJECT
private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("phone"); // "<none>" when absent
        QTest::newRow("all absent") << QByteArray("{}") << "" << "Staff" << "" << "AGENT" << "<none>";
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"name":null,"role":null,"phone":null})") << "" << "Staff" << ""
                               << "AGENT" << "<none>";
        QTest::newRow("empty name kept") << QByteArray(R"({"name":""})") << "" << "" << "" << "AGENT" << "<none>";
        // A number is accepted as an id and turned into text, 17 into "17". A phone gets no such
        // conversion: see typeFailures.
        QTest::newRow("numeric id") << QByteArray(R"({"id":17,"role":"admin"})") << "17" << "Staff" << "" << "admin"
                                    << "<none>";
        QTest::newRow("full") << QByteArray(R"({"id":"s1","name":"Noor","email":"n@x.om","role":"OWNER","phone":"+96891234567"})")
                              << "s1" << "Noor" << "n@x.om" << "OWNER" << "+96891234567";
    }
    void reading()
    {
        QFETCH(QByteArray, json);
        const Staff s = Staff::fromJson(obj(json));
        QTEST(s.id, "id");
        QTEST(s.name, "name");
        QTEST(s.email, "email");
        QTEST(s.role, "role");
        QTEST(s.phone.value_or(QStringLiteral("<none>")), "phone");
    }

    void typeFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Phone and avatar may be absent or null, but a value of another type throws instead of
        // being converted or defaulted.
        QTest::newRow("numeric phone") << QByteArray(R"({"phone":96891234567})");
        QTest::newRow("object avatar") << QByteArray(R"({"avatar":{"url":"x"}})");
        QTest::newRow("bool phone") << QByteArray(R"({"phone":false})");
    }
    void typeFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, Staff::fromJson(obj(json)));
    }

    void roles_data()
    {
        QTest::addColumn<QString>("role");
        // owner, admin, agent, finance, viewer, send+notes, tags, payments
        QTest::addColumn<QString>("expected");
        // An owner also counts as admin, agent and finance, so every digit but the fifth, viewer,
        // is 1.
        QTest::newRow("OWNER") << "OWNER" << "11110111";
        QTest::newRow("ADMIN") << "ADMIN" << "01110111";
        QTest::newRow("admin lower case") << "admin" << "01110111";
        QTest::newRow("AGENT") << "AGENT" << "00100111";
        // Finance may send messages and generate payments but not edit customer tags: the seventh
        // digit is 0.
        QTest::newRow("FINANCE") << "FINANCE" << "00010101";
        QTest::newRow("VIEWER") << "VIEWER" << "00001000";
        // An unknown role can still send messages but has no other right here; of these rows only
        // VIEWER may not send.
        QTest::newRow("other text") << "SUPPORT" << "00000100";
    }
    void roles()
    {
        QFETCH(QString, role);
        Staff s;
        s.role = role;
        QString got;
        // The order of these calls must match the order of digits listed in roles_data.
        for (bool b : {s.isOwner(), s.isAdmin(), s.isAgent(), s.isFinance(), s.isViewer(), s.canSendMessages(),
                       s.canEditCustomerTags(), s.canGeneratePayments()})
            got += b ? QLatin1Char('1') : QLatin1Char('0');
        QTEST(got, "expected");
        // Private notes follow the right to send, which is why both share one digit.
        QCOMPARE(s.canAddPrivateNotes(), s.canSendMessages());
    }
};

QTEST_GUILESS_MAIN(TestStaff)
#include "tst_staff.moc"
