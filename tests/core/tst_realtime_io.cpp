#include "realtime_io.h"
#include "fake_realtime_clock.h"
#include "service_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// What a connection emitted, in order.
struct Recorder
{
    explicit Recorder(RealtimeConnection *c)
    {
        QObject::connect(c, &RealtimeConnection::event, c, [this](const RealtimeEvent &e) { events << e; });
        QObject::connect(c, &RealtimeConnection::connected, c, [this](bool v) { states << v; });
    }
    QList<RealtimeEvent> events;
    QList<bool> states;
};

int streamRequests(const TolvanService &s) { return s.count("GET", QStringLiteral("/api/realtime/stream")); }

} // namespace

class TestRealtimeIo : public QObject
{
    Q_OBJECT
private slots:
    void retryDelay_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("msec");
        QTest::addColumn<int>("expected");
        QTest::newRow("first failure") << 0 << 0 << 1000;
        QTest::newRow("second") << 1 << 0 << 2000;
        QTest::newRow("third") << 2 << 250 << 4250;
        QTest::newRow("fourth") << 3 << 999 << 8999;
        QTest::newRow("fifth") << 4 << 1 << 16001;
        QTest::newRow("sixth is capped") << 5 << 0 << 30000;
        QTest::newRow("seventh stays capped") << 6 << 500 << 30500;
        QTest::newRow("hundredth stays capped") << 100 << 0 << 30000;
        QTest::newRow("negative counts as none") << -3 << 0 << 1000;
    }
    void retryDelay()
    {
        QFETCH(int, attempt);
        QFETCH(int, msec);
        QFETCH(int, expected);
        const QDateTime now(QDate(2026, 1, 1), QTime(12, 0, 0, msec));
        QCOMPARE(int(RealtimeConnection::retryDelay(attempt, now).count()), expected);
    }

    // Failures in a row wait 1, 2, 4, 8, 16, 30, 30 s (plus jitter); no connection is tried before
    // the timer fires.
    void backOffSeriesWhileUnreachable()
    {
        auto clock = std::make_shared<FakeRealtimeClock>();
        auto c = createConnection(unreachableUrl(), QStringLiteral("t"), clock);
        Recorder rec(c.get());
        const QList<int> series{1437, 2437, 4437, 8437, 16437, 30437, 30437};
        for (int i = 0; i < series.size(); ++i) {
            QTRY_COMPARE(clock->delays.size(), i + 1);
            QCOMPARE(clock->delays.last(), series.at(i));
            QCOMPARE(c->attempt, i + 1);
            clock->fire();
        }
        QVERIFY(!rec.states.contains(true));
        QVERIFY(rec.states.size() >= series.size());
    }

    // Refused streams back off; an accepted one resets the series, so a later drop waits 1 s again.
    void successResetsBackOff()
    {
        ServiceFixture f;
        f.service->injectFault({ServiceFault::Status, QStringLiteral("/api/realtime/stream"), "GET", 503, 0, 3});
        auto clock = std::make_shared<FakeRealtimeClock>();
        clock->fixed = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 12, 0));
        const QString token = f.service->issueToken(QStringLiteral("stf_agent"));
        auto c = createConnection(f.service->url(), token, clock);
        Recorder rec(c.get());
        const QList<int> refused{1000, 2000, 4000};
        for (int i = 0; i < refused.size(); ++i) {
            QTRY_COMPARE(clock->delays.size(), i + 1);
            QCOMPARE(clock->delays.last(), refused.at(i));
            clock->fire();
        }
        QTRY_COMPARE(rec.states.last(), true);
        QCOMPARE(c->attempt, 0);
        QTRY_COMPARE(f.service->openStreams(), 1);
        f.service->dropStreams();
        QTRY_COMPARE(clock->delays.size(), 4);
        QCOMPARE(clock->delays.last(), 1000);
        QCOMPARE(rec.states.last(), false);
        QCOMPARE(rec.states, (QList<bool>{false, false, false, true, false}));
        clock->fire();
        QTRY_COMPARE(rec.states.last(), true);
        // Four attempts of our own plus the reconnect; the network client may add one silent
        // retry of a request whose connection the service closed.
        const int requests = streamRequests(*f.service);
        QVERIFY2(requests == 5 || requests == 6, qPrintable(QString::number(requests)));
    }

    void requestHeaders()
    {
        ServiceFixture f;
        const QString token = f.service->issueToken(QStringLiteral("stf_agent"));
        auto c = createConnection(f.service->url(), token, std::make_shared<FakeRealtimeClock>());
        Recorder rec(c.get());
        QTRY_COMPARE(rec.states, QList<bool>{true});
        const auto &sent = f.service->received.last();
        QCOMPARE(sent.path, QStringLiteral("/api/realtime/stream"));
        QCOMPARE(sent.headers.value("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(sent.headers.value("accept"), QByteArray("text/event-stream"));
        QCOMPARE(sent.headers.value("cache-control"), QByteArray("no-cache"));
        QVERIFY(!sent.headers.contains("x-tolvan-workspace"));
        QVERIFY(!sent.headers.contains("content-type"));
    }

    void eventsArriveInOrder()
    {
        ServiceFixture f;
        auto c = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_agent")),
                                  std::make_shared<FakeRealtimeClock>());
        Recorder rec(c.get());
        QTRY_COMPARE(f.service->openStreams(), 1);
        f.service->pushEvent(QStringLiteral("typing"), {{"conversationId", "c1"}});
        f.service->pushEvent(QStringLiteral("message"), {{"conversationId", "c1"}, {"text", QString::fromUtf8("\xd8\xb4\xd9\x83\xd8\xb1\xd8\xa7")}});
        // A character split between two writes still decodes.
        f.service->pushRaw("event: notification\ndata: {\"title\":\"\xd9");
        QTRY_COMPARE(rec.events.size(), 2);
        f.service->pushRaw("\x85\"}\n\n");
        QTRY_COMPARE(rec.events.size(), 3);
        QCOMPARE(rec.events.at(0).type, QStringLiteral("typing"));
        QCOMPARE(rec.events.at(1).data.value("text").toString(), QString::fromUtf8("\xd8\xb4\xd9\x83\xd8\xb1\xd8\xa7"));
        QCOMPARE(rec.events.at(2).data.value("title").toString(), QString::fromUtf8("\xd9\x85"));
        QCOMPARE(rec.states, QList<bool>{true});
    }

    void workspaceEventsReachOnlyMembers()
    {
        ServiceFixture f;
        auto owner = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_owner")),
                                      std::make_shared<FakeRealtimeClock>());
        auto agent = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_agent")),
                                      std::make_shared<FakeRealtimeClock>());
        Recorder o(owner.get()), a(agent.get());
        QTRY_COMPARE(f.service->openStreams(), 2);
        f.service->pushEvent(QStringLiteral("conversation"), {{"n", 1}}, QStringLiteral("wadi-trails"));
        f.service->pushEvent(QStringLiteral("conversation"), {{"n", 2}}, QStringLiteral("desert-rose"));
        QTRY_COMPARE(a.events.size(), 1);
        QTRY_COMPARE(o.events.size(), 2);
        QCOMPARE(a.events.first().data.value("n").toInt(), 2);
    }

    void oversizedEventOverTheWireIsDropped()
    {
        ServiceFixture f;
        auto c = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_agent")),
                                  std::make_shared<FakeRealtimeClock>());
        Recorder rec(c.get());
        QTRY_COMPARE(f.service->openStreams(), 1);
        f.service->pushRaw("event: message\ndata: {\"t\":\"" + QByteArray(int(maxEventBytes), 'x') + "\"}\n\n");
        f.service->pushEvent(QStringLiteral("typing"), {{"conversationId", "c9"}});
        QTRY_COMPARE(rec.events.size(), 1);
        QCOMPARE(rec.events.first().type, QStringLiteral("typing"));
        QCOMPARE(rec.states, QList<bool>{true});
        QCOMPARE(streamRequests(*f.service), 1);
    }

    void brokenStreamsReconnect_data()
    {
        QTest::addColumn<QByteArray>("fault"); // "401", "drop", "utf8"
        QTest::newRow("refused token") << QByteArray("401");
        QTest::newRow("stream dropped") << QByteArray("drop");
        QTest::newRow("malformed UTF-8") << QByteArray("utf8");
    }
    void brokenStreamsReconnect()
    {
        QFETCH(QByteArray, fault);
        ServiceFixture f;
        auto clock = std::make_shared<FakeRealtimeClock>();
        const QString token = fault == "401" ? QStringLiteral("not-a-token") : f.service->issueToken(QStringLiteral("stf_agent"));
        auto c = createConnection(f.service->url(), token, clock);
        Recorder rec(c.get());
        if (fault != "401") {
            QTRY_COMPARE(rec.states, QList<bool>{true});
            if (fault == "drop")
                f.service->dropStreams();
            else
                f.service->pushRaw("data: {\"t\":\"\xff\"}\n\n");
        }
        QTRY_COMPARE(clock->delays.size(), 1);
        QCOMPARE(rec.states.last(), false);
        QCOMPARE(rec.events.size(), 0);
        clock->fire();
        QTRY_COMPARE(streamRequests(*f.service), 2);
    }

    void closeStopsEverything()
    {
        ServiceFixture f;
        auto clock = std::make_shared<FakeRealtimeClock>();
        auto c = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_agent")), clock);
        Recorder rec(c.get());
        QTRY_COMPARE(f.service->openStreams(), 1);
        c->close();
        QTRY_COMPARE(f.service->openStreams(), 0);
        // A second, open connection shows when the pushed event has had time to arrive.
        auto witness = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_agent")),
                                        std::make_shared<FakeRealtimeClock>());
        Recorder seen(witness.get());
        QTRY_COMPARE(f.service->openStreams(), 1);
        f.service->pushEvent(QStringLiteral("typing"), {});
        QTRY_COMPARE(seen.events.size(), 1);
        QCOMPARE(rec.events.size(), 0);
        QCOMPARE(rec.states, QList<bool>{true});
        QVERIFY(clock->delays.isEmpty());
        QVERIFY(!clock->pending);
        // A retry that was waiting is cancelled too.
        auto waiting = createConnection(unreachableUrl(), QStringLiteral("t"), clock);
        QTRY_VERIFY(clock->pending != nullptr);
        waiting->close();
        QVERIFY(!clock->pending);
    }
};

QTEST_GUILESS_MAIN(TestRealtimeIo)
#include "tst_realtime_io.moc"
