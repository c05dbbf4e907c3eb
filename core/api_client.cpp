/*
 * Sends requests to the service as coroutines and keeps the signed-in session in memory and in
 * storage. A call gets its address from _url and its credentials from _headers, goes out in _send
 * and ends in finish, which yields a status with a UTF-8 body or throws NetworkError. _getBody and
 * _patch turn refused statuses into exceptions. The session is token, workspace and staff: restore
 * reads them back, signOut wipes them, and requests pick them up when they are built. Once
 * closeRequests has run, no new request goes out.
 */
#include "api_client.h"

#include "json.h"
#include "local_store.h"
#include "models/record_fields.h"
#include "task.h"

#include <QCoro/QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

Q_LOGGING_CATEGORY(lcApi, "tolvan.api", QtInfoMsg)

namespace {

struct ReplyDeleter
{
    // Deletion waits for the event loop because a coroutine can be resumed from inside the reply's
    // own finished signal, where deleting the reply at once would destroy the object still
    // emitting.
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

QByteArray charsetOf(const QByteArray &contentType)
{
    // The name matches in any case and quotes are dropped: text/html; Charset="ISO-8859-1" gives
    // the part Charset="ISO-8859-1", loses its first 8 characters and leaves ISO-8859-1.
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            return p.mid(8).trimmed().replace('"', "");
    }
    return {};
}

// The body as UTF-8 bytes, read in the charset that the Content-Type names.
QByteArray bodyAsUtf8(QNetworkReply *reply)
{
    QByteArray body = reply->readAll();
    const QByteArray charset = charsetOf(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    if (charset.isEmpty() || charset.compare("utf-8", Qt::CaseInsensitive) == 0
        || charset.compare("utf8", Qt::CaseInsensitive) == 0)
        return body;
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return body;
    return QString(decoder(body)).toUtf8();
}

// Owns the reply, so it survives the wait. A zero timeout means no limit; a positive one aborts
// the reply, which ends the wait like any other finish. HTTP error statuses come back as a normal
// Answer; only a reply without a status throws.
QCoro::Task<ApiClient::Answer> finish(ReplyPtr reply, std::chrono::milliseconds timeout)
{
    QTimer limit;
    if (timeout.count() > 0) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
        limit.start(timeout);
    }
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    limit.stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkError(reply->errorString());
    co_return ApiClient::Answer{status.toInt(), bodyAsUtf8(reply.get())};
}

} // namespace

// baseUrl is declared before config in the class and so is initialised first, while the parameter
// is still intact; swapping the declarations would make it read a moved-from config.
ApiClient::ApiClient(ServiceConfig config, Preferences *preferences, SecretStore *secrets, QObject *parent)
    : QObject(parent), baseUrl(config.baseUrl), config(std::move(config)), preferences(preferences), secrets(secrets)
{
    // Redirects could carry the bearer token to another host.
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() { closeRequests(); }

void ApiClient::closeRequests()
{
    // Set before the aborts, since code woken by one may try to send again and must be refused.
    closed = true;
    const QList<QNetworkReply *> out = client.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    // QPointers, because aborting one reply can run code that deletes another in the list.
    for (const QPointer<QNetworkReply> &reply : QList<QPointer<QNetworkReply>>(out.cbegin(), out.cend()))
        if (reply && !reply->isFinished())
            reply->abort();
    // A waiting coroutine learns of its reply's end through queued events, aborted or answered
    // just before; it runs now, while the replies still exist (the manager deletes them next).
    if (!out.isEmpty())
        settlePendingWork();
}

void ApiClient::_refuseWhenClosed() const
{
    if (closed)
        throw NetworkError(QStringLiteral("The app is closing"));
}

QList<std::pair<QByteArray, QByteArray>> ApiClient::_headers() const
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    if (token)
        headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token->toUtf8()));
    if (workspace)
        headers.append(std::pair<QByteArray, QByteArray>("x-tolvan-workspace", workspace->toUtf8()));
    return headers;
}

QJsonObject ApiClient::_decode(const QByteArray &body) { return json::_decode(body); }

