#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>

// Settings of the stand-in service.
struct ServiceOptions
{
    QString databasePath = QStringLiteral(":memory:");
    QString demoPassword = QStringLiteral("tolvan-demo-2026");
    int minimumBuild = 0;
    int latestBuild = 0;
    QString storeUrl = QStringLiteral("https://tolvan.example/download");
    QString upgradeMessage = QStringLiteral("This version of TolVan is no longer supported. Please update to keep answering your customers.");
    bool seed = true;
    // Accept identity tokens of the form "test-apple:<e-mail>" from a stand-in Apple sign-in.
    bool acceptTestAppleTokens = true;
    // Customers type and write now and then (the demo), every `simulateEveryMs` on average.
    bool simulate = false;
    int simulateEveryMs = 15000;
    // Seeded random faults for storm runs, off while every share is 0: a share (in percent) of
    // requests answered 500, 503 or 429 before they are handled, a share held back up to
    // `maxDelayMs`, and a share of realtime events that drop every stream instead of going out.
    struct RandomFaults
    {
        quint32 seed = 0;
        int errorPercent = 0;
        int delayPercent = 0;
        int maxDelayMs = 0;
        int dropPercent = 0;
        bool active() const { return errorPercent > 0 || delayPercent > 0 || dropPercent > 0; }
    } randomFaults;
};

// A request as the handlers see it: copied out of the server's request so it can outlive it.
struct ServiceRequest
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QJsonObject json() const;
    QString queryValue(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
};

struct ServiceResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";

    static ServiceResponse json(const QJsonValue &value, int status = 200);
    static ServiceResponse error(int status, const QString &text);
    static ServiceResponse bare(int status);
    // Not this route's request: the next route with the same path and method answers it.
    static ServiceResponse pass() { return {0, QByteArray(), QByteArray()}; }
    bool passed() const { return status == 0; }
};

// A fault a test asks for: the next `count` requests whose path starts with `pathPrefix`
// (and whose method matches, when given) are delayed, answered with `status`, or dropped.
struct ServiceFault
{
    // Late: answered at once, the answer held back for delayMs (fresher answers overtake it).
    enum Kind { Delay, Status, Drop, Respond, Late };
    Kind kind = Status;
    QString pathPrefix;
    QByteArray method;
    int status = 500;
    int delayMs = 0;
    int count = 1;
    QByteArray body; // Respond: the exact body, sent with `status` (after `delayMs`, when set)
    int skip = 0;    // matching requests let through untouched before the fault starts
    // As delayMs: the request (Delay) or its answer (Respond, Late) waits until the test calls
    // releaseHeld(), so a test checks the in-flight state without racing a timer.
    static constexpr int untilReleased = -1;
};

// The signed-in caller of a request.
struct ServiceCaller
{
    QString staffId;
    QString role;
    QString workspace;
    bool isViewer() const { return role.compare(QLatin1String("VIEWER"), Qt::CaseInsensitive) == 0; }
};

