/*
 * Checks the texts that formats::date, formats::money and formats::amount return against literal
 * strings. QtTest runs initTestCase first, then calls a slot such as dates once for each row that
 * dates_data adds. The time zone set at the start stays in force for the tests that follow and is
 * the one thing they share.
 */
#include "formats.h"

#include <QTest>

class TestFormats : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Times are shown as held, so a zone far from UTC shows that nothing shifts them.
        qputenv("TZ", "America/Los_Angeles");
        // Setting the variable is not enough: tzset makes the C library read it again before the
        // tests build their local times.
        tzset();
    }

    void dates_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("expected");
        const QDateTime evening(QDate(2025, 3, 5), QTime(17, 8, 42));
        const QDateTime morning(QDate(2026, 12, 1), QTime(9, 3));
        // 17:08:42 reads 5:08 PM: the seconds are dropped and the hour has no leading zero, while
        // the minutes keep theirs.
        QTest::newRow("jm evening") << evening << "jm" << "5:08 PM";
        QTest::newRow("jm morning") << morning << "jm" << "9:03 AM";
        // Hour 0 must come out as 12, not 0, on the twelve-hour clock.
        QTest::newRow("jm midnight") << QDateTime(QDate(2026, 1, 1), QTime(0, 0)) << "jm" << "12:00 AM";
        QTest::newRow("yMMMd") << evening << "yMMMd" << "Mar 5, 2025";
        QTest::newRow("yMMMEd") << evening << "yMMMEd" << "Wed, Mar 5, 2025";
        QTest::newRow("MMMd") << morning << "MMMd" << "Dec 1";
        QTest::newRow("d MMM") << morning << "d MMM" << "1 Dec";
        QTest::newRow("E") << morning << "E" << "Tue";
        QTest::newRow("EEE d MMM") << evening << "EEE d MMM" << "Wed 5 Mar";
        QTest::newRow("EEEE d MMMM y") << morning << "EEEE d MMMM y" << "Tuesday 1 December 2026";
        QTest::newRow("UTC time shown as held") << QDateTime(QDate(2026, 12, 31), QTime(23, 30), Qt::UTC) << "yMMMd"
                                                << "Dec 31, 2026";
        QTest::newRow("invalid time") << QDateTime() << "jm" << "";
    }
    void dates()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, form);
        QTEST(formats::date(time, form), "expected");
    }

    void joinedForms()
    {
        // A list of forms gives its parts in list order with one space between them.
        const QDateTime t(QDate(2025, 3, 5), QTime(17, 8));
        QCOMPARE(formats::date(t, QStringList{"yMMMEd", "jm"}), QStringLiteral("Wed, Mar 5, 2025 5:08 PM"));
        QCOMPARE(formats::date(t, QStringList{"MMMd", "jm"}), QStringLiteral("Mar 5 5:08 PM"));
    }

    void localTimeAcrossDaylightSaving()
    {
        // A local wall-clock time keeps its fields on the day the clocks change.
        const QDateTime t(QDate(2026, 3, 8), QTime(3, 30));
        QCOMPARE(formats::date(t, "jm"), QStringLiteral("3:30 AM"));
        QCOMPARE(formats::date(t, "EEE d MMM"), QStringLiteral("Sun 8 Mar"));
    }

    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("currencyForm");
        QTest::addColumn<QString>("plainForm");
        QTest::newRow("12.5") << 12.5 << "OMR 12.500" << "12.500 OMR";
        QTest::newRow("zero") << 0.0 << "OMR 0.000" << "0.000 OMR";
        QTest::newRow("thousands grouped only in the currency form") << 1250.0 << "OMR 1,250.000" << "1250.000 OMR";
        QTest::newRow("millions") << 1234567.891 << "OMR 1,234,567.891" << "1234567.891 OMR";
        QTest::newRow("round up a fourth decimal") << 12.3456 << "OMR 12.346" << "12.346 OMR";
        QTest::newRow("round down a fourth decimal") << 12.3454 << "OMR 12.345" << "12.345 OMR";
        // Neither 2.0005 nor 0.0005 has an exact binary form, yet the decimal half must still go
        // up.
        QTest::newRow("half rounds up") << 2.0005 << "OMR 2.001" << "2.001 OMR";
        QTest::newRow("half of the smallest baisa") << 0.0005 << "OMR 0.001" << "0.001 OMR";
        QTest::newRow("carry into the units") << 9.9996 << "OMR 10.000" << "10.000 OMR";
        // The minus sign stands before the currency code in one form and before the digits in the
        // other.
        QTest::newRow("negative") << -5.25 << "-OMR 5.250" << "-5.250 OMR";
    }
    void money()
    {
        QFETCH(double, amount);
        QTEST(formats::money(amount), "currencyForm");
        QTEST(formats::amount(amount), "plainForm");
    }
};

// The class sits in a .cpp file and uses Q_OBJECT, so the generated .moc has to be included after
// it.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