// Qt's encoding leaves dots alone, so the two dot names are handled apart: ".." becomes "%2E%2E",
// while "v1.2" stays and "a/b" becomes "a%2Fb", still one segment.
QString ApiClient::enc(const QString &value)
{
    // Encoded so that _url can tell such a segment from the dot segments it refuses.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return QString(value).replace(QLatin1Char('.'), QLatin1String("%2E"));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl ApiClient::_url(const QString &pathAndQuery) const
{
    // QUrl decodes "%2E" and the transport then reads "." and ".." as "this folder" and "the
    // folder above": such a segment would reach another address, so nothing is sent.
    const QString path = pathAndQuery.section(QLatin1Char('?'), 0, 0);
    // Only the part before "?" is checked, so a query value may be dots alone. In "/api/%2e%2E/x"
    // a segment reads ".." and throws; "a%2Eb" reads "a.b" and passes.
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        const QString plain = QString(segment).replace(QLatin1String("%2E"), QLatin1String("."), Qt::CaseInsensitive);
        if (plain == QLatin1String(".") || plain == QLatin1String(".."))
            throw std::invalid_argument("an address segment of only dots cannot be sent as one segment");
    }
    // pathAndQuery must begin with "/", because nothing is put between it and the base once the
    // trailing slashes are gone.
    QString base = baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + pathAndQuery, QUrl::StrictMode);
}

QString ApiClient::resolve(const QString &address) const
{
    if (address.isEmpty())
        return address;
    const QUrl url(address);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        return address;
    QString base = baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return address.startsWith(QLatin1Char('/')) ? base + address : base + QLatin1Char('/') + address;
}

QString ApiClient::errorText(const QByteArray &body, const QString &fallback)
{
    const QJsonValue error = json::_decode(body).value(QLatin1String("error"));
    if (error.isNull() || error.isUndefined())
        return fallback;
    return json::textOf(error);
}

QCoro::Task<ApiClient::Answer> ApiClient::_send(QByteArray method, QString path, std::optional<json::Fields> body,
                                                Auth auth, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(_url(path));
    if (auth == Auth::Standard) {
        for (const auto &[name, value] : _headers())
            request.setRawHeader(name, value);
    } else if (auth != Auth::Bare) {
        request.setRawHeader("Content-Type", "application/json");
    }
    QByteArray payload;
    if (body)
        payload = json::encodeOrdered(*body);
    // Checked right before sending, as closeRequests aborts only replies that already exist.
    _refuseWhenClosed();
    ReplyPtr reply(client.sendCustomRequest(request, method, payload));
    co_return co_await finish(std::move(reply), timeout);
}

QCoro::Task<QJsonObject> ApiClient::_get(QString path)
{
    co_return json::_decode(co_await _getBody(std::move(path)));
}

QCoro::Task<QByteArray> ApiClient::_getBody(QString path)
{
    const Answer answer = co_await _send("GET", path);
    // Tested first because 401 also falls under the general check below, and callers tell a lost
    // session by its exception type.
    if (answer.status == 401)
        throw SessionExpired();
    if (answer.status >= 400)
        throw ApiException(QStringLiteral("Request failed (%1)").arg(answer.status));
    co_return answer.body;
}

QCoro::Task<void> ApiClient::_patch(QString path, json::Fields fields)
{
    const Answer answer = co_await _send("PATCH", path, fields);
    if (answer.status == 401)
        throw SessionExpired();
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, QStringLiteral("That change was not saved")));
}

// Token and staff record must both be stored, or nothing in memory changes; a missing workspace is
// accepted. An unreadable staff record or a 401 from _ping ends in signOut, while an unreachable
// service keeps the session and gives true.
QCoro::Task<bool> ApiClient::restore()
{
    // The object may be destroyed during a wait, so self is checked before members are touched
    // again.
    QPointer self(this);
    const std::optional<QString> storedToken = co_await secrets->read(tokenKey);
    if (!self)
        co_return false;
    const std::optional<QString> storedStaff = preferences->value(staffKey);
    if (!storedToken || !storedStaff)
        co_return false;
    token = storedToken;
    workspace = preferences->value(workspaceKey);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(storedStaff->toUtf8(), &error);
    bool readable = error.error == QJsonParseError::NoError && doc.isObject();
    if (readable) {
        try {
            staff = Staff::fromJson(doc.object());
        } catch (const FormatError &) {
            readable = false;
        }
    }
    if (!readable) {
        qCInfo(lcApi) << "stored staff record unreadable; signing out";
        co_await signOut();
        co_return false;
    }
    // Announced before the ping, so listeners can use the stored session while the check is still
    // running.
    emit credentialsChanged();
    const bool alive = co_await _ping();
    if (!self)
        co_return false;
    if (!alive)
        co_await signOut();
    co_return alive;
}

QCoro::Task<bool> ApiClient::_ping()
{
    try {
        const Answer answer = co_await _send("GET", QStringLiteral("/api/conversations"), std::nullopt, Auth::Standard,
                                             std::chrono::seconds(12));
        // Only 401 ends the session: a 500 gives true, and so does a timeout before any status
        // arrives, since finish then throws NetworkError.
        co_return answer.status != 401;
    } catch (const NetworkError &) {
        // Unreachable is not a refusal: keep the stored session.
        co_return true;
    }
}

