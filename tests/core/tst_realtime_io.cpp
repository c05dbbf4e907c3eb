/*
 * Runs RealtimeConnection over real sockets against a local fake service, or against an address
 * that cannot be reached, and checks what it reports and how long it waits before trying again.
 * The waits go through a Clock passed to createConnection(). FakeClock records each requested
 * delay and ends it only when the test fires or advances it, so no test sits through a 30 s
 * back-off. Network work does take real time, so tests wait with QTRY_COMPARE for a visible effect
 * before they take the next step. Recorder keeps the connection's signals for comparison.
 */
#include "realtime_io.h"
#include "fake_clock.h"
#include "service_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <list>

using namespace std::chrono_literals;

namespace {

// What a connection emitted, in order.
struct Recorder
{
    // The lambdas hold a pointer to this object, so it has to stay where it was built. Tests build
    // it right after createConnection(), before the event loop runs again, so that it sees the
    // reports that come from the network.
    explicit Recorder(RealtimeConnection *c)
    {
        QObject::connect(c, &RealtimeConnection::event, c, [this](const RealtimeEvent &e) { events << e; });
        QObject::connect(c, &RealtimeConnection::connected, c, [this](bool v) { states << v; });
    }
    QList<RealtimeEvent> events;
    // Gets true when a stream is accepted and false when an attempt fails or an open stream ends.
    QList<bool> states;
};

// Counts what the service received, which can be more than the connection's own attempts if the
// network layer resends a request.
int streamRequests(const TolvanService &s) { return s.count("GET", QStringLiteral("/api/realtime/stream")); }

} // namespace

class TestRealtimeIo : public QObject
{
    Q_OBJECT
private:
    // A clock for a connection whose waits the test steps through; its time starts at .437 s.
    static std::unique_ptr<FakeClock> fakeClock()
    {
        auto clock = std::make_unique<FakeClock>();
        // The odd milliseconds make the jitter visible: the first wait is 1000 + 437 = 1437 ms.
        clock->setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 12, 437)));
        return clock;
    }
    // A clock for a connection whose waits do not matter to the test.
    Clock *quiet() { return &quietClocks.emplace_back(); }
    // A list, because connections keep pointers to its elements and a later emplace_back() must
    // not move them. One test takes two of these clocks.
    std::list<FakeClock> quietClocks;