class TolvanService : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Captures = QStringList;
    using Handler = std::function<ServiceResponse(const ServiceRequest &, const Captures &)>;
    // A handler that answers on its own (a stream); it keeps the responder as long as it likes.
    using StreamHandler = std::function<void(const ServiceRequest &, QHttpServerResponder &&)>;

    explicit TolvanService(ServiceOptions options = {}, QObject *parent = nullptr);
    ~TolvanService() override;

    // Loopback only unless another address is given on purpose.
    quint16 start(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    QUrl url() const;

    // Routes: "/api/conversations/:id/messages" captures each ":name" segment in order.
    void route(const QByteArray &method, const QString &pattern, Handler handler);
    void streamRoute(const QByteArray &method, const QString &pattern, StreamHandler handler);

    void injectFault(const ServiceFault &fault);
    void clearFaults();
    // Requests and answers held by faults with delayMs == untilReleased: how many wait, and
    // letting them all go on in the order they arrived (gives how many went).
    qsizetype heldCount() const { return held.size(); }
    int releaseHeld();
    // Starts (or, with every share 0, stops) the random faults, seeding them afresh.
    void setRandomFaults(const ServiceOptions::RandomFaults &faults);
    // What the random faults did so far.
    struct FaultCounts
    {
        int status500 = 0;
        int status503 = 0;
        int status429 = 0;
        int delayed = 0;
        int streamDrops = 0;
    } faultCounts;

    struct Recorded
    {
        QByteArray method;
        QString path;
        QString rawQuery;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    // Every request received, in order (tests read it).
    QList<Recorded> received;
    int count(const QByteArray &method, const QString &path) const;

    // The staff member behind the bearer token, or none.
    std::optional<ServiceCaller> caller(const ServiceRequest &request);
    // Issues a new session token for a staff member; only its hash is stored.
    QString issueToken(const QString &staffId);
    static QByteArray hashSecret(const QByteArray &secret, const QByteArray &salt);
    QJsonObject staffJson(const QString &staffId);
    // What the console shows at start: the accounts that can sign in, and their password only
    // when it is the public demo default (a password chosen on purpose is never echoed).
    QString signInNotice();

    // The most recent one-time code sent to an identifier (tests read it instead of the log).
    QString lastCodeFor(const QString &identifier) const { return lastCodes.value(identifier.toLower()); }
    void rememberCode(const QString &identifier, const QString &code) { lastCodes.insert(identifier.toLower(), code); }

    ServiceOptions options;
    QSqlDatabase db;

    // The realtime stream (service_realtime.cpp): sends an event to the open streams of the staff
    // in `workspace` (all streams when empty), sends raw bytes to every stream, or drops them all.
    void pushEvent(const QString &type, const QJsonObject &data, const QString &workspace = QString());
    void pushRaw(const QByteArray &bytes);
    void dropStreams();
    int openStreams() const;
    class RealtimeHub *realtime = nullptr;
    // Set by the chat routes: stores a customer's text message in a conversation and announces it
    // on the stream. Gives the new message's id, or an empty text when there is no such conversation.
    std::function<QString(const QString &conversationId, const QString &text)> customerWrites;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
        StreamHandler stream;
    };
    void dispatch(const ServiceRequest &request, QHttpServerResponder &&responder, int holdMs = 0,
                  QTcpSocket *socket = nullptr);
    static void write(QHttpServerResponder &responder, const ServiceResponse &response);
    void createSchema();
    void seedDemo();

    QList<Route> routes;
    QList<ServiceFault> faults;
    // Draws of the random faults; seeded from options.randomFaults.
    std::unique_ptr<QRandomGenerator> faultDraws;
    // True when a random fault answered or held back the request.
    bool randomFault(const ServiceRequest &request, QHttpServerResponder &responder, QTcpSocket *socket);
    // Answers the request after `ms`, unless its client has gone by then.
    void holdBack(const ServiceRequest &request, QHttpServerResponder &&responder, QTcpSocket *socket, int ms);
    // Runs `go` after `ms`, or keeps it for releaseHeld() when ms is untilReleased.
    void later(int ms, std::function<void()> go);
    QList<std::function<void()>> held;
    QHash<QString, QString> lastCodes;
    QString connectionName;
};

// Route groups, one per domain.
void registerAuthRoutes(TolvanService &service);
void registerMediaRoutes(TolvanService &service);
void registerChatRoutes(TolvanService &service);
void registerRealtimeRoutes(TolvanService &service);
void registerCallRoutes(TolvanService &service);
void registerReplyRoutes(TolvanService &service);
void registerCustomerRoutes(TolvanService &service);
void registerBookingRoutes(TolvanService &service);
void registerCallHistoryRoutes(TolvanService &service);
void registerAccountRoutes(TolvanService &service);

// The bookings of one customer in list form (the customer record carries them).
QJsonArray customerOrders(TolvanService &service, const QString &workspace, const QString &customerId);
