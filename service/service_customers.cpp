/*
 * Keeps each workspace's contacts and labels in two SQL tables and registers the HTTP routes that
 * read, list, create and change them. At registration the tables are created first, then filled
 * from chat_customers if seeding is on, so that table must have its rows by then. Each handler
 * finds the caller first and limits its queries to that caller's workspace. The writing routes
 * check the role and the whole body before they store anything, then read the contact back for the
 * reply. The column order ties the SELECT list, customerJson and the INSERT statements together.
 */
#include "service.h"
#include "service_checks.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

using namespace serviceChecks;

namespace {

// What the business knows about a customer beyond the name and number WhatsApp gives: the
// conversations' customers are the contacts, and some carry loyalty figures, tags and an e-mail.
struct Enrichment
{
    // The id is matched with chat_customers.id. A null email means none is known, and tags is JSON
    // array text that is stored as it stands, so it must be valid JSON.
    const char *id, *email, *tags;
    // False also makes seed write an opt-out time, since the two columns have to agree.
    bool optIn;
    const char *tier;
    int points;
    double spent;
    // Counted back from the moment of seeding to give created_at, so the dates move with the day
    // the database is first filled.
    int daysAgo;
};

// A chat customer without an entry here, such as cus_006, gets the defaults in seed. An entry
// whose id is not in chat_customers has no effect.
const Enrichment enrichments[] = {
    {"cus_001", "layla.alsaid@gmail.com", "[\"VIP\",\"Repeat guest\"]", true, "GOLD", 1840, 612.5, 420},
    {"cus_002", nullptr, "[\"Family\"]", true, "SILVER", 720, 248.0, 210},
    {"cus_003", "james.whitaker@btinternet.com", "[\"Cruise ship\",\"Needs pickup\"]", true, "BRONZE", 120, 96.0, 12},
    {"cus_004", nullptr, "[\"VIP\"]", true, "PLATINUM", 5230, 2140.75, 730},
    {"cus_005", "chen.wei@163.com", "[\"Honeymoon\"]", true, "SILVER", 540, 310.0, 45},
    {"cus_007", "amira@haddad.studio", "[\"Influencer\"]", true, "SILVER", 610, 142.5, 150},
    {"cus_008", nullptr, "[\"Repeat guest\"]", true, "GOLD", 1510, 655.25, 560},
    {"cus_009", "sofia.rossi@libero.it", "[\"Family\",\"Needs pickup\"]", true, "SILVER", 380, 188.0, 30},
    {"cus_010", "khalid.amri@omantel.net.om", "[\"Corporate\",\"VIP\"]", true, "GOLD", 2200, 904.0, 365},
    {"cus_011", "emma.and.tom@outlook.com", "[\"Honeymoon\"]", true, "BRONZE", 200, 130.0, 20},
    {"cus_012", nullptr, "[\"Family\"]", true, "SILVER", 300, 150.0, 90},
    {"cus_013", "h.becker@posteo.de", "[\"Adventure\",\"Diver\"]", true, "BRONZE", 60, 45.0, 6},
    {"cus_014", nullptr, "[\"Corporate\",\"Group lead\"]", true, "SILVER", 900, 486.0, 120},
    {"cus_015", "priya.nair@gmail.com", "[\"Honeymoon\"]", true, "BRONZE", 90, 62.0, 15},
    {"cus_017", nullptr, "[]", false, "BRONZE", 40, 25.0, 95},
    {"cus_018", "olivia.brown@yahoo.com", "[\"Complaint\"]", true, "BRONZE", 30, 28.0, 40},
    {"cus_031", "peter.novak@seznam.cz", "[\"Hiker\"]", true, "SILVER", 300, 120.0, 60},
    {"cus_032", nullptr, "[\"Family\"]", true, "BRONZE", 90, 60.0, 20},
    {"cus_033", nullptr, "[\"Adventure\"]", true, "BRONZE", 50, 35.0, 8},
};

// How many conversations carry each label (the chat side counts them; the stand-in seeds them).
const std::pair<const char *, int> seedLabelConversations[] = {
    {"VIP", 9},        {"Repeat guest", 6}, {"Family", 7},     {"Cruise ship", 3}, {"Needs pickup", 5},
    {"Corporate", 4},  {"Honeymoon", 2},    {"Adventure", 3},  {"Diver", 1},       {"Influencer", 1},
    {"Group lead", 2}, {"Complaint", 1},    {"Hiker", 2},
};

// Runs at every registration. IF NOT EXISTS leaves existing tables and their rows alone, which
// also means that a column added here does not reach a database that already has the table.
void createTables(TolvanService &s)
{
    QSqlQuery q(s.db);
    // Both INSERT statements for this table name no columns, so their values must follow this
    // order, all thirteen of them. The id is unique across all workspaces.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS customers(id TEXT PRIMARY KEY, workspace TEXT NOT NULL, "
                          "name TEXT, phone TEXT NOT NULL, email TEXT, preferred_lang TEXT NOT NULL, tags TEXT NOT NULL, "
                          "whatsapp_opt_in INTEGER NOT NULL, opt_out_at TEXT, loyalty_tier TEXT NOT NULL, "
                          "loyalty_points INTEGER NOT NULL, total_spent REAL NOT NULL, created_at TEXT NOT NULL)"));
    // The key covers both columns because two workspaces may have a label of the same name.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS labels(workspace TEXT NOT NULL, name TEXT NOT NULL, "
                          "conversations INTEGER NOT NULL, PRIMARY KEY(workspace, name))"));
}

