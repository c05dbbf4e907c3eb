#include "api_client.h"
#include "chat_session.h"
#include "task.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

QString describe(const QList<Conversation> &list)
{
    QStringList parts;
    for (const Conversation &c : list) {
        parts << QStringLiteral("%1:%2@%3")
                     .arg(c.id)
                     .arg(c.unreadCount)
                     .arg(c.lastMessageAt ? c.lastMessageAt->toMSecsSinceEpoch() % 100000 : -1);
    }
    return parts.join(QLatin1Char(' '));
}

// Where the client's inbox differs from the service's list: the same conversations in the same
// order (conversations whose last message carries the same millisecond may stand in either
// order), the same previews, and the same unread counts except for the open conversation, which
// the app shows as read while the service keeps counting.
QString inboxDifference(const QList<Conversation> &client, const QList<Conversation> &truth, const QString &openId)
{
    if (client.size() != truth.size())
        return QStringLiteral("%1 conversations shown, %2 on the service").arg(client.size()).arg(truth.size());
    for (qsizetype i = 0; i < truth.size(); ++i) {
        // The run of equal times on the service that row i belongs to.
        qsizetype first = i, last = i;
        while (first > 0 && truth.at(first - 1).lastMessageAt == truth.at(i).lastMessageAt)
            --first;
        while (last + 1 < truth.size() && truth.at(last + 1).lastMessageAt == truth.at(i).lastMessageAt)
            ++last;
        const Conversation *want = nullptr;
        for (qsizetype k = first; k <= last; ++k) {
            if (truth.at(k).id == client.at(i).id)
                want = &truth.at(k);
        }
        if (!want)
            return QStringLiteral("row %1 is %2, the service has %3 there").arg(i).arg(client.at(i).id, truth.at(i).id);
        const Conversation &have = client.at(i);
        if (have.lastMessageText != want->lastMessageText)
            return QStringLiteral("%1 shows \"%2\", the service \"%3\"")
                .arg(want->id, have.lastMessageText.value_or(QString()), want->lastMessageText.value_or(QString()));
        if (want->id != openId && have.unreadCount != want->unreadCount)
            return QStringLiteral("%1 shows %2 unread, the service %3").arg(want->id).arg(have.unreadCount).arg(want->unreadCount);
    }
    return QString();
}

QString threadDifference(const QList<Message> &client, const QList<Message> &truth)
{
    QStringList have, want;
    for (const Message &m : client)
        have << m.id + QLatin1Char('/') + m.status;
    for (const Message &m : truth)
        want << m.id + QLatin1Char('/') + m.status;
    if (have == want)
        return QString();
    return QStringLiteral("thread shows %1 messages, the service has %2; last shown %3, last on the service %4")
        .arg(have.size())
        .arg(want.size())
        .arg(have.value(have.size() - 1), want.value(want.size() - 1));
}

} // namespace

class TestFaultStorm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> f;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ChatSession> s;

    static const Conversation *find(const QList<Conversation> &list, const QString &id)
    {
        for (const Conversation &c : list) {
            if (c.id == id)
                return &c;
        }
        return nullptr;
    }
    static int unreadOf(ChatSession &s, const QString &id)
    {
        const Conversation *c = find(s.chat->conversations(), id);
        return c ? c->unreadCount : -1;
    }

