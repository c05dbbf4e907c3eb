/*
 * Answers HTTP requests from a SQLite database and can fail or slow its answers on purpose. The
 * constructor opens the database, creates and seeds its tables and fills the route table, all
 * before start listens. Each request goes through handleRequest, which records it, tries the
 * injected faults, then the random ones, and hands what is left to dispatch, which picks a route
 * by path and method. Answers that have to wait keep their responder in a closure, run by a timer
 * or by releaseHeld. A token made by issueToken is turned back into a staff member and workspace
 * by caller.
 */
#include "service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <utility>

Q_LOGGING_CATEGORY(lcService, "tolvan.service", QtInfoMsg)

QJsonObject ServiceRequest::json() const
{
    // A body that is broken JSON or a list gives an empty object, so a handler sees it the same
    // way as an object with no fields.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object() : QJsonObject();
}

ServiceResponse ServiceResponse::json(const QJsonValue &value, int status)
{
    QByteArray body;
    if (value.isObject())
        body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return {status, body, "application/json; charset=utf-8"};
}

ServiceResponse ServiceResponse::error(int status, const QString &text)
{
    return json(QJsonObject{{QStringLiteral("error"), text}}, status);
}

ServiceResponse ServiceResponse::bare(int status) { return {status, QByteArray(), "text/plain"}; }

TolvanService::TolvanService(ServiceOptions opts, QObject *parent)
    : QAbstractHttpServer(parent), options(std::move(opts))
{
    // Qt keeps database connections in a process-wide table by name, so a fresh name lets several
    // services live in one process without replacing each other's connection.
    connectionName = QStringLiteral("tolvan-service-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(options.databasePath);
    if (!db.open())
        qFatal("tolvan-service: cannot open its database: %s", qPrintable(db.lastError().text()));
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    createSchema();
    QSqlQuery probe(db);
    probe.exec(QStringLiteral("SELECT COUNT(*) FROM staff"));
    // Demo rows go only into an empty staff table. A database file that already has staff keeps
    // its rows, so a new demo password does not reach the accounts stored there.
    if (options.seed && probe.next() && probe.value(0).toInt() == 0)
        seedDemo();

    // dispatch tries routes in the order they were added and stops at the first that answers, so
    // the order of these calls decides who gets a path that two of them match.
    registerAuthRoutes(*this);
    registerMediaRoutes(*this);
    // Before the chat routes: template messages are answered here, every other message passes on.
    registerReplyRoutes(*this);
    registerChatRoutes(*this);
    registerRealtimeRoutes(*this);
    registerCallRoutes(*this);
    registerCustomerRoutes(*this);
    registerBookingRoutes(*this);
    registerCallHistoryRoutes(*this);
    registerAccountRoutes(*this);
    setRandomFaults(options.randomFaults);
}

TolvanService::~TolvanService()
{
    db.close();
    // The member has to let go of the connection before removeDatabase, or Qt warns that it is
    // still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

quint16 TolvanService::start(const QHostAddress &address, quint16 port)
{
    return listen(address, port);
}

QUrl TolvanService::url() const
{
    const auto list = servers();
    if (list.isEmpty())
        return {};
    const QTcpServer *server = list.first();
    QHostAddress address = server->serverAddress();
    // An any-address is for listening and not for connecting, so the URL names the loopback
    // address instead.
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4)
        address = QHostAddress::LocalHost;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(server->serverPort());
    return url;
}

void TolvanService::route(const QByteArray &method, const QString &pattern, Handler handler)
{
    // The pattern is kept as segments: /a/:id becomes "a" and ":id", which dispatch compares one
    // by one. The empty last field is the stream handler, and that marks this as a plain route.
    routes.append({method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler), {}});
}

void TolvanService::streamRoute(const QByteArray &method, const QString &pattern, StreamHandler handler)
{
    routes.append({method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), {}, std::move(handler)});
}

void TolvanService::injectFault(const ServiceFault &fault) { faults.append(fault); }
void TolvanService::clearFaults() { faults.clear(); }

