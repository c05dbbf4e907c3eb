#pragma once

#include "app_version.h"
#include "errors.h"
#include "json.h"
#include "local_store.h"
#include "models/conversation.h"
#include "models/account.h"
#include "models/bookings.h"
#include "models/call_history.h"
#include "models/customers.h"
#include "models/staff.h"
#include "models/templates.h"
#include "settings.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <optional>


// The app's one gateway to the service: credentials, request building, the error kinds, media
// upload, and every endpoint (grouped by domain in api_client_*.cpp).
class ApiClient : public QObject
{
    Q_OBJECT
public:
    ApiClient(ServiceConfig config, Preferences *preferences, SecretStore *secrets, QObject *parent = nullptr);
    ~ApiClient() override;

    static inline const QString tokenKey = QStringLiteral("kesbar_token");
    static inline const QString staffKey = QStringLiteral("kesbar_staff");
    static inline const QString workspaceKey = QStringLiteral("tolvan_workspace");

    // A raw answer: the status (0 when none) and the body decoded to UTF-8 bytes.
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };

    // None: only the JSON content type; Bare: no header at all.
    enum class Auth { Standard, None, BearerOnly, Bare };

    // Credentials and session.
    QCoro::Task<bool> restore();
    QCoro::Task<bool> _ping();
    QCoro::Task<void> signOut();
    QCoro::Task<void> forgetOnClose();
    QCoro::Task<void> useWorkspace(QString slug);
    void _cacheStaff(const QJsonObject &staffObject);

    // Sign-in endpoints.
    QCoro::Task<void> signIn(QString identifier, QString password);
    QCoro::Task<void> requestOtp(QString identifier, bool byWhatsApp);
    QCoro::Task<void> signInWithOtp(QString identifier, QString code);
    QCoro::Task<void> signInWithProvider(QString idToken);

    // The lowest build the service accepts; never fails.
    QCoro::Task<AppVersion> appVersion();

    // Conversation endpoints. The list and the thread keep the local store in step when one is
    // open and use it to fetch only what changed.
    QCoro::Task<QList<Conversation>> conversations();
    QCoro::Task<QList<Conversation>> cachedConversations();
    // Reads `cache` into records ahead of time, parsing away from this thread; the next
    // cachedConversations() of the same store takes them when nothing has been written since.
    QCoro::Task<void> preloadCachedConversations(std::shared_ptr<LocalStore> cache);
    QCoro::Task<ConversationDetail> conversationDetail(QString id);
    QCoro::Task<std::optional<ConversationDetail>> cachedConversationDetail(QString id);
    QCoro::Task<void> send(QString id, QString text);
    QCoro::Task<void> sendMedia(QByteArray bytes, QString mimeType, QString id, QString fileName, QString type);
    QCoro::Task<void> sendLocation(QString id, double latitude, double longitude);
    // Fewer than two characters after trimming: an empty list, and nothing is sent.
    QCoro::Task<QList<SearchHit>> search(QString query);
    QCoro::Task<void> addNote(QString id, QString content);
    QCoro::Task<void> setBotActive(QString id, bool active);
    // Into English; answers are kept in `translations` for the life of this object.
    QCoro::Task<QString> translate(QString messageId, QString text);

    // What follows a list or thread answer: the store kept in step (when open and not cleared
    // since `generation`) and the records read. Shared with the benchmarks.
    // `owner`, while it lives, keeps its remembered records in step.
    // `texts`, when it holds one entry per listed conversation, is each one's JSON text as it
    // arrived, and is what the cache stores; `records`, the records already read from those texts.
    static QCoro::Task<QList<Conversation>> _storeConversations(QJsonObject answer, std::shared_ptr<LocalStore> cache,
                                                               quint64 generation, QPointer<ApiClient> owner,
                                                               QList<QByteArray> texts = {},
                                                               std::optional<QList<Conversation>> records = std::nullopt);
    // The same from the answer's body.
    static QCoro::Task<QList<Conversation>> _storeConversations(QByteArray body, std::shared_ptr<LocalStore> cache,
                                                               quint64 generation, QPointer<ApiClient> owner);
    static ConversationDetail _storeThread(const QString &id, QJsonObject answer, const std::optional<QJsonObject> &cached,
                                           const std::shared_ptr<LocalStore> &cache, quint64 generation);

    static ConversationDetail _detailFrom(const QJsonObject &answer);
    static QJsonObject _mergeThread(const QJsonObject &cached, const QJsonObject &fresh);
    static std::optional<QString> _newestMessageAt(const std::optional<QJsonObject> &cached);
    // The shortest decimal that reads back as the same double, always with a fractional part.
    static QString coordinateText(double degrees);
    // A query value in form style: space as "+", every other reserved or non-ASCII byte as %XX.
    static QString formEncode(const QString &value);

    // Any media; returns the address the service gives back (absolute or relative).
    QCoro::Task<QString> uploadImage(QString fileName, QByteArray bytes, QString mimeType);

    // Call endpoints: one POST to "/api/calls/<id>" per action.
    QCoro::Task<void> answerCall(QString callId, QString sdp);
    QCoro::Task<void> rejectCall(QString callId);
    QCoro::Task<void> terminateCall(QString callId);
    QCoro::Task<void> _callAction(QString callId, json::Fields body);

    // Push devices of this staff member.
    QCoro::Task<void> registerDevice(QString kind, QString token);
    QCoro::Task<void> unregisterDevice(QString token);
    // Replies and templates.
    QCoro::Task<QList<MessageTemplate>> templates();
    QCoro::Task<QList<CannedResponse>> cannedResponses();
    QCoro::Task<QStringList> smartReplies(QString conversationId);
    QCoro::Task<void> sendTemplate(QList<TemplateCardValues> cards, QString conversationId,
                                   std::optional<QString> headerDocumentName, std::optional<QString> headerMediaType,
                                   std::optional<QString> headerMediaUrl, QString language, QString templateName,
                                   QString content, QStringList variables);

    // Customers, contacts and labels.
    QCoro::Task<CustomerProfile> customer(QString id);
    QCoro::Task<QList<Subscriber>> subscribers();
    QCoro::Task<QList<Label>> labels();
    QCoro::Task<Subscriber> createCustomer(QString name, QString phone, QString email, QString preferredLang,
                                           QStringList tags);
    QCoro::Task<void> updateCustomer(QString id, json::Fields changes);

    // Bookings and payments. An empty `status` lists every booking and keeps the cache in step.
    QCoro::Task<QList<Order>> orders(QString status = QString());
    QCoro::Task<QList<Order>> cachedOrders();
    QCoro::Task<OrderDetail> order(QString id);
    QCoro::Task<QList<PendingPayment>> pendingPayments();
    QCoro::Task<void> verifyPayment(QString id, bool approved);
    QCoro::Task<void> setOrderStatus(QString orderId, QString action);

    // Call history and whether the workspace can take calls.
    QCoro::Task<CallHistory> calls();

    // Account.
    QCoro::Task<Staff> profile();
    QCoro::Task<WorkspaceList> workspaces();
    QCoro::Task<QList<NotificationType>> notificationTypes();
    QCoro::Task<void> setNotificationType(QString key, bool enabled);
    QCoro::Task<QList<RegisteredDevice>> devices();
    QCoro::Task<void> revokeDevice(QString id);
    QCoro::Task<Staff> updateProfile(json::Fields fields);

    // Transport helpers shared by the endpoint groups.
    QList<std::pair<QByteArray, QByteArray>> _headers() const;
    static QJsonObject _decode(const QByteArray &body);
    QCoro::Task<QJsonObject> _get(QString path);
    // The body of a successful GET, undecoded.
    QCoro::Task<QByteArray> _getBody(QString path);
    QCoro::Task<void> _patch(QString path, json::Fields fields);

    // Ends every request still out, as cancelled, so that whoever waits on one goes on (and ends)
    // now rather than never; later requests fail at once. For an orderly shut-down.
    void closeRequests();

    // Sends a request and returns the answer; throws NetworkError when none arrives.
    QCoro::Task<Answer> _send(QByteArray method, QString path, std::optional<json::Fields> body = std::nullopt,
                              Auth auth = Auth::Standard,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds::zero());

    // Builds the request URL from a path that already holds encoded segments and query; throws
    // std::invalid_argument for a "." or ".." segment, which the URL layer would collapse.
    QUrl _url(const QString &pathAndQuery) const;
    // Percent-encodes an id or text for a path segment or query value.
    static QString enc(const QString &value);
    // The text of "error" from an answer, else `fallback`.
    static QString errorText(const QByteArray &body, const QString &fallback);
    // Joins a relative address to the base URL with exactly one "/"; absolute ones stay.
    QString resolve(const QString &address) const;

    QUrl baseUrl;
    QNetworkAccessManager client;
    // The session's local database; none until it opens, and again after sign-out.
    std::shared_ptr<LocalStore> store;
    std::optional<QString> token;
    std::optional<Staff> staff;
    std::optional<QString> workspace;
    QHash<QString, QString> translations;
    ServiceConfig config;