private slots:
    // Each test's own service and a signed-in session on it, its stream connected and both the
    // start's list and the connection's reload landed.
    void init()
    {
        f = std::make_unique<ServiceFixture>();
        dir = std::make_unique<QTemporaryDir>();
        s = std::make_unique<ChatSession>(*f, dir->path());
        s->chat->start();
        QTRY_VERIFY(s->chat->connected());
        QTRY_COMPARE(f->service->count("GET", QStringLiteral("/api/conversations")), 2);
    }
    void cleanup()
    {
        s.reset();
        dir.reset();
        f.reset();
    }

    // A customer writes while the stream is down and the reload of the reconnection fails: the
    // reload is tried again after the back-off, while the stream stays up, and the message shows.
    void failedReloadAfterReconnectIsTriedAgain()
    {
        const QString id = s->chat->conversations().at(5).id;
        const int before = unreadOf(*s, id);

        f->service->dropStreams();
        QTRY_VERIFY(!s->chat->connected());
        QVERIFY(!f->service->customerWrites(id, QStringLiteral("Written while the stream was down")).isEmpty());
        f->service->injectFault({ServiceFault::Status, QStringLiteral("/api/conversations"), "GET", 503});
        s->clock.advance(2s);
        QTRY_VERIFY(s->chat->connected());
        QTRY_COMPARE(f->service->count("GET", QStringLiteral("/api/conversations")), 3);
        QTRY_VERIFY(s->clock.pendingTimers() > 0);
        QCOMPARE(unreadOf(*s, id), before);
        const int delay = s->clock.delays.last();
        QVERIFY2(delay >= 1000 && delay < 2000, qPrintable(QString::number(delay)));

        s->clock.advance(std::chrono::milliseconds(delay));
        QTRY_COMPARE(unreadOf(*s, id), before + 1);
        QCOMPARE(s->chat->conversations().first().id, id);
        QVERIFY(s->chat->connected());
        QCOMPARE(s->clock.pendingTimers(), 0);
    }

    // The list is asked for, a customer's message arrives and is shown, and then the answer comes:
    // made before the message, it undoes it. The list is asked for again and the message stays.
    void listAnswerOlderThanAnEventIsAskedAgain()
    {
        const QString id = s->chat->conversations().at(7).id;
        const int before = unreadOf(*s, id);

        // The whole list as it stands before the customer writes.
        const std::unique_ptr<ApiClient> observer = f->makeClient();
        ServiceFixture::wait(observer->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        QJsonObject older = ServiceFixture::wait(observer->_get(QStringLiteral("/api/conversations")));
        ServiceFault late{ServiceFault::Respond, QStringLiteral("/api/conversations"), "GET", 200, 400};
        late.body = QJsonDocument(older).toJson(QJsonDocument::Compact);
        f->service->injectFault(late);

        QSignalSpy resets(s->chat.get(), &ChatStore::conversationsReset);
        fireAndForget(s->chat->loadConversations(), "reload");
        QTRY_COMPARE(f->service->count("GET", QStringLiteral("/api/conversations")), 4); // the observer's and this one
        QVERIFY(!f->service->customerWrites(id, QStringLiteral("Written while the list was on its way")).isEmpty());
        QTRY_COMPARE(unreadOf(*s, id), before + 1);
        QTRY_VERIFY(resets.size() >= 1); // the late answer has replaced the list
        QTRY_COMPARE(unreadOf(*s, id), before + 1);
        QTRY_COMPARE(s->chat->conversations().first().id, id);
    }

    // Events come over their own connection and can land after a list that already holds their
    // messages. Each is counted once: the list is asked for again when an event repeats the text
    // the list gave its row, even after an earlier late event changed that row.
    void eventsLandingAfterAListThatHoldsThemCountOnce()
    {
        const QString id = s->chat->conversations().at(4).id;
        const int before = unreadOf(*s, id);
        const auto event = [&](const QString &text) {
            f->service->pushEvent(QStringLiteral("message"), {{QStringLiteral("conversationId"), id},
                                                              {QStringLiteral("direction"), QStringLiteral("inbound")},
                                                              {QStringLiteral("sender"), QStringLiteral("customer")},
                                                              {QStringLiteral("text"), text}});
        };
        const QString first = QStringLiteral("Is the sunset tour still on?");
        const QString second = QStringLiteral("We are four adults");

        // The customer writes twice while the stream is down; the reload of the reconnection
        // brings both messages.
        f->service->dropStreams();
        QTRY_VERIFY(!s->chat->connected());
        QVERIFY(!f->service->customerWrites(id, first).isEmpty());
        QVERIFY(!f->service->customerWrites(id, second).isEmpty());
        s->clock.advance(2s);
        QTRY_VERIFY(s->chat->connected());
        QTRY_COMPARE(unreadOf(*s, id), before + 2);
        QCOMPARE(f->service->count("GET", QStringLiteral("/api/conversations")), 3);

        // Their events land only now. The first does not repeat the row's text and counts; the
        // second does, and the list asked for again puts the count right.
        event(first);
        QTRY_COMPARE(unreadOf(*s, id), before + 3);
        QCOMPARE(f->service->count("GET", QStringLiteral("/api/conversations")), 3);
        event(second);
        QTRY_COMPARE(f->service->count("GET", QStringLiteral("/api/conversations")), 4);
        QTRY_COMPARE(unreadOf(*s, id), before + 2);

        // A new message that repeats the row's text is asked for too, and the list holds it; one
        // with other text simply counts.
        QSignalSpy resets(s->chat.get(), &ChatStore::conversationsReset);
        QVERIFY(!f->service->customerWrites(id, second).isEmpty());
        QTRY_COMPARE(f->service->count("GET", QStringLiteral("/api/conversations")), 5);
        QTRY_COMPARE(resets.size(), 1);
        QCOMPARE(unreadOf(*s, id), before + 3);
        QVERIFY(!f->service->customerWrites(id, QStringLiteral("Can we bring a dog?")).isEmpty());
        QTRY_COMPARE(unreadOf(*s, id), before + 4);
        QCOMPARE(f->service->count("GET", QStringLiteral("/api/conversations")), 5);
        QCOMPARE(s->chat->conversations().first().id, id);
    }

    // A thousand customer messages arrive while the service fails, throttles and holds back
    // requests and drops the event stream; replies are typed meanwhile. Afterwards the inbox, the
    // open thread and the replies on the service agree with the service.
    void stormEndsInTheServicesTruth()
    {
        const quint32 seed = qEnvironmentVariableIsSet("TOLVAN_STORM_SEED") ? qEnvironmentVariable("TOLVAN_STORM_SEED").toUInt()
                                                                            : QRandomGenerator::system()->generate();
        std::printf("storm: seed %u (repeat with TOLVAN_STORM_SEED=%u)\n", seed, seed);
        std::fflush(stdout);

        const QString openId = s->chat->conversations().at(2).id;
        ServiceFixture::wait(s->chat->open(openId));
        QStringList ids;
        for (const Conversation &c : s->chat->conversations())
            ids << c.id;

        // The back-off waits on the session's fake clock: whatever waits for it (a reconnect, a
        // reload tried again) has its time come at once.
        int reconnects = 0;
        bool wasConnected = true;
        connect(s->chat.get(), &ChatStore::changed, this, [&] {
            reconnects += s->chat->connected() && !wasConnected ? 1 : 0;
            wasConnected = s->chat->connected();
        });
        QTimer pump;
        pump.setInterval(2);
        connect(&pump, &QTimer::timeout, this, [&] {
            if (s->clock.pendingTimers() > 0)
                s->clock.advance(31s);
        });
        pump.start();
        QElapsedTimer took;
        took.start();

        f->service->setRandomFaults({seed, 8, 10, 120, 2});
        QRandomGenerator draws(seed);
        const int events = 1000;
        int written = 0;
        qint64 lastWriteMs = 0;
        QStringList replies;
        QTimer customers;
        customers.setInterval(1);
        customers.setTimerType(Qt::PreciseTimer);
        connect(&customers, &QTimer::timeout, this, [&] {
            // One message per millisecond at most, so that the service's order has few ties.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (written >= events || now == lastWriteMs)
                return;
            lastWriteMs = now;
            const QString id = ids.at(draws.bounded(int(ids.size())));
            f->service->customerWrites(id, QStringLiteral("storm message %1").arg(written));
            ++written;
            if (draws.bounded(25) == 0) {
                replies << QStringLiteral("storm reply %1").arg(replies.size());
                fireAndForget(s->chat->send(replies.last()), "storm reply");
            }
        });
        customers.start();
        QTRY_VERIFY_WITH_TIMEOUT(written == events, 120000);
        customers.stop();
        std::printf("storm: the messages took %lld ms\n", took.elapsed());

        // The storm is over. Replies whose send met a failure wait for the next flush; coming
        // back to the app is one, and it runs once, after the flush under way (if any) ended.
        f->service->setRandomFaults({});
        QTRY_VERIFY_WITH_TIMEOUT(s->chat->connected() && !s->chat->flushing(), 30000);
        ServiceFixture::wait(s->chat->flushOutbox());
        QCOMPARE(s->outboxTexts(), QStringList());

        const TolvanService::FaultCounts counts = f->service->faultCounts;
        std::printf("storm: %d customer messages, %d replies; service faults: %d x 500, %d x 503, %d x 429, %d held back, "
                    "%d stream drops; %d reconnects\n",
                    events, int(replies.size()), counts.status500, counts.status503, counts.status429, counts.delayed,
                    counts.streamDrops, reconnects);
        std::fflush(stdout);
        QVERIFY(counts.status500 + counts.status503 + counts.status429 > 0);
        QVERIFY(counts.streamDrops > 0);

        // The service's truth, read by a second session.
        const std::unique_ptr<ApiClient> observer = f->makeClient();
        ServiceFixture::wait(observer->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        const QList<Conversation> truth = ServiceFixture::wait(observer->conversations());
        const ConversationDetail thread = ServiceFixture::wait(observer->conversationDetail(openId));

        // Every reply once.
        for (const QString &reply : std::as_const(replies)) {
            int n = 0;
            for (const Message &m : thread.messages)
                n += m.content == reply ? 1 : 0;
            QVERIFY2(n == 1, qPrintable(QStringLiteral("\"%1\" reached the service %2 times").arg(reply).arg(n)));
        }
        // What is still on its way lands; then the client shows the truth.
        QTRY_VERIFY2_WITH_TIMEOUT(inboxDifference(s->chat->conversations(), truth, openId).isEmpty()
                                      && threadDifference(s->chat->messages(), thread.messages).isEmpty(),
                                  qPrintable(inboxDifference(s->chat->conversations(), truth, openId) + QLatin1Char(' ')
                                             + threadDifference(s->chat->messages(), thread.messages) + QStringLiteral("\nclient: ")
                                             + describe(s->chat->conversations()) + QStringLiteral("\nservice: ") + describe(truth)),
                                  10000);
        // Held on to the end: a reload that failed late in the storm is tried again on this clock.
        pump.stop();
    }
};

QTEST_GUILESS_MAIN(TestFaultStorm)
#include "tst_fault_storm.moc"
