/*
 * Holds one event stream open over HTTP and reconnects with growing delays until it is closed.
 * _open() starts a request with a fresh SseStream; a 200 answer marks it as streaming, and
 * arriving bytes then come out as event() signals. A finished reply or undecodable bytes lead to
 * _scheduleRetry(), whose timer calls _open() again. `lines` names the current reply, and signals
 * from other replies are ignored.
 */
#include "realtime_io.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcRealtime, "tolvan.realtime", QtInfoMsg)

RealtimeConnection::RealtimeConnection(QUrl base, QString bearer, Clock *c, QObject *parent)
    : QObject(parent), baseUrl(std::move(base)), token(std::move(bearer)), clock(c ? c : Clock::system())
{
    // Redirects could carry the bearer token to another host.
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

RealtimeConnection::~RealtimeConnection() { close(); }

std::chrono::milliseconds RealtimeConnection::retryDelay(int attempt, const QDateTime &now)
{
    // Attempts 0, 3 and 5 wait 1, 8 and 30 seconds (32 is capped), plus the clock's current
    // milliseconds, at most 999, which spreads out clients. Clamping first also keeps the shift in
    // range.
    const int exponent = std::clamp(attempt, 0, 5);
    const int seconds = std::clamp(1 << exponent, 1, 30);
    const int jitter = now.time().msec() % 1500;
    return std::chrono::milliseconds(seconds * 1000 + jitter);
}

std::unique_ptr<RealtimeConnection> createConnection(QUrl baseUrl, QString token, Clock *clock)
{
    auto connection = std::make_unique<RealtimeConnection>(std::move(baseUrl), std::move(token), clock);
    connection->_open();
    return connection;
}

void RealtimeConnection::_open()
{
    if (closed)
        return;
    _dropReply();
    // A half-read line, a dropped block or the failed state of the previous connection must not
    // carry over.
    stream = std::make_unique<SseStream>();
    streaming = false;

    QString base = baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QNetworkRequest request(QUrl(base + QStringLiteral("/api/realtime/stream")));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Cache-Control", "no-cache");
    // Zero turns the transfer timeout off; an event stream may be silent for long stretches.
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = client.get(request);
    lines = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != lines || streaming || closed)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        // A refused stream is retried once its reply has finished.
        if (status.toInt() != 200)
            return;
        streaming = true;
        // Reset only by an accepted stream, so repeated refusals keep lengthening the delay.
        attempt = 0;
        emit connected(true);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == lines)
            _onReadyRead();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == lines)
            _onFinished();
    });
}

void RealtimeConnection::_onReadyRead()
{
    // The body of a refused reply is not events, so it is left unread.
    if (!streaming || closed || !lines)
        return;
    const QByteArray bytes = lines->readAll();
    const QList<RealtimeEvent> events = stream->feed(bytes);
    QPointer self(this);
    for (const RealtimeEvent &e : events) {
        emit event(e);
        // A listener may close or delete the connection.
        if (!self || closed)
            return;
    }
    if (stream->failed()) {
        qCInfo(lcRealtime) << "stream body is not UTF-8; reconnecting";
        _scheduleRetry();
    }
}

void RealtimeConnection::_onFinished()
{
    if (closed)
        return;
    // Bytes still buffered at the end may hold last events, which dropping the reply would lose.
    if (streaming && lines && lines->bytesAvailable() > 0)
        _onReadyRead();
    // Reading may already have scheduled a retry and cleared `lines`; going on would schedule a
    // second one.
    if (closed || !lines)
        return;
    _scheduleRetry();
}

void RealtimeConnection::_dropReply()
{
    if (QNetworkReply *reply = lines.data()) {
        // Cleared and disconnected before abort(), which emits finished() at once and would
        // otherwise re-enter _onFinished(). Deletion is deferred because this can run inside one
        // of the reply's own signals.
        lines = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void RealtimeConnection::_scheduleRetry()
{
    if (closed)
        return;
    streaming = false;
    _dropReply();
    QPointer self(this);
    emit connected(false);
    if (!self || closed)
        return;
    // The delay uses the count before it is raised, so the first retry after a working stream
    // waits about a second.
    const auto delay = retryDelay(attempt, clock->now());
    ++attempt;
    qCDebug(lcRealtime) << "reconnecting in" << delay.count() << "ms";
    retry = clock->singleShot(delay, [this] { _open(); });
}

void RealtimeConnection::close()
{
    if (closed)
        return;
    // Final: _open() and _scheduleRetry() both test this flag. Closing does not emit
    // connected(false).
    closed = true;
    retry.reset();
    _dropReply();
}
