/*
 * Answers a signed-in staff member's requests about their own account: profile, workspaces, alert
 * switches and push devices. Each handler first turns the bearer token into a caller, refuses the
 * request when that fails, and then reads or changes rows keyed by that caller's staff id, so a
 * request body never names whose account it means. Alert switches are stored as exceptions to a
 * built-in table of defaults, and push tokens are stored as hashes. The tables have to exist
 * before the demo rows go in, so registration creates them first, then seeds, then adds the
 * routes.
 */
#include "service.h"
#include "service_checks.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

using namespace serviceChecks;

namespace {

// One kind of alert a staff member can switch. The key is also what notification_prefs stores, so
// renaming one leaves its old rows unmatched and those staff fall back to onByDefault.
struct AlertType
{
    const char *key, *label, *description;
    bool onByDefault;
};

// The order here is the order in which the preferences request lists the alerts. A key missing
// from this table is refused when someone tries to switch it.
const AlertType alertTypes[] = {
    {"new_message", "New messages", "A customer writes in any conversation you can see", true},
    {"new_booking", "New bookings", "A booking is made on the website or over WhatsApp", true},
    {"payment_submitted", "Payment proofs", "A customer sends a transfer receipt that needs checking", true},
    {"incoming_call", "Incoming calls", "A customer calls the business number on WhatsApp", true},
    {"cancellation_request", "Cancellation requests", "A customer asks to cancel a booking", true},
    {"daily_summary", "Daily summary", "One message at 8:00 with the day's departures and open payments", false},
};

// A demo device row before insertion; its age is relative, so the demo looks recent whenever it is
// seeded.
struct SeedDevice
{
    const char *id, *staff, *platform, *kind;
    int hoursAgo; // negative: the service never heard back
};

const SeedDevice seedDevices[] = {
    {"dev_owner_ios_alert", "stf_owner", "IOS", "ALERT", 2},
    {"dev_owner_ios_voip", "stf_owner", "IOS", "VOIP", 2},
    {"dev_owner_android", "stf_owner", "ANDROID", "ALERT", 24 * 9},
    {"dev_admin_ios_alert", "stf_admin", "IOS", "ALERT", 5},
    {"dev_agent_ios_alert", "stf_agent", "IOS", "ALERT", 1},
    {"dev_agent_ios_voip", "stf_agent", "IOS", "VOIP", 1},
    {"dev_agent_old", "stf_agent", "IOS", "ALERT", -1},
    {"dev_finance_android", "stf_finance", "ANDROID", "ALERT", 30},
};

// The hash takes no salt on purpose: the same token must always give the same value, because
// registering and unregistering find the row by comparing token_hash.
QByteArray tokenHash(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Safe to repeat on a database file that already has the tables, since IF NOT EXISTS leaves them
// and their rows alone.
void createTables(TolvanService &s)
{
    QSqlQuery q(s.db);
    // The three-column primary key allows one row per person, workspace and alert. The INSERT OR
    // REPLACE in the PUT handler depends on it to overwrite a switch instead of adding a second
    // row.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS notification_prefs(staff_id TEXT NOT NULL, workspace TEXT NOT NULL, "
                          "key TEXT NOT NULL, enabled INTEGER NOT NULL, PRIMARY KEY(staff_id, workspace, key))"));
    // The inserts into this table name no columns, so they follow this column order; a column
    // added here needs a value in both the seed and the registration handler. A NULL last_seen_at
    // means the device was never heard from.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS devices(id TEXT PRIMARY KEY, staff_id TEXT NOT NULL, platform TEXT NOT NULL, "
                          "kind TEXT NOT NULL, token_hash BLOB, last_seen_at TEXT)"));
}

