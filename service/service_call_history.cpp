/*
 * Keeps a log of phone calls per workspace in SQL and serves it, with the workspace's calling
 * status, at GET /api/calls. Registration creates the two tables first, then fills them with
 * samples when seeding is on and the log is empty, and adds the route last. Each request reads
 * both tables again for the caller's workspace, so changed rows show without a restart. The
 * handler keeps a plain pointer to the service, which therefore has to outlive the route.
 */
#include "service.h"
#include "service_checks.h"

#include <QJsonArray>
#include <QSqlQuery>

using namespace serviceChecks;

namespace {

// One sample call. customer is an id in the customers table, and minutesAgo counts back from the
// moment of seeding: 60 * 24 * 4 is 5760 minutes, or four days.
struct SeedCall
{
    const char *workspace, *customer, *summary, *direction;
    int minutesAgo;
};

// Calls of the conversations' customers; the name and number come from the contact.
const SeedCall seedCalls[] = {
    {"desert-rose", "cus_001", "Answered · 4 min 12 s", "INBOUND", 35},
    {"desert-rose", "cus_003", "Missed", "INBOUND", 95},
    {"desert-rose", "cus_010", "Answered by Salim · 11 min 40 s", "INBOUND", 60 * 5},
    {"desert-rose", "cus_013", "Called back · 2 min 03 s", "OUTBOUND", 60 * 7},
    {"desert-rose", "cus_006", "Missed", "inbound", 60 * 20},
    {"desert-rose", "cus_002", "Answered · 6 min 55 s", "INBOUND", 60 * 26},
    {"desert-rose", "cus_009", "Declined", "INBOUND", 60 * 30},
    {"desert-rose", "cus_009", "Called back · 3 min 18 s", "OUTBOUND", 60 * 29},
    {"desert-rose", "cus_008", "Answered by Noor · 1 min 05 s", "INBOUND", 60 * 50},
    {"desert-rose", "cus_005", "No answer", "outbound", 60 * 74},
    {"desert-rose", "cus_004", "Answered · 9 min 21 s", "INBOUND", 60 * 24 * 4},
    {"wadi-trails", "cus_031", "Missed", "INBOUND", 60 * 3},
};

} // namespace

void registerCallHistoryRoutes(TolvanService &service)
{
    TolvanService *s = &service;
    {
        QSqlQuery q(s->db);
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS call_history(id INTEGER PRIMARY KEY AUTOINCREMENT, workspace TEXT NOT NULL, "
                              "customer_name TEXT, customer_phone TEXT NOT NULL, summary TEXT NOT NULL, direction TEXT NOT NULL, at TEXT NOT NULL)"));
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS calling_status(workspace TEXT PRIMARY KEY, enabled INTEGER NOT NULL, reason TEXT)"));
    }
    QSqlQuery probe(s->db);
    // A single existing row makes the count 1 and skips the block, so a restart adds no
    // duplicates. A failed count skips it too.
    if (s->options.seed && probe.exec(QStringLiteral("SELECT COUNT(*) FROM call_history")) && probe.next() && probe.value(0).toInt() == 0) {
        s->db.transaction();
        // Read once, so the gaps between the sample calls are exact however long the inserts take.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const SeedCall &c : seedCalls) {
            QSqlQuery q(s->db);
            q.prepare(QStringLiteral("INSERT INTO call_history(workspace, customer_name, customer_phone, summary, direction, at) "
                                     "VALUES(?, ?, ?, ?, ?, ?)"));
            QSqlQuery who(s->db);
            who.prepare(QStringLiteral("SELECT name, phone FROM customers WHERE id = ?"));
            who.addBindValue(QString::fromLatin1(c.customer));
            // Name and phone exist only in customers, so a sample whose id is not found there is
            // dropped and the loop goes on with the next.
            if (!who.exec() || !who.next())
                continue;
            q.addBindValue(QString::fromLatin1(c.workspace));
            // Bound as the raw value so that a NULL name stays NULL, which the route later turns
            // into a left-out customerName.
            q.addBindValue(who.value(0));
            q.addBindValue(who.value(1).toString());
            // The summaries contain a middle dot, which is outside ASCII and needs UTF-8 decoding.
            q.addBindValue(QString::fromUtf8(c.summary));
            q.addBindValue(QString::fromLatin1(c.direction));
            // 35 minutes ago becomes -2100 seconds. UTC times in this fixed-width text form sort
            // in time order, which the route's ORDER BY at relies on.
            q.addBindValue(now.addSecs(-60 * c.minutesAgo).toString(Qt::ISODateWithMs));
            q.exec();
        }
        QSqlQuery st(s->db);
        st.exec(QStringLiteral("INSERT INTO calling_status VALUES('desert-rose', 1, NULL), "
                               "('wadi-trails', 0, 'Meta is still verifying +968 2412 3400 for calling. This usually takes two working days.')"));
        s->db.commit();
    }

    s->route("GET", QStringLiteral("/api/calls"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT customer_name, customer_phone, summary, direction, at FROM call_history "
                                 "WHERE workspace = ? ORDER BY at DESC LIMIT 100"));
        q.addBindValue(who->workspace);
        QJsonArray calls;
        // If the query fails, the array stays empty and the answer is still sent.
        if (q.exec()) {
            while (q.next()) {
                QJsonObject call{{QStringLiteral("customerPhone"), q.value(1).toString()},
                                 {QStringLiteral("summary"), q.value(2).toString()},
                                 {QStringLiteral("direction"), q.value(3).toString()},
                                 {QStringLiteral("at"), q.value(4).toString()}};
                if (!q.value(0).isNull())
                    call.insert(QStringLiteral("customerName"), q.value(0).toString());
                calls.append(call);
            }
        }
        QJsonObject answer{{QStringLiteral("calls"), calls}};
        QSqlQuery st(s->db);
        st.prepare(QStringLiteral("SELECT enabled, reason FROM calling_status WHERE workspace = ?"));
        st.addBindValue(who->workspace);
        // A workspace with no status row gets no calling key at all, which differs from enabled
        // being false.
        if (st.exec() && st.next()) {
            QJsonObject calling{{QStringLiteral("enabled"), st.value(0).toInt() != 0}};
            if (!st.value(1).isNull())
                calling.insert(QStringLiteral("reason"), st.value(1).toString());
            answer.insert(QStringLiteral("calling"), calling);
        }
        return ServiceResponse::json(answer);
    });
}
