#pragma once

#include "clock.h"
#include "realtime.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkReply;

// One long-lived request to the service's event stream, reconnecting by itself.
class RealtimeConnection : public QObject
{
    Q_OBJECT
public:
    // The clock gives the jitter of the back-off and runs its waits.
    RealtimeConnection(QUrl baseUrl, QString token, Clock *clock = Clock::system(), QObject *parent = nullptr);
    ~RealtimeConnection() override;

    // Starts a request unless closed; createConnection calls it, then the retry timer.
    void _open();
    // Nothing is emitted after this.
    void close();

    // Delay before the next attempt after `attempt` failures since the last success: 1, 2, 4,
    // 8, 16, then 30 s, plus the clock's sub-second count in milliseconds.
    static std::chrono::milliseconds retryDelay(int attempt, const QDateTime &now);

    int attempt = 0;
    bool closed = false;

signals:
    void event(const RealtimeEvent &event);
    // True when a stream has been accepted, false at each failure (also when already false).
    void connected(bool value);

private:
    void _scheduleRetry();
    void _onReadyRead();
    void _onFinished();
    void _dropReply();

    QUrl baseUrl;
    QString token;
    Clock *clock;
    std::unique_ptr<Clock::Timer> retry;
    QNetworkAccessManager client;
    QPointer<QNetworkReply> lines;
    std::unique_ptr<SseStream> stream;
    bool streaming = false;
};

// Makes a connection and starts opening it at once.
std::unique_ptr<RealtimeConnection> createConnection(QUrl baseUrl, QString token, Clock *clock = Clock::system());
