#include "service.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

Q_LOGGING_CATEGORY(lcServiceRealtime, "tolvan.service.realtime", QtInfoMsg)

// The open event streams. Each keeps its responder until the client goes away or a test drops it.
class RealtimeHub : public QObject
{
public:
    explicit RealtimeHub(TolvanService *service) : QObject(service), service(service)
    {
        // A comment now and then keeps idle proxies from closing a quiet stream.
        keepAlive.setInterval(20000);
        connect(&keepAlive, &QTimer::timeout, this, [this] { writeAll(": keep-alive\n\n", {}); });
        keepAlive.start();
    }

    struct Stream
    {
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        QString staffId;
    };

    void add(const ServiceCaller &caller, QHttpServerResponder &&responder)
    {
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        QPointer<QTcpSocket> socket(held->socket());
        held->writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        held->writeHeaders({{"Content-Type", "text/event-stream; charset=utf-8"},
                            {"Cache-Control", "no-cache"},
                            {"Connection", "close"}});
        held->writeBody("\r\nevent: ready\ndata: {}\n\n");
        streams.append({held, socket, caller.staffId});
        if (socket)
            connect(socket, &QTcpSocket::disconnected, this, [this] { prune(); });
    }

    // Writes to the streams of staff who belong to `workspace` (every stream when empty).
    void writeAll(const QByteArray &bytes, const QString &workspace)
    {
        prune();
        for (const Stream &s : std::as_const(streams)) {
            if (!workspace.isEmpty() && !isMember(s.staffId, workspace))
                continue;
            s.responder->writeBody(bytes);
        }
    }

    void dropAll()
    {
        const QList<Stream> all = std::exchange(streams, {});
        for (const Stream &s : all) {
            if (s.socket)
                s.socket->abort();
        }
    }

    int count()
    {
        prune();
        return int(streams.size());
    }

private:
    void prune()
    {
        streams.removeIf([](const Stream &s) { return !s.socket || s.socket->state() != QAbstractSocket::ConnectedState; });
    }

    bool isMember(const QString &staffId, const QString &workspace) const
    {
        QSqlQuery q(service->db);
        q.prepare(QStringLiteral("SELECT 1 FROM memberships WHERE staff_id = ? AND workspace = ?"));
        q.addBindValue(staffId);
        q.addBindValue(workspace);
        return q.exec() && q.next();
    }

    TolvanService *service;
    QList<Stream> streams;
    QTimer keepAlive;
};

static QByteArray eventBlock(const QString &type, const QJsonObject &data)
{
    // Compact JSON holds no line break, so one data line carries the whole object.
    return "event: " + type.toUtf8() + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

void TolvanService::pushEvent(const QString &type, const QJsonObject &data, const QString &workspace)
{
    if (realtime)
        realtime->writeAll(eventBlock(type, data), workspace);
}

void TolvanService::pushRaw(const QByteArray &bytes)
{
    if (realtime)
        realtime->writeAll(bytes, {});
}

void TolvanService::dropStreams()
{
    if (realtime)
        realtime->dropAll();
}

int TolvanService::openStreams() const { return realtime ? realtime->count() : 0; }

void registerRealtimeRoutes(TolvanService &service)
{
    TolvanService *s = &service;
    s->realtime = new RealtimeHub(s);
    s->streamRoute("GET", QStringLiteral("/api/realtime/stream"), [s](const ServiceRequest &r, QHttpServerResponder &&responder) {
        const std::optional<ServiceCaller> caller = s->caller(r);
        if (!caller) {
            responder.write(QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("Sign in again")}}).toJson(QJsonDocument::Compact),
                            {{"Content-Type", "application/json"}}, QHttpServerResponder::StatusCode::Unauthorized);
            return;
        }
        s->realtime->add(*caller, std::move(responder));
    });
}
