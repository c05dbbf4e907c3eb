/*
 * Turns proof of identity into a session: by password, by a one-time code or, when an option
 * allows it, by a test token. Each of these routes looks up a staff id and ends in session(),
 * which answers with a token and the staff record. The one-time code takes two requests joined by
 * the otps table: the first stores a salted hash with an expiry, the second checks it and removes
 * the row. The rest reports app build numbers and writes a notice listing the demo accounts.
 */
#include "service.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSqlQuery>

Q_DECLARE_LOGGING_CATEGORY(lcService)

namespace {

// The staff member whose e-mail (any case) or phone number is `identifier`.
QString findStaff(TolvanService &service, const QString &identifier)
{
    // The text is bound twice because the statement has two positional placeholders. The e-mail is
    // compared in lower case, the phone number exactly as typed. A failed query and an unknown
    // person both give an empty string, which callers test for.
    QSqlQuery q(service.db);
    q.prepare(QStringLiteral("SELECT id FROM staff WHERE lower(email) = lower(?) OR phone = ?"));
    q.addBindValue(identifier.trimmed());
    q.addBindValue(identifier.trimmed());
    if (q.exec() && q.next())
        return q.value(0).toString();
    return {};
}

ServiceResponse session(TolvanService &service, const QString &staffId)
{
    // Nothing is checked here, so a caller must have established who the person is before passing
    // the id.
    QJsonObject answer;
    answer.insert(QStringLiteral("token"), service.issueToken(staffId));
    answer.insert(QStringLiteral("staff"), service.staffJson(staffId));
    return ServiceResponse::json(answer);
}

} // namespace

