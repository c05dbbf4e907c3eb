/*
 * Binds a UDP socket to a free loopback port and handles datagrams as the event loop delivers
 * them. server() gives the address for a client's configuration, and the two counters tell a test
 * what arrived and what was sent back.
 */
#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

// A STUN server on 127.0.0.1 for tests: answers binding requests, stays silent, or answers with
// a transaction id of its own.
class StunResponder : public QObject
{
public:
    enum class Mode { Answer, Silent, WrongTransaction };

    explicit StunResponder(Mode mode) : mode(mode)
    {
        socket.bind(QHostAddress::LocalHost, 0);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            // One readyRead can stand for several datagrams, so the queue is drained.
            while (socket.hasPendingDatagrams())
                onDatagram(socket.receiveDatagram());
        });
    }

    QString server() const { return QStringLiteral("stun:127.0.0.1:%1").arg(socket.localPort()); }

    Mode mode;
    int requests = 0;
    int answers = 0;

private:
    void onDatagram(const QNetworkDatagram &datagram)
    {
        const QByteArray in = datagram.data();
        // Anything shorter than the 20-byte header, or not a binding request, is dropped
        // uncounted.
        if (in.size() < 20 || qFromBigEndian<quint16>(in.constData()) != 0x0001)
            return;
        ++requests;
        if (mode == Mode::Silent)
            return;
        QByteArray transaction = in.mid(8, 12);
        // XOR with a nonzero value changes the byte whatever it was, so the id cannot match.
        if (mode == Mode::WrongTransaction)
            transaction[0] = char(transaction[0] ^ 0x5a);
        // Binding success with the sender's address as XOR-MAPPED-ADDRESS (IPv4).
        QByteArray out(32, '\0');
        out.replace(8, 12, transaction);
        char *p = out.data();
        qToBigEndian<quint16>(0x0101, p);
        // The length leaves out the header: 4 bytes of attribute header plus 8 of value.
        qToBigEndian<quint16>(12, p + 2);
        qToBigEndian<quint32>(0x2112A442, p + 4);
        qToBigEndian<quint16>(0x0020, p + 20);
        qToBigEndian<quint16>(8, p + 22);
        p[25] = 0x01;
        qToBigEndian<quint16>(quint16(datagram.senderPort() ^ 0x2112), p + 26);
        qToBigEndian<quint32>(datagram.senderAddress().toIPv4Address() ^ 0x2112A442, p + 28);
        socket.writeDatagram(out, datagram.senderAddress(), quint16(datagram.senderPort()));
        ++answers;
    }

    QUdpSocket socket;
};