// One Arabic letter is enough, so a name mixing scripts counts as Arabic. An empty name gives
// false, and seed then chooses English.
bool arabicName(const QString &name)
{
    for (const QChar c : name) {
        if (c.script() == QChar::Script_Arabic)
            return true;
    }
    return false;
}

// Copies the chat customers into the contacts, adds the enrichment where there is one, and fills
// the labels of both workspaces.
void seed(TolvanService &s)
{
    QSqlQuery probe(s.db);
    // Rows already present stop the seeding, so edits made through the routes survive a restart. A
    // failed probe stops it too.
    if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM customers")) || !probe.next() || probe.value(0).toInt() > 0)
        return;
    // One transaction spares a separate commit for each row.
    s.db.transaction();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSqlQuery chat(s.db);
    // The fixed order matters because n, counted from it, sets the age of customers without an
    // enrichment.
    chat.exec(QStringLiteral("SELECT id, workspace, name, phone FROM chat_customers ORDER BY id"));
    int n = 0;
    while (chat.next()) {
        ++n;
        const QString id = chat.value(0).toString();
        const Enrichment *e = nullptr;
        for (const Enrichment &candidate : enrichments) {
            if (id == QLatin1String(candidate.id))
                e = &candidate;
        }
        // A NULL name turns into an empty string here, which is why the binding below asks the raw
        // value whether it was null and keeps NULL in that case.
        const QString name = chat.value(2).toString();
        QSqlQuery q(s.db);
        q.prepare(QStringLiteral("INSERT INTO customers VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(chat.value(1).toString());
        q.addBindValue(chat.value(2).isNull() ? QVariant() : QVariant(name));
        q.addBindValue(chat.value(3).toString());
        q.addBindValue(e && e->email ? QVariant(QString::fromLatin1(e->email)) : QVariant());
        q.addBindValue(arabicName(name) ? QStringLiteral("ar") : QStringLiteral("en"));
        q.addBindValue(e ? QString::fromUtf8(e->tags) : QStringLiteral("[]"));
        // Without an enrichment the customer counts as opted in. The next binding repeats the same
        // condition so that an opt-out time exists exactly when this flag is 0; cus_017 gets 0 and
        // a time twenty days back.
        q.addBindValue(!e || e->optIn ? 1 : 0);
        q.addBindValue(!e || e->optIn ? QVariant() : QVariant(now.addDays(-20).toString(Qt::ISODateWithMs)));
        q.addBindValue(e ? QString::fromLatin1(e->tier) : QStringLiteral("BRONZE"));
        q.addBindValue(e ? e->points : 0);
        q.addBindValue(e ? e->spent : 0.0);
        // The fallback spreads the ages between 3 and 42 days: if the sixth row has no enrichment,
        // it gets 3 + 6 % 40 = 9 days.
        q.addBindValue(now.addDays(-(e ? e->daysAgo : 3 + n % 40)).toString(Qt::ISODateWithMs));
        q.exec();
    }
    for (const char *workspace : {"desert-rose", "wadi-trails"}) {
        for (const auto &[name, conversations] : seedLabelConversations) {
            QSqlQuery q(s.db);
            q.prepare(QStringLiteral("INSERT INTO labels VALUES(?, ?, ?)"));
            q.addBindValue(QString::fromLatin1(workspace));
            q.addBindValue(QString::fromLatin1(name));
            // The second workspace gets a third, rounded down: VIP goes from 9 to 3 and Honeymoon
            // from 2 to 0. A label with zero is still inserted and listed.
            q.addBindValue(QString::fromLatin1(workspace) == QLatin1String("desert-rose") ? conversations : conversations / 3);
            q.exec();
        }
    }
    s.db.commit();
}

// customerJson reads these by position, 0 to 11, so a change in the order here needs the same
// change there. A new column is easiest to add at the end.
const QString columns = QStringLiteral("id, name, phone, email, preferred_lang, tags, whatsapp_opt_in, opt_out_at, "
                                       "loyalty_tier, loyalty_points, total_spent, created_at");

// The query must have selected exactly `columns` and stand on a row. NULL in name, email or
// opt_out_at becomes JSON null, which clients can tell from an empty text.
QJsonObject customerJson(const QSqlQuery &q)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), q.value(0).toString());
    o.insert(QStringLiteral("name"), q.value(1).isNull() ? QJsonValue() : QJsonValue(q.value(1).toString()));
    o.insert(QStringLiteral("phone"), q.value(2).toString());
    o.insert(QStringLiteral("email"), q.value(3).isNull() ? QJsonValue() : QJsonValue(q.value(3).toString()));
    o.insert(QStringLiteral("preferredLang"), q.value(4).toString());
    // Text that does not parse as a JSON array comes out as an empty list.
    o.insert(QStringLiteral("tags"), QJsonDocument::fromJson(q.value(5).toByteArray()).array());
    o.insert(QStringLiteral("whatsappOptIn"), q.value(6).toInt() != 0);
    o.insert(QStringLiteral("optOutAt"), q.value(7).isNull() ? QJsonValue() : QJsonValue(q.value(7).toString()));
    o.insert(QStringLiteral("loyaltyTier"), q.value(8).toString());
    o.insert(QStringLiteral("loyaltyPoints"), q.value(9).toInt());
    o.insert(QStringLiteral("totalSpent"), q.value(10).toDouble());
    o.insert(QStringLiteral("createdAt"), q.value(11).toString());
    return o;
}