int TolvanService::releaseHeld()
{
    // Taken first: an answer released here may bring a request that is held in turn.
    const QList<std::function<void()>> going = std::exchange(held, {});
    for (const std::function<void()> &go : going)
        go();
    return int(going.size());
}

void TolvanService::later(int ms, std::function<void()> go)
{
    // untilReleased is a marker and not a time: the work waits in held until releaseHeld runs it.
    // Any other value is a timer tied to this service, so it is dropped when the service is
    // destroyed.
    if (ms == ServiceFault::untilReleased)
        held.append(std::move(go));
    else
        QTimer::singleShot(ms, this, std::move(go));
}

int TolvanService::count(const QByteArray &method, const QString &path) const
{
    // The path is compared without its query and still encoded. Requests that a fault dropped or
    // answered count too, since handleRequest records them first.
    return int(std::count_if(received.cbegin(), received.cend(),
                             [&](const Recorded &r) { return r.method == method && r.path == path; }));
}

bool TolvanService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The request is copied because a delayed dispatch runs after this call has returned.
    ServiceRequest copy;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: copy.method = "GET"; break;
    case QHttpServerRequest::Method::Post: copy.method = "POST"; break;
    case QHttpServerRequest::Method::Put: copy.method = "PUT"; break;
    case QHttpServerRequest::Method::Patch: copy.method = "PATCH"; break;
    case QHttpServerRequest::Method::Delete: copy.method = "DELETE"; break;
    case QHttpServerRequest::Method::Head: copy.method = "HEAD"; break;
    default: copy.method = "OTHER"; break;
    }
    const QUrl url = request.url();
    copy.path = url.path(QUrl::FullyEncoded);
    copy.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    for (const auto &[name, value] : request.headers())
        copy.headers.insert(name.toLower(), value);
    copy.body = request.body();
    received.append({copy.method, copy.path, url.query(QUrl::FullyEncoded), copy.headers, copy.body});

    QHttpServerResponder responder = makeResponder(request, socket);
    // Faults are tried in the order they were injected, and the first that matches and has no
    // skips left decides the request. With skip 2 and count 1, two matching requests go past it,
    // the third is hit and the fault is removed. A request that uses up a skip still goes on to
    // the later faults, which may hit it or use up a skip of their own.
    for (qsizetype i = 0; i < faults.size(); ++i) {
        ServiceFault &fault = faults[i];
        if (!copy.path.startsWith(fault.pathPrefix) || (!fault.method.isEmpty() && fault.method != copy.method))
            continue;
        if (fault.skip > 0) {
            --fault.skip;
            continue;
        }
        // Copied before removeAt, which would leave the reference dangling.
        const ServiceFault hit = fault;
        if (--fault.count <= 0)
            faults.removeAt(i);
        switch (hit.kind) {
        case ServiceFault::Drop:
            socket->abort();
            return true;
        case ServiceFault::Respond:
            if (hit.delayMs != 0) {
                // An answer made now that arrives late, as a slow network delivers it.
                auto waiting = std::make_shared<QHttpServerResponder>(std::move(responder));
                // Turns null when the socket is deleted, so a client that hung up during the wait
                // gets no write.
                QPointer<QTcpSocket> alive(socket);
                later(hit.delayMs, [waiting, alive, hit]() {
                    if (alive)
                        write(*waiting, ServiceResponse{hit.status, hit.body, "application/json"});
                });
                return true;
            }
            write(responder, ServiceResponse{hit.status, hit.body, "application/json"});
            return true;
        case ServiceFault::Status:
            write(responder, ServiceResponse::error(hit.status, QStringLiteral("Injected failure")));
            return true;
        // The request itself waits: the handler runs only after the delay and sees the data as it
        // is then.
        case ServiceFault::Delay:
            holdBack(copy, std::move(responder), socket, hit.delayMs);
            return true;
        // The opposite of Delay: the handler runs now and only its answer waits. A client that
        // gives up in the meantime has still had its request carried out.
        case ServiceFault::Late:
            dispatch(copy, std::move(responder), hit.delayMs, socket);
            return true;
        }
    }
    // Comes after the injected faults, so a request that one of them answered takes no draw from
    // the seeded sequence.
    if (options.randomFaults.active() && randomFault(copy, responder, socket))
        return true;
    dispatch(copy, std::move(responder));
    return true;
}

