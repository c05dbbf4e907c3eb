/*
 * Checks the STUN probe from the bottom up: splitting a server text into host and port, building a
 * binding request and recognising its answer, then whole probes against local responders. The
 * probe takes its time from a FakeClock, so its limit is reached by advancing that clock and not
 * by waiting. The packets still travel through the real event loop, which is why exact clock steps
 * are mixed with polling.
 */
#include "fake_clock.h"
#include "stun_responder.h"
#include "webrtc/stun_probe.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Mode = StunResponder::Mode;

class TestStunProbe : public QObject
{
    Q_OBJECT
private slots:
    void hostAndPort_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host"); // "" when unusable
        QTest::addColumn<int>("port");
        QTest::newRow("stun scheme") << "stun:stun.example.net:19302" << "stun.example.net" << 19302;
        QTest::newRow("as webrtcbin writes it") << "stun://10.0.0.1:3479" << "10.0.0.1" << 3479;
        // 3478 is the standard STUN port, used when the text names none.
        QTest::newRow("no port") << "stun:stun.example.net" << "stun.example.net" << 3478;
        QTest::newRow("bare host and port") << " 127.0.0.1:5000 " << "127.0.0.1" << 5000;
        QTest::newRow("ipv6 with port") << "stun:[2001:db8::1]:19302" << "2001:db8::1" << 19302;
        // With several colons and no brackets the whole text is the address; the last group, 1, is
        // not taken for a port.
        QTest::newRow("ipv6 without brackets") << "stun:2001:db8::1" << "2001:db8::1" << 3478;
        QTest::newRow("empty") << "stun:" << "" << 0;
        QTest::newRow("port zero") << "stun:host:0" << "" << 0;
        // Ports end at 65535, so 70000 makes the server unusable rather than being cut down to 16
        // bits.
        QTest::newRow("port too big") << "stun:host:70000" << "" << 0;
        QTest::newRow("port not a number") << "stun:host:abc" << "" << 0;
    }
    void hostAndPort()
    {
        QFETCH(QString, server);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto parsed = webrtc::stunHostPort(server);
        QCOMPARE(parsed.has_value(), !host.isEmpty());
        if (parsed) {
            QCOMPARE(parsed->first, host);
            QCOMPARE(int(parsed->second), port);
        }
    }

    void bindingMessages()
    {
        // A STUN transaction id is 12 bytes long, hence the twelve letters.
        const QByteArray transaction("abcdefghijkl");
        const QByteArray request = webrtc::bindingRequest(transaction);
        // The header is 20 bytes: type 0001, length 0000, the magic cookie 2112a442 and the
        // transaction id.
        QCOMPARE(request.toHex(), QByteArray("000100002112a442") + transaction.toHex());
        QByteArray answer = request;
        answer[1] = 0x01;
        // This turns type 0001, a binding request, into 0101, a binding success. Length, cookie
        // and transaction id stay those of the request.
        answer[0] = 0x01;
        QVERIFY(webrtc::isBindingSuccess(answer, transaction));
        QVERIFY(!webrtc::isBindingSuccess(request, transaction)); // a request is no answer
        QVERIFY(!webrtc::isBindingSuccess(answer, QByteArray("abcdefghijkx")));
        // 19 bytes are one short of a full header.
        QVERIFY(!webrtc::isBindingSuccess(answer.left(19), transaction));
        QByteArray overlong = answer;
        // The length field now says 8, yet the message ends right after its 20-byte header.
        overlong[3] = 8; // claims attributes that are not there
        QVERIFY(!webrtc::isBindingSuccess(overlong, transaction));
    }

    // The first server in the given order that answers is the one used; a server that has not
    // answered holds the choice back until the limit, never longer.
    void choosesTheFirstThatAnswers_data()
    {
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<int>("chosen"); // index into the servers, -1 for none
        QTest::addColumn<bool>("needsLimit");
        QTest::newRow("both answer") << QList<int>{int(Mode::Answer), int(Mode::Answer)} << 0 << false;
        // The second server answers at once, but the first comes earlier in the list and could
        // still answer, so the choice has to wait for the limit.
        QTest::newRow("first silent") << QList<int>{int(Mode::Silent), int(Mode::Answer)} << 1 << true;
        // Nothing the second server does could change the choice, so there is no wait.
        QTest::newRow("first answers, second silent") << QList<int>{int(Mode::Answer), int(Mode::Silent)} << 0 << false;
        // An answer carrying another transaction id counts as none, so this row ends like the one
        // with a silent first server.
        QTest::newRow("foreign transaction") << QList<int>{int(Mode::WrongTransaction), int(Mode::Answer)} << 1 << true;
        QTest::newRow("nobody answers") << QList<int>{int(Mode::Silent), int(Mode::Silent)} << -1 << true;
    }
    void choosesTheFirstThatAnswers()
    {
        QFETCH(QList<int>, modes);
        QFETCH(int, chosen);
        QFETCH(bool, needsLimit);
        std::vector<std::unique_ptr<StunResponder>> servers;
        QStringList names;
        for (int m : modes) {
            servers.push_back(std::make_unique<StunResponder>(Mode(m)));
            // The names keep the order of the responders, so the chosen index fits both lists.
            names << servers.back()->server();
        }
        FakeClock clock;
        webrtc::StunProbe probe(names, &clock);
        QSignalSpy finished(&probe, &webrtc::StunProbe::finished);
        // The clock has not moved yet, so this also shows that the servers are asked side by side
        // and not one after another.
        for (const auto &s : servers)
            QTRY_COMPARE(s->requests, 1);
        if (needsLimit) {
            // Every answer sent has reached the probe (loopback delivers at once): the outcome
            // still waits for the limit.
            for (const auto &s : servers)
                QTRY_COMPARE(s->answers, s->mode == Mode::Silent ? 0 : 1);
            // Lets the probe handle answers already waiting on its socket; otherwise isDone()
            // could be false merely because nothing had been read.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QVERIFY(!probe.isDone());
            // One millisecond before the limit the probe must still be open; the next step lands
            // exactly on the limit and closes it.
            clock.advance(webrtc::StunProbe::limit - 1ms);
            QVERIFY(!probe.isDone());
            clock.advance(1ms);
        }
        QTRY_VERIFY(probe.isDone());
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(probe.reachable(), chosen < 0 ? std::nullopt : std::optional<QString>(names.at(chosen)));
        // Nothing changes afterwards.
        clock.advance(10s);
        QCOMPARE(probe.reachable(), chosen < 0 ? std::nullopt : std::optional<QString>(names.at(chosen)));
        QCOMPARE(finished.count(), 1);
    }

    void unusableServerIsSkipped()
    {
        StunResponder alive(Mode::Answer);
        FakeClock clock;
        // The first entry has no host. The clock is never advanced here, so the probe can only
        // finish if it does not wait for that entry.
        webrtc::StunProbe probe({QStringLiteral("stun:"), alive.server()}, &clock);
        QTRY_VERIFY(probe.isDone());
        QCOMPARE(probe.reachable(), std::optional<QString>(alive.server()));
    }
};

QTEST_GUILESS_MAIN(TestStunProbe)
#include "tst_stun_probe.moc"