// Asks for workspace and id together, so a contact of another workspace looks the same as one that
// does not exist, and the routes answer 404 for both.
std::optional<QJsonObject> findCustomer(TolvanService &s, const QString &workspace, const QString &id)
{
    QSqlQuery q(s.db);
    q.prepare(QStringLiteral("SELECT %1 FROM customers WHERE workspace = ? AND id = ?").arg(columns));
    q.addBindValue(workspace);
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return customerJson(q);
}

// Tags as the service accepts them: a list of non-blank texts, kept in order without repeats.
std::optional<QJsonArray> cleanTags(const QJsonValue &value)
{
    // An absent field fails here as well, so POST puts an empty list in its place before calling.
    if (!value.isArray())
        return std::nullopt;
    QJsonArray out;
    for (const QJsonValue &tag : value.toArray()) {
        // One wrong item refuses the whole list; it is not dropped in silence.
        if (!tag.isString())
            return std::nullopt;
        const QString text = tag.toString().trimmed();
        // The comparison comes after trimming and respects case: [" VIP", "VIP", "vip", ""]
        // becomes ["VIP", "vip"].
        if (!text.isEmpty() && !out.contains(text))
            out.append(text);
    }
    return out;
}

// Labels are the agents' tool: agents, admins and owners change them, no other role.
bool mayChangeTags(const ServiceCaller &who)
{
    // Upper-casing makes the test independent of how the role is written.
    const QString role = who.role.toUpper();
    return role == QLatin1String("AGENT") || role == QLatin1String("ADMIN") || role == QLatin1String("OWNER");
}