void TolvanService::holdBack(const ServiceRequest &request, QHttpServerResponder &&responder, QTcpSocket *socket, int ms)
{
    // The responder can only be moved, while std::function needs a closure that can be copied, so
    // a shared pointer holds it.
    auto waiting = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> alive(socket);
    later(ms, [this, request, waiting, alive]() {
        if (alive)
            dispatch(request, std::move(*waiting));
    });
}

void TolvanService::setRandomFaults(const ServiceOptions::RandomFaults &faults)
{
    options.randomFaults = faults;
    // A new generator starts the sequence again: the same seed and the same order of requests give
    // the same faults. The constructor comes through here too, so a generator exists before the
    // first request.
    faultDraws = std::make_unique<QRandomGenerator>(faults.seed);
}

bool TolvanService::randomFault(const ServiceRequest &request, QHttpServerResponder &responder, QTcpSocket *socket)
{
    // Signing in stays reliable: a storm is about a session that already runs.
    if (request.path.startsWith(QLatin1String("/api/auth/")))
        return false;
    const ServiceOptions::RandomFaults &f = options.randomFaults;
    // One draw from 0 to 99 covers both kinds of fault. With 10 for errors and 10 for delays, 0 to
    // 9 fails the request, 10 to 19 holds it back and 20 to 99 lets it through.
    const int draw = int(faultDraws->bounded(100));
    if (draw < f.errorPercent) {
        static const int statuses[] = {500, 503, 429};
        const int status = statuses[faultDraws->bounded(3)];
        ++(status == 500 ? faultCounts.status500 : status == 503 ? faultCounts.status503 : faultCounts.status429);
        write(responder, ServiceResponse::error(status, QStringLiteral("Injected failure")));
        return true;
    }
    if (draw < f.errorPercent + f.delayPercent && f.maxDelayMs > 0) {
        ++faultCounts.delayed;
        // bounded leaves out its upper limit, so a longest delay of 400 gives 1 to 400 ms.
        holdBack(request, std::move(responder), socket, 1 + int(faultDraws->bounded(f.maxDelayMs)));
        return true;
    }
    return false;
}

void TolvanService::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    write(responder, ServiceResponse::error(404, QStringLiteral("Not found")));
}

void TolvanService::dispatch(const ServiceRequest &request, QHttpServerResponder &&responder, int holdMs,
                             QTcpSocket *socket)
{
    // The path is split while still percent-encoded, so an encoded slash inside an id stays within
    // its segment; captures are decoded one by one afterwards. Empty parts are dropped, so a
    // trailing slash makes no difference.
    const QStringList segments = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool pathKnown = false;
    for (const Route &route : std::as_const(routes)) {
        if (route.segments.size() != segments.size())
            continue;
        Captures captures;
        bool match = true;
        for (qsizetype i = 0; i < segments.size() && match; ++i) {
            const QString &want = route.segments.at(i);
            if (want.startsWith(QLatin1Char(':')))
                captures << QUrl::fromPercentEncoding(segments.at(i).toUtf8());
            else
                match = want == segments.at(i);
        }
        if (!match)
            continue;
        // Remembered for the final answer: a path that matched only under another method ends as
        // 405, an unknown one as 404.
        pathKnown = true;
        if (route.method != request.method)
            continue;
        // A stream handler is handed the responder itself and nothing is written here after it, so
        // holdMs has no effect on it.
        if (route.stream) {
            route.stream(request, std::move(responder));
            return;
        }
        ServiceResponse response;
        try {
            response = route.handler(request, captures);
        } catch (const std::exception &e) {
            qCWarning(lcService) << "handler failed:" << e.what();
            response = ServiceResponse::error(500, QStringLiteral("Internal error"));
        }
        // A handler may decline a request it matched, and the search goes on to later routes. The
        // responder has not been moved or written to yet, which is what lets another route use it.
        if (response.passed())
            continue;
        if (holdMs != 0) {
            auto waiting = std::make_shared<QHttpServerResponder>(std::move(responder));
            QPointer<QTcpSocket> alive(socket);
            later(holdMs, [waiting, alive, response]() {
                if (alive)
                    write(*waiting, response);
            });
            return;
        }
        write(responder, response);
        return;
    }
    write(responder, pathKnown ? ServiceResponse::error(405, QStringLiteral("Method not allowed"))
                               : ServiceResponse::error(404, QStringLiteral("Not found")));
}