void seed(TolvanService &s)
{
    QSqlQuery probe(s.db);
    // Seeds only when the devices table is empty, so restarting on a kept database does not add
    // the demo devices again. A failing count also skips seeding.
    if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM devices")) || !probe.next() || probe.value(0).toInt() > 0)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One transaction around the inserts means one commit for the whole set instead of one per
    // row.
    s.db.transaction();
    for (const SeedDevice &d : seedDevices) {
        QSqlQuery q(s.db);
        // Seeded devices get a NULL token hash. NULL equals nothing in SQL, so they can be removed
        // by id but never by token.
        q.prepare(QStringLiteral("INSERT INTO devices VALUES(?, ?, ?, ?, NULL, ?)"));
        q.addBindValue(QString::fromLatin1(d.id));
        q.addBindValue(QString::fromLatin1(d.staff));
        q.addBindValue(QString::fromLatin1(d.platform));
        q.addBindValue(QString::fromLatin1(d.kind));
        // With hoursAgo 2 the time is now minus 7200 seconds; with -1 an empty variant is bound,
        // which stores NULL.
        q.addBindValue(d.hoursAgo < 0 ? QVariant() : QVariant(now.addSecs(-3600 * d.hoursAgo).toString(Qt::ISODateWithMs)));
        q.exec();
    }
    // The finance member mutes chat messages; the owner wants the daily summary.
    QSqlQuery p(s.db);
    // Both rows reverse a default: new_message is on unless switched off, daily_summary is off
    // unless switched on.
    p.exec(QStringLiteral("INSERT INTO notification_prefs VALUES('stf_finance', 'desert-rose', 'new_message', 0), "
                          "('stf_owner', 'desert-rose', 'daily_summary', 1)"));
    s.db.commit();
}

// A stored row wins over the default, even when it says the same thing. Without a row, or when the
// query fails, the default from alertTypes applies, so new staff need no rows at all.
bool enabledFor(TolvanService &s, const ServiceCaller &who, const AlertType &type)
{
    QSqlQuery q(s.db);
    q.prepare(QStringLiteral("SELECT enabled FROM notification_prefs WHERE staff_id = ? AND workspace = ? AND key = ?"));
    q.addBindValue(who.staffId);
    q.addBindValue(who.workspace);
    q.addBindValue(QString::fromLatin1(type.key));
    if (q.exec() && q.next())
        return q.value(0).toInt() != 0;
    return type.onByDefault;
}

// The result points into the static table, so nobody frees it; null means the key is unknown.
const AlertType *alertType(const QString &key)
{
    for (const AlertType &t : alertTypes) {
        if (key == QLatin1String(t.key))
            return &t;
    }
    return nullptr;
}

// Hashes the given password with the stored salt and compares the result with the stored hash. An
// unknown staff id or a failing query counts as a mismatch.
bool passwordMatches(TolvanService &s, const QString &staffId, const QString &password)
{
    QSqlQuery q(s.db);
    q.prepare(QStringLiteral("SELECT salt, password_hash FROM staff WHERE id = ?"));
    q.addBindValue(staffId);
    return q.exec() && q.next()
           && TolvanService::hashSecret(password.toUtf8(), q.value(0).toByteArray()) == q.value(1).toByteArray();
}