ServiceResponse tagsRefused() { return ServiceResponse::error(403, QStringLiteral("Your role cannot change tags")); }

// Only the exact lower-case codes pass. Null fails too, so a PATCH cannot clear the language,
// whose column is NOT NULL.
bool validLanguage(const QJsonValue &value)
{
    return value.isString() && (value.toString() == QLatin1String("en") || value.toString() == QLatin1String("ar"));
}

bool validEmail(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return re.match(text).hasMatch();
}

} // namespace

void registerCustomerRoutes(TolvanService &service)
{
    // The handlers copy this pointer and run long after this function returns, so the service must
    // outlive its routes.
    TolvanService *s = &service;
    createTables(*s);
    if (s->options.seed)
        seed(*s);

    s->route("GET", QStringLiteral("/api/customers/:id"), [s](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        // The workspace comes from the caller, never from the request, which keeps one workspace's
        // ids from opening another's contacts.
        auto customer = findCustomer(*s, who->workspace, c.at(0));
        if (!customer)
            return ServiceResponse::error(404, QStringLiteral("That customer was not found"));
        // Orders are added only in this reply; the answers to POST and PATCH carry the customer
        // without them.
        customer->insert(QStringLiteral("orders"), customerOrders(*s, who->workspace, c.at(0)));
        return ServiceResponse::json(QJsonObject{{QStringLiteral("customer"), *customer}});
    });

    s->route("GET", QStringLiteral("/api/subscribers"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        QSqlQuery q(s->db);
        // Contacts without a name sort by their phone number among the names. NOCASE ignores case
        // for ASCII letters only.
        q.prepare(QStringLiteral("SELECT %1 FROM customers WHERE workspace = ? ORDER BY coalesce(name, phone) COLLATE NOCASE")
                      .arg(columns));
        q.addBindValue(who->workspace);
        QJsonArray list;
        if (q.exec()) {
            while (q.next()) {
                QJsonObject o = customerJson(q);
                // The contact list carries no loyalty figures.
                for (const char *key : {"loyaltyTier", "loyaltyPoints", "totalSpent", "optOutAt", "createdAt"})
                    o.remove(QLatin1String(key));
                list.append(o);
            }
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("subscribers"), list}});
    });

    s->route("GET", QStringLiteral("/api/labels"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        // The tags are JSON text in a single column, so they are counted in memory: one pass over
        // the workspace's contacts, then a lookup for each label.
        QHash<QString, int> customers;
        QSqlQuery t(s->db);
        t.prepare(QStringLiteral("SELECT tags FROM customers WHERE workspace = ?"));
        t.addBindValue(who->workspace);
        if (t.exec()) {
            while (t.next()) {
                // cleanTags has removed repeats within a list, so a contact adds at most one to
                // each label.
                for (const QJsonValue &tag : QJsonDocument::fromJson(t.value(0).toByteArray()).array())
                    customers[tag.toString()] += 1;
            }
        }
        QJsonArray list;
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT name, conversations FROM labels WHERE workspace = ? ORDER BY name COLLATE NOCASE"));
        q.addBindValue(who->workspace);
        if (q.exec()) {
            while (q.next()) {
                const QString name = q.value(0).toString();
                // The conversation count is the stored one, while the customer count is worked out
                // anew on each request. value() gives 0 for a label no contact carries. A tag
                // without a row in labels does not appear in this list.
                list.append(QJsonObject{{QStringLiteral("name"), name},
                                        {QStringLiteral("conversations"), q.value(1).toInt()},
                                        {QStringLiteral("customers"), customers.value(name)}});
            }
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("labels"), list}});
    });

    s->route("POST", QStringLiteral("/api/customers"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        // Past this line `who` holds a caller, because refuseWrite also refuses an empty one; the
        // code below dereferences it on that ground.
        if (auto refused = refuseWrite(who))
            return *refused;
        const QJsonObject body = r.json();
        // A missing name, or one that is not a text, becomes empty here and is stored as NULL.
        const QString name = body.value(QLatin1String("name")).toString().trimmed();
        const QString phone = body.value(QLatin1String("phone")).toString().trimmed();
        // A plus and then 7 to 15 digits, the first not zero: +96891234567 passes, while
        // +0123456789 does not.
        static const QRegularExpression phoneShape(QStringLiteral("^\\+[1-9][0-9]{6,14}$"));
        if (!phoneShape.match(phone).hasMatch())
            return ServiceResponse::error(400, QStringLiteral("Enter the phone number with its country code, like +968 9123 4567"));
        const QJsonValue email = body.value(QLatin1String("email"));
        // The field may be left out, but null or an empty text is refused. PATCH differs, since
        // there both clear the address.
        if (!email.isUndefined() && !(email.isString() && validEmail(email.toString().trimmed())))
            return ServiceResponse::error(400, QStringLiteral("That e-mail address does not look right"));
        const QJsonValue lang = body.value(QLatin1String("preferredLang"));
        if (!lang.isUndefined() && !validLanguage(lang))
            return ServiceResponse::error(400, QStringLiteral("The preferred language must be en or ar"));
        const QJsonValue tagsValue = body.value(QLatin1String("tags"));
        // Leaving the tags out means an empty list; an empty optional means the list was
        // malformed.
        const auto tags = tagsValue.isUndefined() ? std::optional<QJsonArray>(QJsonArray()) : cleanTags(tagsValue);
        if (!tags)
            return ServiceResponse::error(400, QStringLiteral("Tags must be a list of texts"));
        // Asked only when there are tags, so a role that may write but not tag can still create a
        // contact without them.
        if (!tags->isEmpty() && !mayChangeTags(*who))
            return tagsRefused();
        QSqlQuery dup(s->db);
        // The table has no unique rule for phones, so this lookup is what finds duplicates. The
        // same number may exist in another workspace.
        dup.prepare(QStringLiteral("SELECT 1 FROM customers WHERE workspace = ? AND phone = ?"));
        dup.addBindValue(who->workspace);
        dup.addBindValue(phone);
        if (dup.exec() && dup.next())
            return ServiceResponse::error(409, QStringLiteral("A contact with this phone number already exists"));
        // Id128 gives 32 hex digits without braces or dashes, of which 12 are kept. Should an id
        // ever repeat, the primary key makes the insert fail and the caller gets the 500 below.
        const QString id = QStringLiteral("cus_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QSqlQuery q(s->db);
        // A new contact starts opted in with no opt-out time, at BRONZE with no points or
        // spending. Eight values are bound and five are fixed, thirteen in all.
        q.prepare(QStringLiteral("INSERT INTO customers VALUES(?, ?, ?, ?, ?, ?, ?, 1, NULL, 'BRONZE', 0, 0, ?)"));
        q.addBindValue(id);
        q.addBindValue(who->workspace);
        q.addBindValue(name.isEmpty() ? QVariant() : QVariant(name));
        q.addBindValue(phone);
        q.addBindValue(email.isString() ? QVariant(email.toString().trimmed()) : QVariant());
        q.addBindValue(lang.isString() ? lang.toString() : QStringLiteral("en"));
        q.addBindValue(QString::fromUtf8(QJsonDocument(*tags).toJson(QJsonDocument::Compact)));
        q.addBindValue(nowText());
        if (!q.exec())
            return ServiceResponse::error(500, QStringLiteral("The contact could not be stored"));
        // Read back from the table so that the reply shows what was stored, in the form the other
        // routes use.
        return ServiceResponse::json(QJsonObject{{QStringLiteral("customer"), *findCustomer(*s, who->workspace, id)}}, 201);
    });

    // Goes through the body field by field and collects the changes, then writes them in one
    // UPDATE. A field refused halfway returns before that, so no part of the request is stored.
    s->route("PATCH", QStringLiteral("/api/customers/:id"), [s](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        if (auto refused = refuseWrite(who))
            return *refused;
        const auto existing = findCustomer(*s, who->workspace, c.at(0));
        if (!existing)
            return ServiceResponse::error(404, QStringLiteral("That customer was not found"));
        const QJsonObject body = r.json();
        // Tested before the loop so that the caller gets this reason, whatever other fields were
        // sent, and not the one for unknown fields.
        if (body.contains(QLatin1String("phone")))
            return ServiceResponse::error(400, QStringLiteral("The phone number of a contact cannot be changed"));
        // Both lists must grow in step, because the placeholders are filled by position. Only
        // fixed column texts go into `sets`; what the client sent goes into `values` and is bound.
        QStringList sets;
        QVariantList values;
        for (auto it = body.begin(); it != body.end(); ++it) {
            const QString key = it.key();
            const QJsonValue v = it.value();
            if (key == QLatin1String("name")) {
                if (!v.isString())
                    return ServiceResponse::error(400, QStringLiteral("The name must be a text"));
                sets << QStringLiteral("name = ?");
                // A blank name is stored as NULL, so the contact list falls back to the phone
                // number for sorting.
                values << (v.toString().trimmed().isEmpty() ? QVariant() : QVariant(v.toString().trimmed()));
            } else if (key == QLatin1String("email")) {
                const QString text = v.isString() ? v.toString().trimmed() : QString();
                // Null or a blank text clears the address. Other types, such as a number, also
                // leave `text` empty, so the type has to be tested as well.
                if (!(v.isNull() || (v.isString() && (text.isEmpty() || validEmail(text)))))
                    return ServiceResponse::error(400, QStringLiteral("That e-mail address does not look right"));
                sets << QStringLiteral("email = ?");
                values << (text.isEmpty() ? QVariant() : QVariant(text));
            } else if (key == QLatin1String("preferredLang")) {
                if (!validLanguage(v))
                    return ServiceResponse::error(400, QStringLiteral("The preferred language must be en or ar"));
                sets << QStringLiteral("preferred_lang = ?");
                values << v.toString();
            } else if (key == QLatin1String("tags")) {
                const auto tags = cleanTags(v);
                if (!tags)
                    return ServiceResponse::error(400, QStringLiteral("Tags must be a list of texts"));
                // The same list back is no change, whoever sends it.
                if (*tags != existing->value(QLatin1String("tags")).toArray() && !mayChangeTags(*who))
                    return tagsRefused();
                sets << QStringLiteral("tags = ?");
                values << QString::fromUtf8(QJsonDocument(*tags).toJson(QJsonDocument::Compact));
            } else if (key == QLatin1String("whatsappOptIn")) {
                if (!v.isBool())
                    return ServiceResponse::error(400, QStringLiteral("whatsappOptIn must be true or false"));
                // One field sets two columns: opting in clears the opt-out time, and opting out
                // stamps the present one. Sending false again renews that time.
                sets << QStringLiteral("whatsapp_opt_in = ?") << QStringLiteral("opt_out_at = ?");
                values << (v.toBool() ? 1 : 0) << (v.toBool() ? QVariant() : QVariant(nowText()));
            } else {
                return ServiceResponse::error(400, QStringLiteral("Unknown field: %1").arg(key));
            }
        }
        // An empty body would make an UPDATE with nothing after SET, which is not valid SQL. It is
        // skipped and the contact is returned unchanged.
        if (!sets.isEmpty()) {
            QSqlQuery q(s->db);
            // A body with a name and whatsappOptIn gives "name = ?, whatsapp_opt_in = ?,
            // opt_out_at = ?". Its three values are bound first, then the workspace and the id, as
            // the WHERE part comes last.
            q.prepare(QStringLiteral("UPDATE customers SET %1 WHERE workspace = ? AND id = ?").arg(sets.join(QStringLiteral(", "))));
            for (const QVariant &v : values)
                q.addBindValue(v);
            q.addBindValue(who->workspace);
            q.addBindValue(c.at(0));
            if (!q.exec())
                return ServiceResponse::error(500, QStringLiteral("The change could not be stored"));
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("customer"), *findCustomer(*s, who->workspace, c.at(0))}});
    });
}