void TolvanService::write(QHttpServerResponder &responder, const ServiceResponse &response)
{
    responder.write(response.body, {{"Content-Type", response.contentType}},
                    static_cast<QHttpServerResponder::StatusCode>(response.status));
}

QByteArray TolvanService::hashSecret(const QByteArray &secret, const QByteArray &salt)
{
    // 2000 rounds and a 32-byte result, returned as 64 hex characters. The same secret and salt
    // give the same text, so a password can be checked by hashing it again.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret, salt, 2000, 32).toHex();
}

QString TolvanService::issueToken(const QString &staffId)
{
    QByteArray raw(32, Qt::Uninitialized);
    // fillRange counts 32-bit words, so 32 bytes are 8 words; in hex the token has 64 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    const QByteArray token = raw.toHex();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO sessions(token_hash, staff_id, created_at) VALUES(?, ?, ?)"));
    // Only the hash is stored, so the token cannot be read back from the database; caller hashes
    // what the client sends in the same way to find the row.
    q.addBindValue(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
    q.addBindValue(staffId);
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    q.exec();
    return QString::fromLatin1(token);
}

std::optional<ServiceCaller> TolvanService::caller(const ServiceRequest &request)
{
    const QByteArray auth = request.header("authorization");
    if (!auth.startsWith("Bearer "))
        return std::nullopt;
    const QByteArray token = auth.mid(7).trimmed();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT s.id, s.role, s.workspace FROM sessions t JOIN staff s ON s.id = t.staff_id "
                             "WHERE t.token_hash = ?"));
    q.addBindValue(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
    if (!q.exec() || !q.next())
        return std::nullopt;
    ServiceCaller c{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    // A workspace header names the workspace to act in; only workspaces the member belongs to.
    const QString asked = QString::fromUtf8(request.header("x-tolvan-workspace"));
    if (!asked.isEmpty()) {
        QSqlQuery m(db);
        m.prepare(QStringLiteral("SELECT 1 FROM memberships WHERE staff_id = ? AND workspace = ?"));
        m.addBindValue(c.staffId);
        m.addBindValue(asked);
        // Asking for a workspace without a membership is not an error: the request goes on in the
        // one from the staff row. The role stays that of the staff row in either case.
        if (m.exec() && m.next())
            c.workspace = asked;
    }
    return c;
}

QJsonObject TolvanService::staffJson(const QString &staffId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id, name, email, role, phone, avatar FROM staff WHERE id = ?"));
    q.addBindValue(staffId);
    if (!q.exec() || !q.next())
        return {};
    QJsonObject o;
    o.insert(QStringLiteral("id"), q.value(0).toString());
    o.insert(QStringLiteral("name"), q.value(1).toString());
    o.insert(QStringLiteral("email"), q.value(2).toString());
    o.insert(QStringLiteral("role"), q.value(3).toString());
    o.insert(QStringLiteral("phone"), q.value(4).isNull() ? QJsonValue() : QJsonValue(q.value(4).toString()));
    o.insert(QStringLiteral("avatar"), q.value(5).isNull() ? QJsonValue() : QJsonValue(q.value(5).toString()));
    return o;
}

void TolvanService::createSchema()
{
    const char *statements[] = {
        "CREATE TABLE IF NOT EXISTS workspaces(slug TEXT PRIMARY KEY, name TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS staff(id TEXT PRIMARY KEY, workspace TEXT NOT NULL, name TEXT NOT NULL, "
        "email TEXT NOT NULL, phone TEXT, role TEXT NOT NULL, avatar TEXT, salt BLOB NOT NULL, password_hash BLOB NOT NULL)",
        "CREATE TABLE IF NOT EXISTS memberships(staff_id TEXT NOT NULL, workspace TEXT NOT NULL, PRIMARY KEY(staff_id, workspace))",
        "CREATE TABLE IF NOT EXISTS sessions(token_hash BLOB PRIMARY KEY, staff_id TEXT NOT NULL, created_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS otps(identifier TEXT PRIMARY KEY, staff_id TEXT NOT NULL, salt BLOB NOT NULL, "
        "code_hash BLOB NOT NULL, expires_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS media(id TEXT PRIMARY KEY, name TEXT NOT NULL, mime TEXT NOT NULL, bytes BLOB NOT NULL)",
    };
    // An existing database file passes through here on each start, and a table already there keeps
    // its old columns. A failed statement is only logged and the rest still run.
    for (const char *sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(sql)))
            qCWarning(lcService) << "schema:" << q.lastError().text();
    }
}