void registerAuthRoutes(TolvanService &service)
{
    // The handlers copy this pointer and run after this function has returned, so the service must
    // live as long as its routes.
    TolvanService *s = &service;

    s->route("POST", QStringLiteral("/api/auth/admin-login"), [s](const ServiceRequest &r, const auto &) {
        const QJsonObject body = r.json();
        const QString identifier = body.value(QLatin1String("email")).toString();
        const QString password = body.value(QLatin1String("password")).toString();
        if (identifier.isEmpty() || password.isEmpty())
            return ServiceResponse::error(400, QStringLiteral("Enter your e-mail or phone number and your password"));
        const QString id = findStaff(*s, identifier);
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT salt, password_hash FROM staff WHERE id = ?"));
        q.addBindValue(id);
        // The order of these tests matters: q.value() can be read only after next() has found a
        // row, and || stops at the first test that is true. An unknown account and a wrong
        // password get the same answer.
        if (id.isEmpty() || !q.exec() || !q.next()
            || TolvanService::hashSecret(password.toUtf8(), q.value(0).toByteArray()) != q.value(1).toByteArray())
            return ServiceResponse::error(401, QStringLiteral("Incorrect e-mail, phone number or password"));
        return session(*s, id);
    });

    s->route("POST", QStringLiteral("/api/auth/staff-otp"), [s](const ServiceRequest &r, const auto &) {
        const QJsonObject body = r.json();
        const QString identifier = body.value(QLatin1String("identifier")).toString().trimmed();
        const QString channel = body.value(QLatin1String("channel")).toString();
        if (identifier.isEmpty() || (channel != QLatin1String("whatsapp") && channel != QLatin1String("email")))
            return ServiceResponse::error(400, QStringLiteral("Enter an e-mail address or a phone number"));
        const QString id = findStaff(*s, identifier);
        // Answer the same whether or not the account exists.
        if (id.isEmpty())
            return ServiceResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        // bounded(1000000) gives 0 to 999999, and the padding keeps six digits: 42 becomes
        // "000042".
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        // A fresh salt for each code makes equal codes hash differently. It is stored beside the
        // hash because verification has to repeat the same calculation.
        QByteArray salt = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        QSqlQuery q(s->db);
        // The identifier is stored in lower case because the verify route looks it up with
        // lower(?). The key is what was typed, so a code requested by e-mail cannot be redeemed
        // with the phone number.
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO otps(identifier, staff_id, salt, code_hash, expires_at) "
                                 "VALUES(lower(?), ?, ?, ?, ?)"));
        q.addBindValue(identifier);
        q.addBindValue(id);
        q.addBindValue(salt);
        q.addBindValue(TolvanService::hashSecret(code.toUtf8(), salt));
        // Expiry is in seconds since the epoch. A code issued at 1000 is stored with 1300 and
        // still passes at 1300, since verification refuses only when the expiry is less than the
        // current time.
        q.addBindValue(QDateTime::currentSecsSinceEpoch() + 5 * 60);
        q.exec();
        s->rememberCode(identifier, code);
        // The stand-in has no WhatsApp or mail: the code goes to its own log.
        qCInfo(lcService).noquote() << "one-time code for" << identifier << "over" << channel << ":" << code
                                    << "(valid five minutes)";
        return ServiceResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    s->route("POST", QStringLiteral("/api/auth/staff-verify-otp"), [s](const ServiceRequest &r, const auto &) {
        const QJsonObject body = r.json();
        const QString identifier = body.value(QLatin1String("identifier")).toString().trimmed();
        const QString code = body.value(QLatin1String("otp")).toString().trimmed();
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT staff_id, salt, code_hash, expires_at FROM otps WHERE identifier = lower(?)"));
        q.addBindValue(identifier);
        // A missing row, an expired one and a wrong code share one answer. The columns are read by
        // their position in the SELECT, so the two must change together.
        if (!q.exec() || !q.next() || q.value(3).toLongLong() < QDateTime::currentSecsSinceEpoch()
            || TolvanService::hashSecret(code.toUtf8(), q.value(1).toByteArray()) != q.value(2).toByteArray())
            return ServiceResponse::error(401, QStringLiteral("That code is wrong or has expired"));
        const QString id = q.value(0).toString();
        QSqlQuery used(s->db);
        // Removing the row after a match keeps the code from opening a second session.
        used.prepare(QStringLiteral("DELETE FROM otps WHERE identifier = lower(?)"));
        used.addBindValue(identifier);
        used.exec();
        return session(*s, id);
    });

    s->route("POST", QStringLiteral("/api/auth/provider-login"), [s](const ServiceRequest &r, const auto &) {
        const QJsonObject body = r.json();
        const QString idToken = body.value(QLatin1String("idToken")).toString();
        const QString prefix = QStringLiteral("test-apple:");
        if (body.value(QLatin1String("provider")).toString() != QLatin1String("apple"))
            return ServiceResponse::error(400, QStringLiteral("Unknown sign-in provider"));
        // No real provider token is examined here. With the option on, the text after the prefix
        // is taken as an e-mail address or phone number and looked up like any other identifier.
        if (!s->options.acceptTestAppleTokens || !idToken.startsWith(prefix))
            return ServiceResponse::error(401, QStringLiteral("That Apple account is not linked to a staff member"));
        const QString id = findStaff(*s, idToken.mid(prefix.size()));
        if (id.isEmpty())
            return ServiceResponse::error(401, QStringLiteral("That Apple account is not linked to a staff member"));
        return session(*s, id);
    });

    s->route("GET", QStringLiteral("/api/app-version"), [s](const ServiceRequest &, const auto &) {
        QJsonObject answer;
        answer.insert(QStringLiteral("minimumBuild"), s->options.minimumBuild);
        // The latest build is never reported below the minimum: with a minimum of 12 and a latest
        // of 10, the answer says 12 for both.
        answer.insert(QStringLiteral("latestBuild"), qMax(s->options.latestBuild, s->options.minimumBuild));
        answer.insert(QStringLiteral("storeUrl"), s->options.storeUrl);
        answer.insert(QStringLiteral("message"), s->options.upgradeMessage);
        return ServiceResponse::json(answer);
    });
}

// Lists staff in rowid order. Negative widths in arg() align to the left, so roles fill 8 places
// and e-mails 22; longer values are not cut and push the next column along.
QString TolvanService::signInNotice()
{
    QStringList lines{QStringLiteral("Demo accounts (role, e-mail, phone):")};
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT role, email, phone FROM staff ORDER BY rowid"));
    while (q.next()) {
        lines << QStringLiteral("  %1 %2 %3")
                     .arg(q.value(0).toString().toLower(), -8)
                     .arg(q.value(1).toString(), -22)
                     .arg(q.value(2).toString());
    }
    // A default-constructed ServiceOptions supplies the built-in password for comparison. Only
    // that one is printed; a password set by the operator is described but not shown.
    if (options.demoPassword == ServiceOptions{}.demoPassword)
        lines << QStringLiteral("Password of every demo account: ") + options.demoPassword;
    else
        lines << QStringLiteral("Password: the one given with --demo-password or TOLVAN_DEMO_PASSWORD.");
    return lines.join(QLatin1Char('\n'));
}
