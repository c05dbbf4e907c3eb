/*
 * Checks the profile page's plain functions by calling them with values and comparing what they
 * return, with no service or signed-in app. Slots ending in _data fill a table, and Qt Test calls
 * the slot of the same name once per row, which fetches the columns by name. The column names and
 * types in each pair must therefore agree.
 */
#include "profile/profile_rules.h"

#include <QRegularExpression>
#include <QTest>

// What the profile page decides without a window: rights per role, the password rule, and the
// texts it builds from records.
class ProfileRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void permissions_data()
    {
        QTest::addColumn<QString>("role");
        // The flags go by position, so their order must be that of the rows profile::permissions()
        // returns.
        QTest::addColumn<QList<bool>>("allowed");
        // Send, payment links, tags, notes, bot, billing.
        QTest::newRow("owner") << "OWNER" << QList<bool>{true, true, true, true, true, true};
        QTest::newRow("admin") << "ADMIN" << QList<bool>{true, true, true, true, true, false};
        QTest::newRow("agent") << "AGENT" << QList<bool>{true, true, true, true, false, false};
        // Lower case must be matched like upper case. Finance also shows that the rights are no
        // simple ladder: it has notes but not tags.
        QTest::newRow("finance, lower case") << "finance" << QList<bool>{true, true, false, true, false, false};
        QTest::newRow("viewer") << "VIEWER" << QList<bool>{false, false, false, false, false, false};
        QTest::newRow("no staff record") << QString() << QList<bool>{false, false, false, false, false, false};
    }
    void permissions()
    {
        QFETCH(QString, role);
        QFETCH(QList<bool>, allowed);
        std::optional<Staff> staff;
        // A null role stands for having no staff record at all, so the optional stays empty
        // instead of holding a Staff with a blank role.
        if (!role.isNull()) {
            staff = Staff{};
            staff->role = role;
        }
        const auto rows = profile::permissions(staff);
        // Stops the test here if rows are lacking, before at(5) is reached. The first and last
        // texts then pin the order the flags are compared in.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(0).text, QStringLiteral("Chat Messages & Voice Notes"));
        QCOMPARE(rows.at(5).text, QStringLiteral("Workspace Billing & Plan Management"));
        QList<bool> got;
        for (const auto &r : rows)
            got.append(r.allowed);
        QCOMPARE(got, allowed);
        // Without a record the name falls back to AGENT, yet the rights do not: the table expects
        // all six to be false, while a real agent has four.
        QCOMPARE(profile::roleName(staff), role.isNull() ? QStringLiteral("AGENT") : role.toUpper());
    }

    void password_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("valid");
        QTest::newRow("seven") << "old" << "1234567" << false;
        QTest::newRow("eight") << "old" << "12345678" << true;
        // Blanks count as characters, so the new password is not trimmed before it is measured.
        QTest::newRow("eight blanks") << "old" << "        " << true;
        QTest::newRow("no current") << "" << "a long new password" << false;
        // QString counts UTF-16 units, and this character takes two: six digits and 2 make 8.
        // Counting whole characters would give 7 and refuse it.
        QTest::newRow("astral counts two, 6+2") << "old" << QStringLiteral("123456\U0001F30F") << true;
        QTest::newRow("astral counts two, 5+2") << "old" << QStringLiteral("12345\U0001F30F") << false;
    }
    void password()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(bool, valid);
        QCOMPARE(profile::passwordValid(current, next), valid);
    }

    void texts()
    {
        QCOMPARE(profile::roleLabel("SUPER_ADMIN"), QStringLiteral("super admin"));
        RegisteredDevice phone;
        // A record left at its defaults still gets a full title, before platform and kind are set.
        QCOMPARE(profile::deviceTitle(phone), QStringLiteral("iPhone · notifications"));
        phone.platform = "ANDROID";
        phone.kind = "VOIP";
        QCOMPARE(profile::deviceTitle(phone), QStringLiteral("Android · calls"));
        // 17:08 has to come out as 5:08 PM; the pattern takes either kind of space before PM.
        phone.lastSeenAt = QDateTime(QDate(2026, 3, 5), QTime(17, 8));
        // ICU puts a narrow no-break space before the day period.
        QVERIFY2(QRegularExpression(QStringLiteral("^Last seen Mar 5 5:08[ \\x{202F}]PM$")).match(profile::deviceSubtitle(phone)).hasMatch(),
                 qPrintable(profile::deviceSubtitle(phone)));
        QCOMPARE(profile::versionLine("1.0.0", 412), QStringLiteral("1.0.0 (412)"));
    }

    void siteAddress_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("shown");
        QTest::newRow("host with port") << "http://127.0.0.1:8787" << "" << "127.0.0.1:8787/privacy";
        // The slash that ends the service address must not be doubled when the page name is added.
        QTest::newRow("host") << "https://api.tolvan.example/" << "" << "api.tolvan.example/privacy";
        QTest::newRow("setting wins, scheme dropped") << "https://api.tolvan.example" << "https://tolvan.example/legal/privacy" << "tolvan.example/legal/privacy";
    }
    void siteAddress()
    {
        QFETCH(QString, service);
        QFETCH(QString, setting);
        QFETCH(QString, shown);
        QCOMPARE(profile::siteAddress(QUrl(service), "privacy", setting), shown);
    }
};

QTEST_GUILESS_MAIN(ProfileRulesTest)
#include "tst_profile_rules.moc"