signals:
    void credentialsChanged();

private:
    // The conversation cache as records, as the last read or write of it left it, so that an
    // incremental answer is merged in memory rather than every cached row read and rebuilt.
    struct CachedConversations
    {
        struct Entry
        {
            Conversation record;
            LocalStore::Placement place;
        };
        std::weak_ptr<LocalStore> store;
        quint64 generation = 0;
        // As read or written, until the first merge; places index for index.
        QList<Conversation> rows;
        QList<LocalStore::Placement> places;
        QHash<QString, Entry> byId; // from the first merge on
    };
    void _rememberConversations(const std::shared_ptr<LocalStore> &cache, quint64 generation, QList<Conversation> rows,
                                QList<LocalStore::Placement> places);
    bool _mergeRemembered(const std::shared_ptr<LocalStore> &cache, quint64 generation, const QList<Conversation> &changed,
                          const QList<LocalStore::Placement> &places);
    // The whole cache in the database's order from the remembered records; none when they do not
    // cover its `total` rows.
    std::optional<QList<Conversation>> _rememberedInOrder(const std::shared_ptr<LocalStore> &cache, quint64 generation,
                                                          qsizetype total) const;

    // Throws NetworkError once closeRequests() has run: no request goes out after it.
    void _refuseWhenClosed() const;
    bool closed = false;

    QCoro::Task<void> _completeSignIn(Answer answer, bool lenient, QString fallback);
    QCoro::Task<void> clearStore();

    Preferences *preferences;
    SecretStore *secrets;
    std::optional<CachedConversations> rememberedConversations;
    // A read of the cache made ahead of time, and the read while it runs.
    struct PreloadedConversations
    {
        std::weak_ptr<LocalStore> store;
        quint64 generation = 0;
        QList<Conversation> rows;
        QList<LocalStore::Placement> places;
        bool whole = true;
    };
    std::optional<PreloadedConversations> preloaded;
    QFuture<void> preloading;
    // Counts conversation writes, so that a read made before one is not handed out after it.
    quint64 conversationWrites = 0;
};