QCoro::Task<void> ApiClient::signOut()
{
    // Memory is cleared before the first wait, so requests built from here on carry no bearer
    // token and listeners already find the session gone.
    token.reset();
    workspace.reset();
    staff.reset();
    emit credentialsChanged();
    preferences->remove(staffKey);
    // The next person to sign in on this machine starts in their own business.
    preferences->remove(workspaceKey);
    co_await secrets->remove(tokenKey);
}

QCoro::Task<void> ApiClient::forgetOnClose()
{
    // Removes only what is stored and emits nothing: the session in memory stays usable until the
    // app ends.
    preferences->remove(staffKey);
    preferences->remove(workspaceKey);
    co_await secrets->remove(tokenKey);
}

QCoro::Task<void> ApiClient::useWorkspace(QString slug)
{
    // An unset workspace also differs from slug, so a first choice clears the store too. Listeners
    // hear of the new workspace only after the old rows are gone.
    if (workspace != slug)
        co_await clearStore();
    workspace = slug;
    preferences->setValue(workspaceKey, slug);
    emit credentialsChanged();
}

void ApiClient::_cacheStaff(const QJsonObject &staffObject)
{
    preferences->setValue(staffKey, QString::fromUtf8(QJsonDocument(staffObject).toJson(QJsonDocument::Compact)));
}

QCoro::Task<void> ApiClient::clearStore()
{
    // Everything cached belongs to the previous workspace.
    const std::shared_ptr<LocalStore> open = store;
    // The local shared pointer keeps the database object alive while clear runs, even if the
    // member is reset meanwhile.
    if (open)
        co_await open->clear();
}

QCoro::Task<AppVersion> ApiClient::appVersion()
{
    try {
        const Answer answer = co_await _send("GET", QStringLiteral("/api/app-version"), std::nullopt, Auth::Bare,
                                             std::chrono::seconds(8));
        if (answer.status >= 400)
            co_return AppVersion::fallback;
        const QJsonObject body = json::_decode(answer.body);
        const QJsonValue minimum = body.value(QLatin1String("minimumBuild"));
        const QJsonValue latest = body.value(QLatin1String("latestBuild"));
        // Absent and null are accepted, but another type voids the whole answer: a "minimumBuild"
        // of "42" is a text, so the fallback is returned.
        const auto numberOrAbsent = [](const QJsonValue &v) { return v.isNull() || v.isUndefined() || v.isDouble(); };
        if (!numberOrAbsent(minimum) || !numberOrAbsent(latest))
            co_return AppVersion::fallback;
        AppVersion version;
        version.minimumBuild = recordFields::integer(body, QStringLiteral("minimumBuild"), 0);
        version.storeUrl = json::_string(body.value(QLatin1String("storeUrl")));
        version.message = json::_string(body.value(QLatin1String("message")));
        co_return version;
    } catch (const std::exception &) {
        co_return AppVersion::fallback;
    }
}

QCoro::Task<QString> ApiClient::uploadImage(QString fileName, QByteArray bytes, QString mimeType)
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart part;
    QString safeName = fileName;
    // A quote would end the quoted file name early and a line break would start a new header line;
    // a"b.png is sent as a_b.png.
    safeName.replace(QLatin1Char('"'), QLatin1Char('_')).replace(QLatin1Char('\r'), QLatin1Char('_')).replace(QLatin1Char('\n'), QLatin1Char('_'));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(safeName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
    part.setBody(bytes);
    multipart->append(part);

    // Built without _headers, whose JSON content type would displace the multipart type and
    // boundary that Qt fills in.
    QNetworkRequest request(_url(QStringLiteral("/api/media/upload")));
    _refuseWhenClosed();
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    ReplyPtr reply(client.post(request, multipart.get()));
    // The multipart is read while the request is sent, so it must live as long as the reply; as
    // its child it is deleted with it.
    multipart.release()->setParent(reply.get());
    const Answer answer = co_await finish(std::move(reply), std::chrono::milliseconds::zero());
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, QStringLiteral("That image was not accepted")));
    const QJsonValue url = json::_decode(answer.body).value(QLatin1String("url"));
    const QString text = (url.isNull() || url.isUndefined()) ? QString() : json::textOf(url);
    if (text.isEmpty())
        throw ApiException(QStringLiteral("The upload returned no address"));
    co_return text;
}
