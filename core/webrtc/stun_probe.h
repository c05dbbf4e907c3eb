#pragma once

#include "clock.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QUdpSocket;

namespace webrtc {

// Host and port of a STUN server written "stun:host:port", "stun://host:port", "host:port" or
// "host" (the standard port 3478); none when it names no host or an unusable port.
std::optional<std::pair<QString, quint16>> stunHostPort(const QString &server);

// A STUN binding request (no attributes) carrying the 12-byte transaction id.
QByteArray bindingRequest(const QByteArray &transaction);
// Whether a datagram is the success answer to the binding request of `transaction`.
bool isBindingSuccess(const QByteArray &datagram, const QByteArray &transaction);

// Asks every STUN server at once for this machine's public address, one binding request over
// UDP each, and settles on the first server in the given order that answers within `limit`.
// Nothing waits on it: the caller reads the outcome when it needs one.
class StunProbe : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds limit{1500};

    StunProbe(QStringList servers, Clock *clock, QObject *parent = nullptr);
    ~StunProbe() override;

    bool isDone() const { return done; }
    // The first server (as given) that answered; none while running or when none answered.
    std::optional<QString> reachable() const { return chosen; }

signals:
    void finished();

private:
    enum class Outcome { Waiting, Answered, Failed };
    struct Attempt
    {
        QString server;
        QByteArray transaction;
        std::unique_ptr<QUdpSocket> socket;
        Outcome outcome = Outcome::Waiting;
    };

    void begin(Attempt &attempt);
    void settle();
    void finish(std::optional<QString> server);

    std::vector<std::unique_ptr<Attempt>> attempts;
    std::unique_ptr<Clock::Timer> deadline;
    std::optional<QString> chosen;
    bool done = false;
};

} // namespace webrtc
