/*
 * Checks the inbox's display, ordering and lookup rules by calling the functions in the inbox
 * namespace directly on hand-built values, with no store or window behind them. Most cases are
 * tables: a slot ending in _data fills the rows, and Qt Test runs the slot of the same name once
 * per row, fetching columns by name.
 */
#include "inbox/inbox_rules.h"

#include <QTest>

static Conversation row(const QString &id, int unread, const QDateTime &at, bool botActive = true)
{
    Conversation c;
    c.id = id;
    c.name = id;
    c.unreadCount = unread;
    c.botActive = botActive;
    // An invalid time, as the phone cases pass with {}, leaves lastMessageAt at its default.
    if (at.isValid())
        c.lastMessageAt = at;
    return c;
}

class TestInboxRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Local times depend on the zone, so it is fixed before the first case; tzset() makes the
        // C library read the new value.
        qputenv("TZ", "Asia/Muscat");
        tzset();
    }

    void stamp_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        const QDateTime now(QDate(2026, 12, 15), QTime(10, 0));
        QTest::newRow("none") << QDateTime() << QString();
        QTest::newRow("earlier today") << QDateTime(QDate(2026, 12, 15), QTime(8, 5)) << QStringLiteral("8:05 AM");
        // Only 10 hours 1 minute before now, yet no clock time: "today" goes by calendar date, not
        // by elapsed hours.
        QTest::newRow("23:59 yesterday") << QDateTime(QDate(2026, 12, 14), QTime(23, 59)) << QStringLiteral("Mon");
        // This is 8 Dec 11:00 and the next row 8 Dec 09:00. The same date reads "Tue" or "8 Dec",
        // so the weekday form ends at seven elapsed days.
        QTest::newRow("6 days 23 hours") << now.addDays(-6).addSecs(-23 * 3600) << QStringLiteral("Tue");
        QTest::newRow("7 days 1 hour") << now.addDays(-7).addSecs(-3600) << QStringLiteral("8 Dec");
    }
    void stamp()
    {
        QFETCH(QDateTime, time);
        // Must equal the now in stamp_data(), which the expected texts are worked out from.
        const QDateTime now(QDate(2026, 12, 15), QTime(10, 0));
        const std::optional<QDateTime> t = time.isValid() ? std::optional(time) : std::nullopt;
        QTEST(inbox::stamp(t, now), "expected");
    }

    void greeting_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("11:59") << 11 << "Noor Al-Rawahi" << "Good morning, Noor";
        QTest::newRow("12:00") << 12 << "Noor" << "Good afternoon, Noor";
        QTest::newRow("16:59") << 16 << "  Noor  Al-Rawahi " << "Good afternoon, Noor";
        QTest::newRow("17:00") << 17 << "Noor" << "Good evening, Noor";
        QTest::newRow("blank name") << 9 << "   " << "Good morning";
    }
    void greeting()
    {
        QFETCH(int, hour);
        QFETCH(QString, name);
        QTEST(inbox::greetingFor(hour, name), "expected");
    }

    void counters()
    {
        QCOMPARE(inbox::unreadPill(99), QStringLiteral("99"));
        QCOMPARE(inbox::unreadPill(100), QStringLiteral("99+"));
        // Unlike the pill, this count stops at 99 without a plus.
        QCOMPARE(inbox::bottomBarCount(100), QStringLiteral("99"));
        QCOMPARE(inbox::bottomBarCount(7), QStringLiteral("7"));
    }

    void waitingLongestFirst()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QList<Conversation> list{
            row("read-old", 0, now.addDays(-3)),
            row("today-5", 5, now.addSecs(-60)),
            row("read-new", 0, now.addSecs(-30)),
            row("lastweek-1", 1, now.addDays(-7)),
        };
        // Unread conversations come first, the longest waiting on top; read ones follow, newest
        // first.
        std::stable_sort(list.begin(), list.end(), inbox::waitingBefore);
        QStringList order;
        for (const Conversation &c : list)
            order << c.id;
        QCOMPARE(order, (QStringList{"lastweek-1", "today-5", "read-new", "read-old"}));
    }

    void query_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("name any case") << "SALIM" << true;
        QTest::newRow("phone") << "9123" << true;
        QTest::newRow("preview") << "tomorrow" << true;
        QTest::newRow("blank run inside name") << " " << true;
        // The query is not trimmed: one blank matches inside "Salim Said", two in a row match
        // nothing.
        QTest::newRow("two blanks nowhere") << "  " << false;
        QTest::newRow("no match") << "zzz" << false;
    }
    void query()
    {
        QFETCH(QString, query);
        Conversation c;
        c.name = QStringLiteral("Salim Said");
        c.phone = QStringLiteral("96891234567");
        c.lastMessageText = QStringLiteral("See you Tomorrow");
        QTEST(inbox::matchesQuery(c, query), "matches");
    }

    void threadFor_data()
    {
        QTest::addColumn<QString>("contactPhone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plus and blanks") << "+968 9123 4567" << "c2";
        QTest::newRow("plain digits") << "96891234567" << "c2";
        QTest::newRow("no digits") << "n/a" << "";
        // Reduces to 9680000, which begins c1's number 96800000001, so a shared prefix must not
        // count as a match.
        QTest::newRow("unknown") << "+968 0000" << "";
    }
    void threadFor()
    {
        QFETCH(QString, contactPhone);
        Conversation a = row("c1", 0, {});
        a.phone = QStringLiteral("96800000001");
        Conversation b = row("c2", 0, {});
        b.phone = QStringLiteral("96891234567");
        Conversation dup = row("c3", 0, {});
        dup.phone = QStringLiteral("+96891234567");
        // b and dup have the same digits once the plus is dropped; the expected c2 shows that the
        // earlier entry wins.
        const auto found = inbox::threadFor({a, b, dup}, contactPhone);
        QTEST(found ? found->id : QString(), "expected");
        QCOMPARE(inbox::digits(QStringLiteral("+968 (91) 23-45")), QStringLiteral("968912345"));
    }
};

QTEST_GUILESS_MAIN(TestInboxRules)
#include "tst_inbox_rules.moc"