void TolvanService::seedDemo()
{
    struct Member { const char *id, *name, *email, *phone, *role; };
    const Member members[] = {
        {"stf_owner", "Maya Al-Harthy", "owner@tolvan.demo", "+96891110001", "OWNER"},
        {"stf_admin", "Salim Al-Busaidi", "admin@tolvan.demo", "+96891110002", "ADMIN"},
        {"stf_agent", "Noor Al-Rawahi", "agent@tolvan.demo", "+96891110003", "AGENT"},
        {"stf_finance", "Hassan Al-Lawati", "finance@tolvan.demo", "+96891110004", "FINANCE"},
        {"stf_viewer", "Aisha Al-Kindi", "viewer@tolvan.demo", "+96891110005", "VIEWER"},
    };
    // One transaction holds all the rows, so a run stopped halfway leaves the staff table empty
    // and the next start seeds it again.
    db.transaction();
    QSqlQuery ws(db);
    ws.exec(QStringLiteral("INSERT INTO workspaces(slug, name) VALUES('desert-rose', 'Desert Rose Tours'), "
                           "('wadi-trails', 'Wadi Trails')"));
    for (const Member &m : members) {
        // Each member gets a salt of their own, so the shared demo password is stored as a
        // different hash in each row.
        QByteArray salt(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO staff(id, workspace, name, email, phone, role, avatar, salt, password_hash) "
                                 "VALUES(?, 'desert-rose', ?, ?, ?, ?, NULL, ?, ?)"));
        q.addBindValue(QString::fromLatin1(m.id));
        q.addBindValue(QString::fromUtf8(m.name));
        q.addBindValue(QString::fromLatin1(m.email));
        q.addBindValue(QString::fromLatin1(m.phone));
        q.addBindValue(QString::fromLatin1(m.role));
        q.addBindValue(salt);
        q.addBindValue(hashSecret(options.demoPassword.toUtf8(), salt));
        q.exec();
        QSqlQuery member(db);
        member.prepare(QStringLiteral("INSERT INTO memberships(staff_id, workspace) VALUES(?, 'desert-rose')"));
        member.addBindValue(QString::fromLatin1(m.id));
        member.exec();
    }
    // The owner runs a second business.
    QSqlQuery second(db);
    // With this row caller accepts wadi-trails in the workspace header for stf_owner; the other
    // demo members have only desert-rose.
    second.exec(QStringLiteral("INSERT INTO memberships(staff_id, workspace) VALUES('stf_owner', 'wadi-trails')"));
    db.commit();
}