private slots:
    // Qt Test calls this after each test function and row. By then the function's local
    // connections are destroyed, so none outlives its clock.
    void cleanup() { quietClocks.clear(); }

    // The delay is 1000 ms doubled for each earlier failure, held at 30000, plus the millisecond
    // part of the given time. For attempt 2 at 250 ms that is 4000 + 250 = 4250.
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
        // Doubling would give 32000 here. The jitter is added after the cap, which is why the next
        // row expects 30500.
        QTest::newRow("sixth is capped") << 5 << 0 << 30000;
        QTest::newRow("seventh stays capped") << 6 << 500 << 30500;
        // Doubling a hundred times overflows an integer, so the cap has to hold without relying on
        // that product.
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
        auto clock = fakeClock();
        // The connection gets a plain pointer to the clock. The clock is declared first so that it
        // is destroyed last.
        auto c = createConnection(unreachableUrl(), QStringLiteral("t"), clock.get());
        Recorder rec(c.get());
        // fire() ends a wait without moving the clock's time, so the jitter stays at 437
        // throughout.
        const QList<int> series{1437, 2437, 4437, 8437, 16437, 30437, 30437};
        for (int i = 0; i < series.size(); ++i) {
            // Runs the event loop until the attempt has failed and asked for its wait. The exact
            // size also shows that a failure asks for one wait only.
            QTRY_COMPARE(clock->delays.size(), i + 1);
            QCOMPARE(clock->delays.last(), series.at(i));
            // The counter has already moved on when the wait starts: the first wait is computed
            // for attempt 0, and attempt then reads 1.
            QCOMPARE(c->attempt, i + 1);
            clock->fire();
        }
        QVERIFY(!rec.states.contains(true));
        // The last fire() started one more attempt, which may or may not have reported yet.
        QVERIFY(rec.states.size() >= series.size());
    }

    // The same series with time moving on the clock: each wait ends exactly when its time has
    // passed, never a millisecond before, and each jitter is the clock's millisecond at the failure.
    void backOffWaitsRunOnTheClock()
    {
        auto clock = fakeClock();
        auto c = createConnection(unreachableUrl(), QStringLiteral("t"), clock.get());
        const QList<int> steps{1, 2, 4, 8, 16, 30, 30, 30};
        // The clock stands still while the network fails, so the time read here is also the time
        // of the first failure.
        QDateTime failedAt = clock->now();
        for (int i = 0; i < steps.size(); ++i) {
            QTRY_COMPARE(clock->delays.size(), i + 1);
            // The jitter follows from where the previous wait ended. The first failure at .437
            // waits 1437 ms and ends at .874, so the second wait is 2000 + 874 = 2874 ms.
            const int expected = steps.at(i) * 1000 + failedAt.time().msec();
            QCOMPARE(clock->delays.last(), expected);
            // One millisecond early, the timer must still be pending and no new attempt counted.
            clock->advance(std::chrono::milliseconds(expected - 1));
            QCOMPARE(c->attempt, i + 1);
            QCOMPARE(clock->pendingTimers(), 1);
            clock->advance(std::chrono::milliseconds(1));
            // Checked before the event loop runs again, so the new attempt has not yet failed and
            // set another wait.
            QCOMPARE(clock->pendingTimers(), 0);
            failedAt = clock->now();
        }
        // The jitter did move the waits off the whole seconds.
        QCOMPARE(clock->delays.mid(0, 6), (QList<int>{1437, 2874, 4748, 8496, 16992, 30984}));
    }

    // The system clock's waits run on precise timers (a coarse one rounds a 16.4 s wait to 16 s),
    // fire once, and a dropped wait does not fire.
    void systemClockWaitsArePrecise()
    {
        int fired = 0;
        int dropped = 0;
        // The returned handle owns the wait and has to be kept, since letting go of it cancels the
        // callback.
        auto wait = Clock::system()->singleShot(std::chrono::milliseconds(30), [&fired] { ++fired; });
        // Shorter than the wait above, so if dropping the handle did not cancel it, it would have
        // fired by the time the other one does.
        Clock::system()->singleShot(std::chrono::milliseconds(10), [&dropped] { ++dropped; }).reset();
        const QList<QTimer *> timers = QCoreApplication::instance()->findChildren<QTimer *>();
        // Only running timers count, because the dropped wait's timer object may still exist as a
        // child of the application.
        const auto active = std::count_if(timers.cbegin(), timers.cend(), [](QTimer *t) { return t->isActive(); });
        QCOMPARE(active, 1);
        for (QTimer *t : timers) {
            if (t->isActive())
                QCOMPARE(t->timerType(), Qt::PreciseTimer);
        }
        QTRY_COMPARE(fired, 1);
        // Keeps the event loop turning for another 20 ms, giving the dropped wait more time to
        // show itself before the last check.
        auto later = Clock::system()->singleShot(std::chrono::milliseconds(20), [&fired] { ++fired; });
        QTRY_COMPARE(fired, 2);
        QCOMPARE(dropped, 0);
    }

    // Refused streams back off; an accepted one resets the series, so a later drop waits 1 s again.
    void successResetsBackOff()
    {
        ServiceFixture f;
        f.service->injectFault({ServiceFault::Status, QStringLiteral("/api/realtime/stream"), "GET", 503, 0, 3});
        auto clock = fakeClock();
        // Replaces the .437 start with a whole second, so the waits have no jitter and read 1000,
        // 2000 and 4000.
        clock->setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 12, 0)));
        const QString token = f.service->issueToken(QStringLiteral("stf_agent"));
        auto c = createConnection(f.service->url(), token, clock.get());
        Recorder rec(c.get());
        const QList<int> refused{1000, 2000, 4000};
        for (int i = 0; i < refused.size(); ++i) {
            QTRY_COMPARE(clock->delays.size(), i + 1);
            QCOMPARE(clock->delays.last(), refused.at(i));
            clock->fire();
        }
        QTRY_COMPARE(rec.states.last(), true);
        // Acceptance sets the counter back at once, before any event has arrived.
        QCOMPARE(c->attempt, 0);
        // The client can know of the stream before the service is ready to drop it, so wait for
        // the service's own count.
        QTRY_COMPARE(f.service->openStreams(), 1);
        f.service->dropStreams();
        QTRY_COMPARE(clock->delays.size(), 4);
        // Without the reset this fourth failure would wait 8000 ms.
        QCOMPARE(clock->delays.last(), 1000);
        QCOMPARE(rec.states.last(), false);
        QCOMPARE(rec.states, (QList<bool>{false, false, false, true, false}));
        clock->fire();
        QTRY_COMPARE(rec.states.last(), true);
        // Five attempts of our own, each ended by one report: three refused, one dropped, one open.
        // The service's request count is no measure of them: the network layer sends a request
        // again by itself when the service closed its connection before answering.
        QCOMPARE(rec.states, (QList<bool>{false, false, false, true, false, true}));
        QCOMPARE(clock->delays, (QList<int>{1000, 2000, 4000, 1000}));
        QCOMPARE(c->attempt, 0);
        QVERIFY(streamRequests(*f.service) >= 5);
    }

    void requestHeaders()
    {
        ServiceFixture f;
        const QString token = f.service->issueToken(QStringLiteral("stf_agent"));
        auto c = createConnection(f.service->url(), token, quiet());
        Recorder rec(c.get());
        // Once the stream is accepted the request has been received in full, and it is the last
        // one in the service's list.
        QTRY_COMPARE(rec.states, QList<bool>{true});
        const auto &sent = f.service->received.last();
        QCOMPARE(sent.path, QStringLiteral("/api/realtime/stream"));
        QCOMPARE(sent.headers.value("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(sent.headers.value("accept"), QByteArray("text/event-stream"));
        QCOMPARE(sent.headers.value("cache-control"), QByteArray("no-cache"));
        // The stream is not tied to one workspace, so the request names none. It has no body
        // either, hence no content type.
        QVERIFY(!sent.headers.contains("x-tolvan-workspace"));
        QVERIFY(!sent.headers.contains("content-type"));
    }

    void eventsArriveInOrder()
    {
        ServiceFixture f;
        auto c = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_agent")),
                                  quiet());
        Recorder rec(c.get());
        // An event pushed before the service holds the stream would have nobody to go to.
        QTRY_COMPARE(f.service->openStreams(), 1);
        f.service->pushEvent(QStringLiteral("typing"), {{"conversationId", "c1"}});
        f.service->pushEvent(QStringLiteral("message"), {{"conversationId", "c1"}, {"text", QString::fromUtf8("\xd8\xb4\xd9\x83\xd8\xb1\xd8\xa7")}});
        // A character split between two writes still decodes.
        f.service->pushRaw("event: notification\ndata: {\"title\":\"\xd9");
        // Waiting for the first two events puts time between the halves of the character, so that
        // they arrive in separate reads.
        QTRY_COMPARE(rec.events.size(), 2);
        f.service->pushRaw("\x85\"}\n\n");
        QTRY_COMPARE(rec.events.size(), 3);
        QCOMPARE(rec.events.at(0).type, QStringLiteral("typing"));
        QCOMPARE(rec.events.at(1).data.value("text").toString(), QString::fromUtf8("\xd8\xb4\xd9\x83\xd8\xb1\xd8\xa7"));
        QCOMPARE(rec.events.at(2).data.value("title").toString(), QString::fromUtf8("\xd9\x85"));
        // The half character was not taken for malformed input, which would have ended the stream
        // and added a false.
        QCOMPARE(rec.states, QList<bool>{true});
    }

    void workspaceEventsReachOnlyMembers()
    {
        ServiceFixture f;
        auto owner = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_owner")),
                                      quiet());
        auto agent = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_agent")),
                                      quiet());
        Recorder o(owner.get()), a(agent.get());
        QTRY_COMPARE(f.service->openStreams(), 2);
        // The event the agent must not get is sent first. Events arrive in order, so once n = 2 is
        // there, n = 1 would have been there too. The owner receives both, which shows that the
        // first one was really sent.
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
                                  quiet());
        Recorder rec(c.get());
        QTRY_COMPARE(f.service->openStreams(), 1);
        // The padding alone fills the cap, and the JSON around it puts the data 8 bytes over.
        f.service->pushRaw("event: message\ndata: {\"t\":\"" + QByteArray(int(maxEventBytes), 'x') + "\"}\n\n");
        f.service->pushEvent(QStringLiteral("typing"), {{"conversationId", "c9"}});
        QTRY_COMPARE(rec.events.size(), 1);
        QCOMPARE(rec.events.first().type, QStringLiteral("typing"));
        QCOMPARE(rec.states, QList<bool>{true});
        // A single request shows that the event was skipped on the same stream and not by
        // reconnecting.
        QCOMPARE(streamRequests(*f.service), 1);
    }

    void brokenStreamsReconnect_data()
    {
        QTest::addColumn<QByteArray>("fault"); // "401", "drop", "utf8"
        QTest::newRow("refused token") << QByteArray("401");
        QTest::newRow("stream dropped") << QByteArray("drop");
        QTest::newRow("malformed UTF-8") << QByteArray("utf8");
    }
    // The three faults strike at different stages, yet each must lead to one false report, one
    // wait and a new request. A refused token is retried like the others.
    void brokenStreamsReconnect()
    {
        QFETCH(QByteArray, fault);
        ServiceFixture f;
        auto clock = fakeClock();
        const QString token = fault == "401" ? QStringLiteral("not-a-token") : f.service->issueToken(QStringLiteral("stf_agent"));
        auto c = createConnection(f.service->url(), token, clock.get());
        Recorder rec(c.get());
        // A refused token never gets a stream, so there is no true to wait for and the fault is
        // already on its way.
        if (fault != "401") {
            QTRY_COMPARE(rec.states, QList<bool>{true});
            if (fault == "drop")
                f.service->dropStreams();
            else
                f.service->pushRaw("data: {\"t\":\"\xff\"}\n\n");
        }
        QTRY_COMPARE(clock->delays.size(), 1);
        QCOMPARE(rec.states.last(), false);
        // The malformed block must not come out as an event.
        QCOMPARE(rec.events.size(), 0);
        clock->fire();
        QTRY_COMPARE(streamRequests(*f.service), 2);
    }

    void closeStopsEverything()
    {
        ServiceFixture f;
        auto clock = fakeClock();
        auto c = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_agent")), clock.get());
        Recorder rec(c.get());
        // The service counts the stream before its answer reaches the client: wait for the client.
        QTRY_COMPARE(rec.states, QList<bool>{true});
        // Closing on purpose is not reported: the states further down still hold only the first
        // true, and no retry is requested.
        c->close();
        QTRY_COMPARE(f.service->openStreams(), 0);
        // A second, open connection shows when the pushed event has had time to arrive.
        auto witness = createConnection(f.service->url(), f.service->issueToken(QStringLiteral("stf_agent")),
                                        quiet());
        Recorder seen(witness.get());
        // The closed stream has already gone from the count, so this one is the witness.
        QTRY_COMPARE(f.service->openStreams(), 1);
        f.service->pushEvent(QStringLiteral("typing"), {});
        QTRY_COMPARE(seen.events.size(), 1);
        QCOMPARE(rec.events.size(), 0);
        QCOMPARE(rec.states, QList<bool>{true});
        QVERIFY(clock->delays.isEmpty());
        QCOMPARE(clock->pendingTimers(), 0);
        // A retry that was waiting is cancelled too.
        auto waiting = createConnection(unreachableUrl(), QStringLiteral("t"), clock.get());
        // The clock is shared with the closed connection, which left no timer, so the pending one
        // belongs to the new connection.
        QTRY_COMPARE(clock->pendingTimers(), 1);
        waiting->close();
        QCOMPARE(clock->pendingTimers(), 0);
    }
};

// The QCoreApplication set up here provides the event loop that sockets, timers and the QTRY
// macros depend on.
QTEST_GUILESS_MAIN(TestRealtimeIo)
#include "tst_realtime_io.moc"