// Checks the fields one after another while collecting column assignments, and writes them in a
// single UPDATE at the end. Any refusal on the way returns before that, so a body with a good name
// and a bad e-mail changes neither.
ServiceResponse updateProfile(TolvanService &s, const ServiceCaller &who, const QJsonObject &body)
{
    static const QStringList known{QStringLiteral("name"), QStringLiteral("email"), QStringLiteral("phone"),
                                   QStringLiteral("avatar"), QStringLiteral("currentPassword"), QStringLiteral("newPassword")};
    // Fields outside the list are refused rather than ignored, so a body carrying "role" gets 400.
    // Null is accepted for avatar alone, where it clears the picture.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!known.contains(it.key()))
            return ServiceResponse::error(400, QStringLiteral("Unknown field: %1").arg(it.key()));
        if (!it.value().isString() && !(it.key() == QLatin1String("avatar") && it.value().isNull()))
            return ServiceResponse::error(400, QStringLiteral("%1 must be a text").arg(it.key()));
    }
    QStringList sets;
    QVariantList values;
    // Either field alone leads here, and a missing one reads as empty text. Sending only a correct
    // currentPassword therefore passes the first check and fails on length, 0 being under 8.
    if (body.contains(QLatin1String("newPassword")) || body.contains(QLatin1String("currentPassword"))) {
        const QString current = body.value(QLatin1String("currentPassword")).toString();
        const QString fresh = body.value(QLatin1String("newPassword")).toString();
        if (!passwordMatches(s, who.staffId, current))
            return ServiceResponse::error(400, QStringLiteral("Your current password is not correct"));
        if (fresh.size() < 8)
            return ServiceResponse::error(400, QStringLiteral("The new password needs eight characters or more"));
        // The bytes start uninitialized, and fillRange writes 32-bit words: 16 / 4 = 4 words cover
        // all of them. A size that is not a multiple of 4 would leave a tail unfilled.
        QByteArray salt(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
        // Salt and hash must change together, because passwordMatches reads both from the row.
        sets << QStringLiteral("salt = ?") << QStringLiteral("password_hash = ?");
        values << salt << TolvanService::hashSecret(fresh.toUtf8(), salt);
    }
    if (body.contains(QLatin1String("name"))) {
        const QString name = body.value(QLatin1String("name")).toString().trimmed();
        if (name.isEmpty())
            return ServiceResponse::error(400, QStringLiteral("Enter your name"));
        sets << QStringLiteral("name = ?");
        values << name;
    }
    if (body.contains(QLatin1String("email"))) {
        const QString email = body.value(QLatin1String("email")).toString().trimmed();
        static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        if (!shape.match(email).hasMatch())
            return ServiceResponse::error(400, QStringLiteral("That e-mail address does not look right"));
        QSqlQuery dup(s.db);
        // Compares without regard to case and leaves out the caller's own row, so changing only
        // the capitals of one's own address is not a conflict.
        dup.prepare(QStringLiteral("SELECT 1 FROM staff WHERE lower(email) = lower(?) AND id <> ?"));
        dup.addBindValue(email);
        dup.addBindValue(who.staffId);
        if (dup.exec() && dup.next())
            return ServiceResponse::error(409, QStringLiteral("That e-mail address belongs to another account"));
        sets << QStringLiteral("email = ?");
        values << email;
    }
    if (body.contains(QLatin1String("phone"))) {
        const QString phone = body.value(QLatin1String("phone")).toString().trimmed();
        static const QRegularExpression shape(QStringLiteral("^\\+[1-9][0-9]{6,14}$"));
        if (!phone.isEmpty() && !shape.match(phone).hasMatch())
            return ServiceResponse::error(400, QStringLiteral("Enter the phone number with its country code, like +968 9123 4567"));
        sets << QStringLiteral("phone = ?");
        // An empty phone is allowed and clears the column to NULL instead of storing empty text.
        values << (phone.isEmpty() ? QVariant() : QVariant(phone));
    }
    if (body.contains(QLatin1String("avatar"))) {
        const QString avatar = body.value(QLatin1String("avatar")).toString().trimmed();
        sets << QStringLiteral("avatar = ?");
        // JSON null also arrives here as empty text, so null and "" both clear the avatar.
        values << (avatar.isEmpty() ? QVariant() : QVariant(avatar));
    }
    // An empty body collects nothing, skips the UPDATE and is answered with the unchanged record.
    if (!sets.isEmpty()) {
        QSqlQuery q(s.db);
        // Only the fixed column texts above are put into the statement; what the caller sent is
        // bound. The order of sets and values must match: name and phone give "SET name = ?, phone
        // = ? WHERE id = ?", bound as name, phone, id.
        q.prepare(QStringLiteral("UPDATE staff SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))));
        for (const QVariant &v : values)
            q.addBindValue(v);
        q.addBindValue(who.staffId);
        if (!q.exec())
            return ServiceResponse::error(500, QStringLiteral("The change could not be stored"));
    }
    // Read back after the UPDATE, so the answer shows what is stored, such as the trimmed name.
    return ServiceResponse::json(QJsonObject{{QStringLiteral("staff"), s.staffJson(who.staffId)}});
}

} // namespace

void registerAccountRoutes(TolvanService &service)
{
    // The handlers run long after this function returns and keep this pointer, so the service has
    // to outlive its routes.
    TolvanService *s = &service;
    createTables(*s);
    if (s->options.seed)
        seed(*s);

    s->route("GET", QStringLiteral("/api/staff/me"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        return ServiceResponse::json(QJsonObject{{QStringLiteral("staff"), s->staffJson(who->staffId)}});
    });

    s->route("PATCH", QStringLiteral("/api/staff/me"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        // Reading *who below relies on refuseWrite returning a refusal when there is no caller.
        if (auto refused = refuseWrite(who))
            return *refused;
        return updateProfile(*s, *who, r.json());
    });

    s->route("GET", QStringLiteral("/api/workspaces"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        // The role belongs to the staff member, not to the membership, so it is read once and
        // repeated for each workspace in the list.
        const QString role = s->staffJson(who->staffId).value(QLatin1String("role")).toString();
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT w.slug, w.name FROM memberships m JOIN workspaces w ON w.slug = m.workspace "
                                 "WHERE m.staff_id = ? ORDER BY w.name"));
        q.addBindValue(who->staffId);
        QJsonArray list;
        QJsonObject current;
        if (q.exec()) {
            while (q.next()) {
                const QJsonObject w{{QStringLiteral("slug"), q.value(0).toString()},
                                    {QStringLiteral("name"), q.value(1).toString()},
                                    {QStringLiteral("role"), role}};
                if (q.value(0).toString() == who->workspace)
                    current = w;
                list.append(w);
            }
        }
        QJsonObject answer{{QStringLiteral("workspaces"), list}};
        // "current" is left out when the caller's workspace is not among their memberships,
        // instead of being sent as an empty object.
        if (!current.isEmpty())
            answer.insert(QStringLiteral("current"), current);
        return ServiceResponse::json(answer);
    });

    s->route("GET", QStringLiteral("/api/notification-prefs"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        QJsonArray types;
        for (const AlertType &t : alertTypes) {
            types.append(QJsonObject{{QStringLiteral("key"), QString::fromLatin1(t.key)},
                                     {QStringLiteral("label"), QString::fromUtf8(t.label)},
                                     {QStringLiteral("description"), QString::fromUtf8(t.description)},
                                     {QStringLiteral("enabled"), enabledFor(*s, *who, t)}});
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("types"), types}});
    });

    s->route("PUT", QStringLiteral("/api/notification-prefs"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (auto refused = refuseWrite(who))
            return *refused;
        const QJsonObject body = r.json();
        if (body.isEmpty())
            return ServiceResponse::error(400, QStringLiteral("Say which alert to change"));
        // All entries are checked before the first is written, so {"daily_summary": true, "typo":
        // true} is refused without switching daily_summary. Numbers and texts such as 1 or "true"
        // do not count as booleans.
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (!alertType(it.key()))
                return ServiceResponse::error(400, QStringLiteral("There is no alert called %1").arg(it.key()));
            if (!it.value().isBool())
                return ServiceResponse::error(400, QStringLiteral("An alert is switched with true or false"));
        }
        for (auto it = body.begin(); it != body.end(); ++it) {
            QSqlQuery q(s->db);
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO notification_prefs VALUES(?, ?, ?, ?)"));
            q.addBindValue(who->staffId);
            q.addBindValue(who->workspace);
            q.addBindValue(it.key());
            q.addBindValue(it.value().toBool() ? 1 : 0);
            q.exec();
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    s->route("GET", QStringLiteral("/api/notifications/devices"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        QSqlQuery q(s->db);
        // "last_seen_at IS NULL" is 0 for devices that were seen and 1 for the others, which puts
        // the never-seen ones last. The rest go newest first, with id settling ties: for stf_agent
        // the seeded order is dev_agent_ios_alert, dev_agent_ios_voip, dev_agent_old.
        q.prepare(QStringLiteral("SELECT id, platform, kind, last_seen_at FROM devices WHERE staff_id = ? "
                                 "ORDER BY last_seen_at IS NULL, last_seen_at DESC, id"));
        q.addBindValue(who->staffId);
        QJsonArray list;
        if (q.exec()) {
            while (q.next()) {
                QJsonObject d{{QStringLiteral("id"), q.value(0).toString()},
                              {QStringLiteral("platform"), q.value(1).toString()},
                              {QStringLiteral("kind"), q.value(2).toString()}};
                if (!q.value(3).isNull())
                    d.insert(QStringLiteral("lastSeenAt"), q.value(3).toString());
                list.append(d);
            }
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("devices"), list}});
    });

    // A device registers its push token; the same token again only refreshes it.
    s->route("POST", QStringLiteral("/api/notifications/devices"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        const QJsonObject body = r.json();
        const QString token = body.value(QLatin1String("token")).toString();
        // Upper case is stored whatever the client sends, so "ios" matches the form of the seeded
        // rows. Only kind is held to a fixed set; platform just has to be non-empty.
        const QString platform = body.value(QLatin1String("platform")).toString().toUpper();
        const QString kind = body.value(QLatin1String("kind")).toString().toUpper();
        if (token.isEmpty() || platform.isEmpty() || (kind != QLatin1String("ALERT") && kind != QLatin1String("VOIP")))
            return ServiceResponse::error(400, QStringLiteral("A device needs a token, a platform and a kind of ALERT or VOIP"));
        QSqlQuery del(s->db);
        // Not limited to the caller: when another person signs in on the same device, its token
        // moves to them and the previous owner's row goes.
        del.prepare(QStringLiteral("DELETE FROM devices WHERE token_hash = ?"));
        del.addBindValue(tokenHash(token));
        del.exec();
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("INSERT INTO devices VALUES(?, ?, ?, ?, ?, ?)"));
        // Registering again gives the row a new id, so an id from an earlier device list no longer
        // finds it. The 16 characters are the first half of the UUID's 32 hex digits.
        q.addBindValue(QStringLiteral("dev_") + QUuid::createUuid().toString(QUuid::Id128).left(16));
        q.addBindValue(who->staffId);
        q.addBindValue(platform);
        q.addBindValue(kind);
        q.addBindValue(tokenHash(token));
        q.addBindValue(nowText());
        q.exec();
        return ServiceResponse::json(QJsonObject{{QStringLiteral("ok"), true}}, 201);
    });

    // "?id=" removes a device from the profile page; "?token=" unregisters a token at sign-out.
    s->route("DELETE", QStringLiteral("/api/notifications/devices"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        const QString id = r.queryValue(QStringLiteral("id"));
        const QString token = r.queryValue(QStringLiteral("token"));
        QSqlQuery q(s->db);
        // The id wins when both parameters are given. Viewers may not remove by id, yet the token
        // branch stays open to them so that signing out can still unregister their device.
        if (!id.isEmpty()) {
            if (who->isViewer())
                return readOnly();
            q.prepare(QStringLiteral("DELETE FROM devices WHERE id = ? AND staff_id = ?"));
            q.addBindValue(id);
        } else if (!token.isEmpty()) {
            q.prepare(QStringLiteral("DELETE FROM devices WHERE token_hash = ? AND staff_id = ?"));
            q.addBindValue(tokenHash(token));
        } else {
            return ServiceResponse::error(400, QStringLiteral("Say which device to remove"));
        }
        // Both statements end with staff_id, so this binding must come after the one made in the
        // branch. Another person's device then matches no row and gets the same 404 as an unknown
        // one.
        q.addBindValue(who->staffId);
        if (!q.exec() || q.numRowsAffected() == 0)
            return ServiceResponse::error(404, QStringLiteral("That device was not found"));
        return ServiceResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}
