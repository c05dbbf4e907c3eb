/*
 * Finds the first STUN server in a list that answers. The constructor prepares one attempt per
 * server, arms a shared deadline and starts them all. Socket events and the deadline update the
 * outcomes and lead to settle(), which walks the attempts in list order and calls finish() once
 * the result is certain. The free functions parse server addresses and build and check the
 * datagrams.
 */
#include "webrtc/stun_probe.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <QtEndian>

namespace webrtc {

namespace {

constexpr quint16 bindingRequestType = 0x0001;
constexpr quint16 bindingSuccessType = 0x0101;
constexpr quint32 magicCookie = 0x2112A442;
constexpr int headerSize = 20;
constexpr int transactionSize = 12;

std::optional<quint16> portOf(const QString &text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // 70000 parses as a uint, so it is refused here; the cast below would wrap it to 4464.
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

std::optional<std::pair<QString, quint16>> stunHostPort(const QString &server)
{
    QString s = server.trimmed();
    if (s.startsWith(QLatin1String("stun://")))
        s = s.mid(7);
    else if (s.startsWith(QLatin1String("stun:")))
        s = s.mid(5);
    QString host = s;
    QString portText;
    // Brackets keep the colons of an IPv6 address apart from the port: "[::1]:3479" gives host
    // "::1" and rest ":3479".
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.mid(1);
        }
    } else if (const qsizetype colon = s.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        // More than one colon without brackets is an IPv6 address without a port.
        if (s.indexOf(QLatin1Char(':')) == colon) {
            host = s.left(colon);
            portText = s.mid(colon + 1);
        }
    }
    if (host.isEmpty())
        return std::nullopt;
    quint16 port = 3478;
    // Null means no port was written, so the default stays. "host:" leaves an empty but non-null
    // text, which portOf() refuses.
    if (!portText.isNull()) {
        const std::optional<quint16> given = portOf(portText);
        if (!given)
            return std::nullopt;
        port = *given;
    }
    return std::pair(host, port);
}

QByteArray bindingRequest(const QByteArray &transaction)
{
    // The first 20 - 12 = 8 bytes hold type, length and cookie; the length is 0 because no
    // attributes follow.
    QByteArray datagram(headerSize - transactionSize, '\0');
    qToBigEndian<quint16>(bindingRequestType, datagram.data());
    qToBigEndian<quint16>(0, datagram.data() + 2);
    qToBigEndian<quint32>(magicCookie, datagram.data() + 4);
    return datagram + transaction.left(transactionSize);
}

bool isBindingSuccess(const QByteArray &datagram, const QByteArray &transaction)
{
    // The size check comes first because the reads below reach into the 20-byte header.
    if (datagram.size() < headerSize || transaction.size() != transactionSize)
        return false;
    const uchar *bytes = reinterpret_cast<const uchar *>(datagram.constData());
    return qFromBigEndian<quint16>(bytes) == bindingSuccessType
        && qFromBigEndian<quint16>(bytes + 2) + headerSize <= datagram.size()
        && qFromBigEndian<quint32>(bytes + 4) == magicCookie
        && datagram.mid(8, transactionSize) == transaction;
}

StunProbe::StunProbe(QStringList servers, Clock *clock, QObject *parent) : QObject(parent)
{
    for (const QString &server : servers) {
        // Each attempt lives on the heap, so the pointers held by the socket lambdas stay valid
        // while the vector grows.
        auto attempt = std::make_unique<Attempt>();
        attempt->server = server;
        attempt->transaction.resize(transactionSize);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(attempt->transaction.data()),
                                              transactionSize / int(sizeof(quint32)));
        attempts.push_back(std::move(attempt));
    }
    // An empty list is done at once and emits no finished(), so callers need to check isDone()
    // first.
    if (attempts.empty()) {
        done = true;
        return;
    }
    // A server that has not answered by then counts as unreachable.
    deadline = clock->singleShot(limit, [this] {
        for (const auto &attempt : attempts) {
            if (attempt->outcome == Outcome::Waiting)
                attempt->outcome = Outcome::Failed;
        }
        settle();
    });
    // All attempts already exist as Waiting, so an early error cannot settle the probe before
    // later servers have started.
    for (const auto &attempt : attempts)
        begin(*attempt);
    // Covers servers whose address did not parse: begin() marks them Failed without calling
    // settle().
    settle();
}

StunProbe::~StunProbe() = default;

void StunProbe::begin(Attempt &attempt)
{
    const auto address = stunHostPort(attempt.server);
    if (!address) {
        attempt.outcome = Outcome::Failed;
        return;
    }
    attempt.socket = std::make_unique<QUdpSocket>();
    QUdpSocket *socket = attempt.socket.get();
    Attempt *a = &attempt;
    // UDP has no handshake: connected follows the host lookup, and the request is sent once.
    connect(socket, &QUdpSocket::connected, this, [a, socket] { socket->write(bindingRequest(a->transaction)); });
    connect(socket, &QUdpSocket::readyRead, this, [this, a, socket] {
        while (socket->hasPendingDatagrams()) {
            const QByteArray datagram = socket->receiveDatagram().data();
            if (a->outcome == Outcome::Waiting && isBindingSuccess(datagram, a->transaction)) {
                a->outcome = Outcome::Answered;
                settle();
                return;
            }
        }
    });
    // An unknown host or a refused port fails at once rather than at the limit.
    connect(socket, &QUdpSocket::errorOccurred, this, [this, a] {
        if (a->outcome == Outcome::Waiting) {
            a->outcome = Outcome::Failed;
            settle();
        }
    });
    socket->connectToHost(address->first, address->second, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
}

// With outcomes Failed, Waiting, Answered nothing is decided yet; if the second then fails, the
// third is chosen.
void StunProbe::settle()
{
    if (done)
        return;
    for (const auto &attempt : attempts) {
        if (attempt->outcome == Outcome::Waiting)
            return; // an earlier server may still answer
        if (attempt->outcome == Outcome::Answered) {
            finish(attempt->server);
            return;
        }
    }
    finish(std::nullopt);
}

void StunProbe::finish(std::optional<QString> server)
{
    // Set before the signal is queued, so later calls to settle() return early and listeners
    // already find the result in reachable().
    done = true;
    chosen = std::move(server);
    // Later in the loop, so that a listener may drop the probe while no socket is signalling.
    QMetaObject::invokeMethod(this, &StunProbe::finished, Qt::QueuedConnection);
}

} // namespace webrtc
