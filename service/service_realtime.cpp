/*
 * Holds server-sent event streams open for signed-in staff and writes the service's events to
 * them. registerRealtimeRoutes creates the hub, then the customer simulation if it is switched on,
 * then the route that hands new streams to the hub. Events pass through pushEvent, which may drop
 * every stream instead when random faults are set, and the hub then picks the streams by
 * workspace. The hub and the simulation are children of the service and use its database.
 */
#include "service.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <array>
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
        // A line that starts with a colon is a comment in an event stream, so clients ignore it.
        // The empty workspace sends it to every stream.
        connect(&keepAlive, &QTimer::timeout, this, [this] { writeAll(": keep-alive\n\n", {}); });
        keepAlive.start();
    }

    // The responder can only be moved, so a shared pointer makes the entry copyable. The QPointer
    // turns null once the socket is deleted, which prune() relies on. Only the staff id is kept:
    // memberships are looked up at each write, so a change in them counts from the next event.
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
        // Written before the stream joins the list, so it comes ahead of any pushed event.
        held->writeBody("event: ready\ndata: {}\n\n");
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
        // The list is emptied before any socket is aborted, because abort() emits disconnected,
        // which runs prune() on streams. The loop walks its own list, so prune() cannot change it
        // underway.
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

    // A query that fails counts as no membership, so the event is withheld.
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

// The demo's customers: now and then one of them types for a few seconds, then writes.
class CustomerSimulation : public QObject
{
public:
    // The floor of one second also keeps the range given to bounded() in scheduleNext() above
    // zero.
    CustomerSimulation(TolvanService *service, int everyMs) : QObject(service), service(service), everyMs(std::max(everyMs, 1000))
    {
        scheduleNext();
    }

private:
    void scheduleNext()
    {
        // Waits between half and one and a half times everyMs: 10000 gives 5000 to 14999 ms.
        const int wait = everyMs / 2 + int(QRandomGenerator::global()->bounded(everyMs));
        QTimer::singleShot(wait, this, [this] { begin(); });
    }

    // Plays one round. Both ways out call scheduleNext() once, the long one only after the message
    // is written, so rounds never overlap and the chain goes on.
    void begin()
    {
        QSqlQuery q(service->db);
        // The left join keeps conversations without a customer row; their name is empty, so only
        // the one-in-four draw below can make them Arabic.
        q.exec(QStringLiteral("SELECT c.id, c.workspace, COALESCE(u.name, '') FROM chat_conversations c "
                              "LEFT JOIN chat_customers u ON u.id = c.customer_id"));
        QList<std::array<QString, 3>> all;
        while (q.next())
            all.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        if (all.isEmpty() || !service->customerWrites) {
            scheduleNext();
            return;
        }
        const auto picked = all.at(QRandomGenerator::global()->bounded(int(all.size())));
        const QString id = picked[0], workspace = picked[1];
        // Customers with an Arabic name write in Arabic, the others mostly in English.
        const bool arabic = std::any_of(picked[2].cbegin(), picked[2].cend(),
                                        [](QChar c) { return c.script() == QChar::Script_Arabic; })
            || QRandomGenerator::global()->bounded(4) == 0;
        // Typing events go out at 0, 2 and 4 seconds at most, and the message follows 2.5 seconds
        // after the last one: with three events, at 6.5 seconds.
        const int typingEvents = 1 + int(QRandomGenerator::global()->bounded(3));
        for (int i = 0; i < typingEvents; ++i) {
            QTimer::singleShot(i * 2000, this, [this, id, workspace] {
                service->pushEvent(QStringLiteral("typing"), {{QStringLiteral("conversationId"), id}}, workspace);
            });
        }
        QTimer::singleShot(typingEvents * 2000 + 500, this, [this, id, arabic] {
            const QStringList &lines = arabic ? arabicLines : englishLines;
            service->customerWrites(id, lines.at(QRandomGenerator::global()->bounded(int(lines.size()))));
            scheduleNext();
        });
    }

    TolvanService *service;
    int everyMs;
    const QStringList englishLines = {
        QStringLiteral("Hello, do you have space for two on tomorrow's dune safari?"),
        QStringLiteral("What should we wear for the mountain hike?"),
        QStringLiteral("Can we change our pick-up to 6 am?"),
        QStringLiteral("Just paid, please check 🙏"),
        QStringLiteral("Is the boat trip on if it is windy?"),
        QStringLiteral("Thank you so much, it was amazing!"),
    };
    const QStringList arabicLines = {
        QStringLiteral("السلام عليكم، هل يوجد مكان لشخصين غدا؟"),
        QStringLiteral("متى موعد الانطلاق؟"),
        QStringLiteral("هل الغداء مشمول في السعر؟"),
        QStringLiteral("أرسلت التحويل قبل قليل"),
        QStringLiteral("شكرا لكم، كانت رحلة رائعة"),
    };
};

// The blank line at the end is what makes a client deliver the event. The type is written as it
// stands, so it must not contain a line break.
static QByteArray eventBlock(const QString &type, const QJsonObject &data)
{
    // Compact JSON holds no line break, so one data line carries the whole object.
    return "event: " + type.toUtf8() + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

void TolvanService::pushEvent(const QString &type, const QJsonObject &data, const QString &workspace)
{
    if (!realtime)
        return;
    const ServiceOptions::RandomFaults &f = options.randomFaults;
    // A number from 0 to 99 is drawn, so a dropPercent of 5 hits on 0 to 4. The draw comes before
    // the stream count, so each push uses one draw whether or not anyone listens; with dropPercent
    // at 0 none is used.
    if (f.dropPercent > 0 && int(faultDraws->bounded(100)) < f.dropPercent && realtime->count() > 0) {
        // The event is lost with the streams; a client learns of it when it reconnects.
        ++faultCounts.streamDrops;
        realtime->dropAll();
        return;
    }
    realtime->writeAll(eventBlock(type, data), workspace);
}

// The bytes go out unchanged to every stream, so the caller supplies the framing, blank line
// included.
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
    // The hub must exist before the route below can be called, as its handler uses the pointer
    // without a check.
    s->realtime = new RealtimeHub(s);
    if (s->options.simulate)
        new CustomerSimulation(s, s->options.simulateEveryMs);
    s->streamRoute("GET", QStringLiteral("/api/realtime/stream"), [s](const ServiceRequest &r, QHttpServerResponder &&responder) {
        const std::optional<ServiceCaller> caller = s->caller(r);
        if (!caller) {
            // A refusal is a complete answer written here; an accepted responder is moved into the
            // hub and stays open.
            responder.write(QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("Sign in again")}}).toJson(QJsonDocument::Compact),
                            {{"Content-Type", "application/json"}}, QHttpServerResponder::StatusCode::Unauthorized);
            return;
        }
        s->realtime->add(*caller, std::move(responder));
    });
}
