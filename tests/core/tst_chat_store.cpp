/*
 * Runs ChatStore against a test service whose answers can be held back, dropped or refused, and
 * checks what the inbox, the thread, the unread badge and the outbox show at each stage. A typical
 * test opens a conversation, injects a fault for one path and method, starts a task, checks the
 * state while the answer is held, then releases it and waits. Outcomes are read from both ends:
 * from the store, and from the service's database and request log. A fault has to be in place
 * before the request it should hit, and it stays until its count is used up or it is cleared.
 */
#include "api_client.h"
#include "chat_session.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const QString listPath = QStringLiteral("/api/conversations");
// Seeded messages are all older than this.
const qint64 testStart = QDateTime::currentMSecsSinceEpoch();
// Reading a thread (GET) and posting to it (POST) share this path, so a fault or a count tells the
// two apart by the method alone.
QString threadPath(const QString &id) { return QStringLiteral("/api/conversations/") + id + QStringLiteral("/messages"); }

// "STATUS content" of each message, oldest first.
QStringList summary(const QList<Message> &messages)
{
    QStringList out;
    for (const Message &m : messages)
        out << m.status + QLatin1Char(' ') + m.content;
    return out;
}

// A list shorter than n comes back whole: with 2 entries and n = 3 the start is max(0, -1) = 0.
QStringList lastOf(const QStringList &list, int n) { return list.mid(std::max<qsizetype>(0, list.size() - n)); }

// The staff texts the service stored in a conversation, oldest first; the seeded ones are left out.
QStringList postedTexts(const TolvanService &s, const QString &conversationId)
{
    QStringList out;
    // Reads the service's own database instead of asking through the client, so the result shows
    // what was stored whatever the store has on screen.
    QSqlQuery q(s.db);
    // The order comes from seq, not from the time, so two replies stored within one millisecond do
    // not depend on the clock for their place.
    q.prepare(QStringLiteral("SELECT content FROM chat_messages WHERE conversation_id = ? AND direction = 'OUTBOUND' "
                             "AND created_at > ? ORDER BY seq"));
    // The values fill the question marks by position: the conversation has to be bound before the
    // time.
    q.addBindValue(conversationId);
    q.addBindValue(testStart);
    q.exec();
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A request counts once it has reached the service, even while its answer is held back. The tests
// poll this number to know that a held call is really under way.
int requestsTo(const TolvanService &s, const QByteArray &method, const QString &path) { return s.count(method, path); }

// Waits, without running the main loop, until the local store's thread has done every job asked
// of it: their answers are then due but not yet heard.
bool storeIdle()
{
    QDeadlineTimer deadline(10000);
    // Yielding hands over the processor but delivers no events, so answers posted to the main
    // thread stay undelivered. Waiting with QTRY_VERIFY instead would deliver them and spoil the
    // order the callers set up.
    while (LocalStore::jobsInFlight() > 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    // Read again after the loop, so that running out of the ten seconds gives false and fails the
    // caller's QVERIFY.
    return LocalStore::jobsInFlight() == 0;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and fills a table,
// and the test of the same name then runs once per row. Each test builds its own fixture,
// directory and session, so nothing stored by one is seen by another. Locals are destroyed in
// reverse order, so the session has to be declared after the fixture and the directory it uses.
class TestChatStore : public QObject
{
    Q_OBJECT
private slots:
    // The four rows are every combination of a cache left by an earlier session and a list request
    // that fails.
    void inboxCacheFirst_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("fetchFails");
        QTest::newRow("cache shown while the list loads") << true << false;
        QTest::newRow("no cache: loading until the list arrives") << false << false;
        QTest::newRow("no cache and the fetch fails") << false << true;
        QTest::newRow("cache kept when the fetch fails") << true << true;
    }
    // Compares one number in all rows: served is the length of the list an earlier session cached,
    // or 0 when there was none. That is what must be shown before the answer arrives, and also
    // after a failed fetch.
    void inboxCacheFirst()
    {
        QFETCH(bool, cached);
        QFETCH(bool, fetchFails);
        ServiceFixture f;
        QTemporaryDir dir;
        int served = 0;
        // The first session ends with this block, before the second one opens the same directory.
        // Whatever the second shows ahead of the service's answer can then only come from the
        // files left there.
        if (cached) {
            ChatSession first(f, dir.path());
            ServiceFixture::wait(first.chat->loadConversations());
            served = int(first.chat->conversations().size());
            QVERIFY(served > 10);
        }
        ChatSession s(f, dir.path());
        // A fault lists kind, path, method, status, delay and the number of requests that meet it.
        // With a count of 1 it is spent on the load below; untilReleased holds that answer until
        // release() is called.
        if (fetchFails)
            f.service->injectFault({ServiceFault::Status, listPath, "GET", 500, 0, 1});
        else
            f.service->injectFault({ServiceFault::Delay, listPath, "GET", 0, ServiceFault::untilReleased, 1});
        // Counted from here because the cached rows have already asked for the list once, in the
        // first session.
        const int before = requestsTo(*f.service, "GET", listPath);
        auto task = s.chat->loadConversations();
        // Keeps the event loop turning until the request has arrived. Without this wait the checks
        // below could run before the load has got as far as asking the service.
        QTRY_COMPARE(requestsTo(*f.service, "GET", listPath), before + 1);
        if (!fetchFails) {
            // The answer is still held back by the service.
            QCOMPARE(int(s.chat->conversations().size()), served);
            // The loading flag stands for having nothing to show, not for a request being out:
            // with a cache it is already down while the answer is still held.
            QCOMPARE(s.chat->loadingConversations(), !cached);
            // Showing the cached list has sent the badge one value by itself, before the service
            // has answered.
            if (cached)
                QCOMPARE(s.badges.size(), 1);
            QVERIFY(f.release());
        }
        ServiceFixture::wait(std::move(task));
        QVERIFY(!s.chat->loadingConversations());
        if (fetchFails)
            QCOMPARE(int(s.chat->conversations().size()), served);
        else
            QVERIFY(s.chat->conversations().size() > 10);
        // Runs in every row, so even a failed load with no cache must have reported a badge value:
        // last() needs at least one entry.
        QCOMPARE(s.badges.last(), s.chat->totalUnread());
    }

    // Lets B load completely while A's answer is held, then lets A's answer in. The messages are
    // checked at every change notice as well as at the end, so A's thread flashing up for a moment
    // under B's id is caught too.
    void openAThenBNeverShowsA()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString a = QStringLiteral("cnv_001"), b = QStringLiteral("cnv_003");
        // A's thread is cached too, so both of its answers come after B was chosen.
        const ConversationDetail detailA = ServiceFixture::wait(s.api->conversationDetail(a));
        QSet<QString> idsOfA;
        for (const Message &m : detailA.messages)
            idsOfA.insert(m.id);
        QVERIFY(!idsOfA.isEmpty());
        // Counted here and compared later, because a failing QVERIFY inside the lambda would
        // return from the lambda and let the test run on.
        int violations = 0;
        QObject::connect(s.chat.get(), &ChatStore::changed, s.chat.get(), [&] {
            // Notices sent while another conversation is open may carry that one's messages, so
            // they are not counted.
            if (s.chat->openId() != b)
                return;
            for (const Message &m : std::as_const(s.chat->messages()))
                violations += idsOfA.contains(m.id);
        });
        f.service->injectFault({ServiceFault::Delay, threadPath(a), "GET", 0, ServiceFault::untilReleased, 1});
        auto openA = s.chat->open(a);
        // Two, because the conversationDetail() call above already made the first request. The
        // second one comes from open() and is the one the fault holds.
        QTRY_COMPARE(requestsTo(*f.service, "GET", threadPath(a)), 2);
        ServiceFixture::wait(s.chat->open(b));
        QVERIFY(f.release());
        ServiceFixture::wait(std::move(openA));
        QCOMPARE(s.chat->openId(), b);
        QCOMPARE(violations, 0);
        // An empty thread would pass the loop below without a single comparison, so it is ruled
        // out first.
        QVERIFY(!s.chat->messages().isEmpty());
        for (const Message &m : std::as_const(s.chat->messages()))
            QVERIFY(!idsOfA.contains(m.id));
        QVERIFY(!s.chat->loadingThread());
    }

    // The unread count falls when the thread's answer is in, not when the conversation is chosen,
    // and the badge falls by the same amount. If this conversation had 3 unread out of 7, the
    // badge would stay at 7 while the answer is held and then go to 4.
    void openClearsUnreadOnlyAfterTheAnswer()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        ServiceFixture::wait(s.chat->loadConversations());
        // At least 2 unread, so that clearing the whole count can be told from taking off just
        // one.
        const auto unread = std::find_if(s.chat->conversations().cbegin(), s.chat->conversations().cend(),
                                         [](const Conversation &c) { return c.unreadCount >= 2; });
        QVERIFY(unread != s.chat->conversations().cend());
        // Copied out now, because the iterator points into the store's own list and opening the
        // conversation may change that list.
        const QString id = unread->id;
        const int count = unread->unreadCount;
        const int total = s.chat->totalUnread();
        const int badgesBefore = int(s.badges.size());
        f.service->injectFault({ServiceFault::Delay, threadPath(id), "GET", 0, ServiceFault::untilReleased, 1});
        // Marks the place in the request log from which the loop at the end checks that nothing
        // but reads was sent.
        const qsizetype firstRequest = f.service->received.size();
        auto task = s.chat->open(id);
        QTRY_COMPARE(requestsTo(*f.service, "GET", threadPath(id)), 1);
        // The request has reached the service and its answer is held: neither the count nor the
        // badge may have moved yet.
        QCOMPARE(s.chat->openConversation()->unreadCount, count);
        QCOMPARE(int(s.badges.size()), badgesBefore);
        QVERIFY(f.release());
        ServiceFixture::wait(std::move(task));
        QCOMPARE(s.chat->openConversation()->unreadCount, 0);
        QCOMPARE(s.badges.last(), total - count);
        QCOMPARE(s.chat->totalUnread(), total - count);
        // No request of its own marks the conversation read.
        for (qsizetype i = firstRequest; i < f.service->received.size(); ++i)
            QVERIFY2(f.service->received.at(i).method == "GET", qPrintable(f.service->received.at(i).path));
    }

    // Switches one message three times: shown, hidden, shown again. The service may see a single
    // translate request, so the second showing has to come from a text the client kept.
    void translationShownHiddenShownWithOneRequest()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        ServiceFixture::wait(s.chat->open(QStringLiteral("cnv_002")));
        // An inbound message is looked for instead of taking the first one, since the thread can
        // hold messages of either direction.
        const auto inbound = std::find_if(s.chat->messages().cbegin(), s.chat->messages().cend(),
                                          [](const Message &m) { return m.direction == MessageDirection::inbound; });
        QVERIFY(inbound != s.chat->messages().cend());
        const QString id = inbound->id;
        // Looks the message up afresh on every call, so no iterator has to outlive a change of the
        // list. A message that has gone gives nullopt just like an untranslated one, so
        // has_value() also proves that it is still in the thread.
        const auto translationOf = [&]() -> std::optional<QString> {
            for (const Message &m : std::as_const(s.chat->messages()))
                if (m.id == id)
                    return m.translation;
            return std::nullopt;
        };
        ServiceFixture::wait(s.chat->toggleTranslation(id));
        QVERIFY(translationOf().has_value());
        QVERIFY(!translationOf()->isEmpty());
        ServiceFixture::wait(s.chat->toggleTranslation(id));
        QVERIFY(!translationOf().has_value());
        ServiceFixture::wait(s.chat->toggleTranslation(id));
        QVERIFY(translationOf().has_value());
        QCOMPARE(requestsTo(*f.service, "POST", QStringLiteral("/api/translate")), 1);
        QVERIFY(s.chat->translating().isEmpty());
    }

    // The translation is asked for in one thread and answered after another has been opened. The
    // answer has to clear the mark of work in progress without touching the messages now on
    // screen.
    void lateTranslationIsDropped()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        ServiceFixture::wait(s.chat->open(QStringLiteral("cnv_002")));
        const QString id = s.chat->messages().first().id;
        f.service->injectFault({ServiceFault::Delay, QStringLiteral("/api/translate"), "POST", 0, ServiceFault::untilReleased, 1});
        auto task = s.chat->toggleTranslation(id);
        // No event loop turn is needed before this check: a QCoro task runs up to its first real
        // wait before the call returns, and the mark is set within that stretch.
        QVERIFY(s.chat->translating().contains(id));
        ServiceFixture::wait(s.chat->open(QStringLiteral("cnv_003")));
        QVERIFY(f.release());
        ServiceFixture::wait(std::move(task));
        // If the id stayed marked here, the message would seem to be translating for good, since
        // no further answer is due.
        QVERIFY(s.chat->translating().isEmpty());
        for (const Message &m : std::as_const(s.chat->messages()))
            QVERIFY(!m.translation);
    }

    // Offline: the reply is queued and shown; a restart shows it again; back online it goes out
    // in order and the thread shows the service's copies.
    void offlineReplySurvivesRestartAndGoesOutInOrder()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        const QString id = QStringLiteral("cnv_003");
        // Only posts are dropped, so the thread can still be read. The count of 1000 is far above
        // the number of attempts made here, which keeps the service out of reach for posts until
        // clearFaults().
        f.service->injectFault({ServiceFault::Drop, threadPath(id), "POST", 0, 0, 1000});
        QStringList queuedIds;
        {
            // The block ends the first session, so the second one starts from the files alone. The
            // row ids are kept outside it to be compared after the restart.
            ChatSession s(f, dir.path());
            ServiceFixture::wait(s.chat->open(id));
            // The text is trimmed before it is stored, and a reply of spaces alone leaves no row,
            // so these three sends give two rows.
            ServiceFixture::wait(s.chat->send(QStringLiteral("  First reply from the road  ")));
            ServiceFixture::wait(s.chat->send(QStringLiteral("Second reply")));
            ServiceFixture::wait(s.chat->send(QStringLiteral("   ")));
            QCOMPARE(lastOf(summary(s.chat->messages()), 2),
                     (QStringList{"QUEUED First reply from the road", "QUEUED Second reply"}));
            QCOMPARE(s.outboxTexts(), (QStringList{"First reply from the road", "Second reply"}));
            for (const QueuedMessage &q : ServiceFixture::wait(s.store->outbox()))
                queuedIds << q.id;
            // The prefix tells a row of the outbox from the service's copy of the same reply. The
            // last check of this test relies on it.
            QVERIFY(queuedIds.first().startsWith(QLatin1String("queued-")));
            // Each send's flush stopped at the first row.
            QCOMPARE(s.attempts(queuedIds.first()), 2);
            // The second row was never tried, since sending it past the first would change the
            // order. The blank send started no flush either: one more flush would have taken the
            // first row's count from 2 to 3.
            QCOMPARE(s.attempts(queuedIds.last()), 0);
            QVERIFY(!s.chat->sending());
            QVERIFY(!s.chat->flushing());
        }
        ChatSession restarted(f, dir.path());
        // Posts are still being dropped, so these two replies cannot have come from the service:
        // they are read back from the directory.
        ServiceFixture::wait(restarted.chat->open(id));
        QCOMPARE(lastOf(summary(restarted.chat->messages()), 2),
                 (QStringList{"QUEUED First reply from the road", "QUEUED Second reply"}));
        // The id is the one written before the restart, which shows that the row was read back and
        // not queued anew.
        QCOMPARE(restarted.chat->messages().last().id, queuedIds.last());

        // From here on posts get through. The flush has to be asked for, as the restarted session
        // has no other cause to try again at this point.
        f.service->clearFaults();
        ServiceFixture::wait(restarted.chat->flushOutbox());
        QCOMPARE(postedTexts(*f.service, id), (QStringList{"First reply from the road", "Second reply"}));
        QCOMPARE(restarted.outboxTexts(), QStringList{});
        const QStringList shown = summary(restarted.chat->messages());
        QVERIFY(!shown.join('\n').contains(QLatin1String("QUEUED")));
        // Each of the two texts holds the word once, so a count of 2 over the last two entries
        // means both replies are there, with no other message between or after them.
        QCOMPARE(lastOf(shown, 2).join('|').count(QLatin1String("reply")), 2);
        QVERIFY(!restarted.chat->messages().last().id.startsWith(QLatin1String("queued-")));
    }

    // A reply typed while the thread is still loading stays on screen when the thread arrives.
    void replyTypedWhileOpeningStaysQueued()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_008");
        // One fault per method on the same path: the thread's answer is held and every post is
        // dropped. The reply is therefore known to the client alone when the thread arrives.
        f.service->injectFault({ServiceFault::Delay, threadPath(id), "GET", 0, ServiceFault::untilReleased, 1});
        f.service->injectFault({ServiceFault::Drop, threadPath(id), "POST", 0, 0, 1000});
        auto opening = s.chat->open(id);
        QTRY_COMPARE(requestsTo(*f.service, "GET", threadPath(id)), 1);
        // This send runs to its end while open() is still waiting, so the reply is already on
        // screen when the thread's messages are put in place.
        ServiceFixture::wait(s.chat->send(QStringLiteral("typed while loading")));
        QVERIFY(f.release());
        ServiceFixture::wait(std::move(opening));
        // More than one message means that the thread has really arrived; with the typed reply
        // alone the next check would prove little.
        QVERIFY(s.chat->messages().size() > 1);
        QCOMPARE(summary(s.chat->messages()).last(), QStringLiteral("QUEUED typed while loading"));
    }

    // A refresh can read the outbox after the reply was written there and land before the send
    // hears that the write is done (the store's answer is still queued behind it). The reply then
    // shows once, not twice.
    void refreshLandingBeforeTheWriteIsHeardShowsTheReplyOnce()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_003");
        ServiceFixture::wait(s.chat->open(id));
        // A copy of the thread as it was before the reply, kept so that it can be applied by hand
        // at the chosen moment.
        const ConversationDetail detail = ServiceFixture::wait(s.api->conversationDetail(id));
        // The 503 keeps the reply in the outbox, so the send ends as Queued and its row stays on
        // screen to be counted.
        f.service->injectFault({ServiceFault::Status, threadPath(id), "POST", 503, 0, 1});

        // Started but not waited for: the send has to be left hanging between its write and the
        // news of it.
        auto sending = s.chat->send(QStringLiteral("Shown once"));
        // The write is done on the store's thread; the main loop has not heard of it yet.
        QVERIFY(storeIdle());
        // Read without a turn of the event loop. Waiting on the store here would also deliver the
        // answer to the send's write, and the order under test would be lost.
        const std::optional<QList<QueuedMessage>> queued = s.queuedInFile();
        QVERIFY(queued);
        QCOMPARE(queued->size(), 1);
        // What a refresh of the thread applies when its outbox read comes back first.
        s.chat->thread->apply(detail, *queued, false);

        QCOMPARE(ServiceFixture::wait(std::move(sending)).kind, SendOutcome::Queued);
        const QStringList shown = summary(s.chat->messages());
        // Counted over the whole thread, because looking at the last entry alone would miss a
        // second copy further up.
        QCOMPARE(shown.count(QStringLiteral("QUEUED Shown once")), 1);
        QCOMPARE(shown.last(), QStringLiteral("QUEUED Shown once"));
    }

    // The other order: an outbox read asked before a reply was written is heard only after the
    // send showed that reply (its write ended before the send waited for it). The read is asked
    // again, so the refresh that made it does not take the reply off the screen.
    void outboxReadAskedBeforeAReplyIsAskedAgain()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_003");
        ServiceFixture::wait(s.chat->open(id));

        // The outbox read that a refresh makes, called on its own so that a write can be placed
        // between the asking and the hearing.
        auto reading = s.chat->_queuedFor(s.store, id);
        QVERIFY(storeIdle()); // answered with nothing queued, not yet heard
        // One row serves both the file and the screen, so the id found by the repeated read can be
        // compared with the one shown.
        const QueuedMessage row{QStringLiteral("queued-1"), id, QStringLiteral("Still here"),
                                QDateTime::currentDateTime()};
        auto writing = s.store->enqueue(id, row.createdAt, row.id, row.text);
        QVERIFY(storeIdle());
        // What the send does once it hears of its write.
        s.chat->_showQueued(row);

        // The first read was answered while the outbox was empty. One row in the result therefore
        // shows that the store was asked a second time after the reply appeared.
        const QList<QueuedMessage> rows = ServiceFixture::wait(std::move(reading));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id, row.id);
        QVERIFY(ServiceFixture::wait(std::move(writing)));
        QCOMPARE(summary(s.chat->messages()).last(), QStringLiteral("QUEUED Still here"));
    }

    // Three rows queued in an earlier run; the flush meets a fault at the second.
    void flushFailures_data()
    {
        // Skip and count place the fault. With skip 1 and count 1, "one" passes, "two" is refused
        // and "three" passes again; with skip 1 and count 1000 nothing after "one" gets through.
        QTest::addColumn<int>("kind");   // ServiceFault::Kind
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("skip");   // sends that pass before the fault
        QTest::addColumn<int>("count");  // sends that meet it
        QTest::addColumn<QStringList>("posted");   // texts the service stored
        QTest::addColumn<QStringList>("left");     // outbox afterwards
        QTest::addColumn<QStringList>("tail");     // the thread's last three afterwards
        // The value -1 means the attempts are not compared: a refused row has left the outbox, so
        // there is no count to read.
        QTest::addColumn<int>("secondAttempts");
        QTest::addColumn<bool>("expired");
        const QStringList all{"one", "two", "three"};
        // A 400 is final for that reply alone. It leaves the outbox and is shown as FAILED, and
        // the flush goes on with "three", which is why the failed reply ends up below a later one
        // that was sent.
        QTest::newRow("second refused") << int(ServiceFault::Status) << 400 << 1 << 1 << QStringList{"one", "three"} << QStringList{}
                                        << QStringList{"SENT one", "SENT three", "FAILED two"} << -1 << false;
        // A dropped connection, 503, 429 and 408 are treated alike: the flush stops at that row,
        // counts one attempt against it and leaves it and the rows behind it in order. The screen
        // still says "QUEUED one" although the service has that reply, as a flush that stops short
        // leaves the thread as it was shown before.
        QTest::newRow("network drops at the second") << int(ServiceFault::Drop) << 0 << 1 << 1000 << QStringList{"one"}
                                                     << QStringList{"two", "three"}
                                                     << QStringList{"QUEUED one", "QUEUED two", "QUEUED three"} << 1 << false;
        QTest::newRow("service unavailable at the second") << int(ServiceFault::Status) << 503 << 1 << 1000 << QStringList{"one"}
                                                           << QStringList{"two", "three"}
                                                           << QStringList{"QUEUED one", "QUEUED two", "QUEUED three"} << 1 << false;
        QTest::newRow("too many requests at the second") << int(ServiceFault::Status) << 429 << 1 << 1000 << QStringList{"one"}
                                                         << QStringList{"two", "three"}
                                                         << QStringList{"QUEUED one", "QUEUED two", "QUEUED three"} << 1 << false;
        QTest::newRow("request timeout at the second") << int(ServiceFault::Status) << 408 << 1 << 1000 << QStringList{"one"}
                                                       << QStringList{"two", "three"}
                                                       << QStringList{"QUEUED one", "QUEUED two", "QUEUED three"} << 1 << false;
        // An expired session is not held against the row: its attempts stay at 0. Unlike the other
        // failures it also leaves flushOutbox() as an exception.
        QTest::newRow("session expired at the first") << int(ServiceFault::Status) << 401 << 0 << 1000 << QStringList{} << all
                                                      << QStringList{"QUEUED one", "QUEUED two", "QUEUED three"} << 0 << true;
        QTest::newRow("session expired at the second") << int(ServiceFault::Status) << 401 << 1 << 1000 << QStringList{"one"}
                                                       << QStringList{"two", "three"}
                                                       << QStringList{"QUEUED one", "QUEUED two", "QUEUED three"} << 0 << true;
    }
    void flushFailures()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(int, skip);
        QFETCH(int, count);
        QFETCH(QStringList, posted);
        QFETCH(QStringList, left);
        QFETCH(QStringList, tail);
        QFETCH(int, secondAttempts);
        QFETCH(bool, expired);
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_005");
        // The rows are dated from a minute ago and one second apart, as an earlier run would have
        // left them, so their times agree with the order in which they are written.
        const QDateTime t0 = QDateTime::currentDateTime().addSecs(-60);
        const QStringList rowIds{"queued-1000001", "queued-1000002", "queued-1000003"};
        for (int i = 0; i < 3; ++i)
            QVERIFY(ServiceFixture::wait(s.store->enqueue(id, t0.addSecs(i), rowIds[i], QStringList{"one", "two", "three"}[i])));
        ServiceFixture::wait(s.chat->open(id));
        // All three must still be waiting here. The fault is injected after this point, so a row
        // sent by open() would pass without meeting it.
        QCOMPARE(lastOf(summary(s.chat->messages()), 3), (QStringList{"QUEUED one", "QUEUED two", "QUEUED three"}));

        ServiceFault fault{ServiceFault::Kind(kind), threadPath(id), "POST", status, 0, count};
        // Set by name, as the values in braces above end with the count.
        fault.skip = skip;
        f.service->injectFault(fault);
        // Waits for the flush and turns the way it ended into text, so rows that throw and rows
        // that do not can share one comparison.
        const QString thrown = exceptionText(s.chat->flushOutbox());
        QCOMPARE(thrown, expired ? QStringLiteral("<session expired>") : QStringLiteral("<no exception>"));
        QCOMPARE(postedTexts(*f.service, id).mid(0), posted);
        QCOMPARE(s.outboxTexts(), left);
        QCOMPARE(lastOf(summary(s.chat->messages()), 3), tail);
        if (secondAttempts >= 0)
            QCOMPARE(s.attempts(rowIds[1]), secondAttempts);
        // Both flags have to be down on every way out, the exception included. A flag left up
        // would make later sends see the store as busy.
        QVERIFY(!s.chat->flushing());
        QVERIFY(!s.chat->sending());

        if (tail.contains(QStringLiteral("FAILED two"))) {
            // The refusal stays visible through later refreshes of the same thread.
            ServiceFixture::wait(s.chat->flushOutbox());
            // After the refusal this reply is neither in the outbox nor among the texts the
            // service stored, so each refresh has to carry it over from what was on screen.
            QCOMPARE(lastOf(summary(s.chat->messages()), 3), tail);
            QCOMPARE(postedTexts(*f.service, id), posted);
        }
    }

    void directSendWithoutStore_data()
    {
        QTest::addColumn<QString>("fault"); // "", "send", "refresh"
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("posted");
        // With "<server>" the test looks at the id, not the status: after a refresh the thread
        // holds the service's copy, whose id lacks the "pending-" prefix.
        QTest::newRow("sent, thread refreshed") << "" << "<server>" << true;
        QTest::newRow("send refused") << "send" << "FAILED" << false;
        QTest::newRow("send dropped") << "drop" << "FAILED" << false;
        QTest::newRow("sent, refresh failed") << "refresh" << "SENT" << true;
    }
    void directSendWithoutStore()
    {
        QFETCH(QString, fault);
        QFETCH(QString, status);
        QFETCH(bool, posted);
        ServiceFixture f;
        QTemporaryDir dir;
        // The third argument leaves the session without a local store. There is then no outbox to
        // wait in, and a reply goes straight to the service.
        ChatSession s(f, dir.path(), false);
        const QString id = QStringLiteral("cnv_004");
        ServiceFixture::wait(s.chat->open(id));
        // These faults come after open() has finished. A GET fault set earlier would be spent on
        // opening the thread and not on the refresh that follows the send.
        if (fault == QLatin1String("send"))
            f.service->injectFault({ServiceFault::Status, threadPath(id), "POST", 400, 0, 1});
        else if (fault == QLatin1String("drop"))
            f.service->injectFault({ServiceFault::Drop, threadPath(id), "POST", 0, 0, 1000});
        else if (fault == QLatin1String("refresh"))
            f.service->injectFault({ServiceFault::Status, threadPath(id), "GET", 500, 0, 1});
        QSignalSpy appended(s.chat.get(), &ChatStore::messageAppended);
        auto task = s.chat->send(QStringLiteral("Direct reply"));
        // The reply is on screen as PENDING before send() returns to its caller, so the user sees
        // it before the service has been heard from.
        QCOMPARE(appended.size(), 1);
        QCOMPARE(s.chat->messages().last().status, QStringLiteral("PENDING"));
        QVERIFY(s.chat->messages().last().id.startsWith(QLatin1String("pending-")));
        QVERIFY(s.chat->sending());
        ServiceFixture::wait(std::move(task));
        QVERIFY(!s.chat->sending());
        QCOMPARE(postedTexts(*f.service, id), posted ? QStringList{"Direct reply"} : QStringList{});
        // If only the refresh fails, the client's own row stays and goes from PENDING to SENT. The
        // reply has been delivered, so showing it as failed would invite a second send.
        const Message &last = s.chat->messages().last();
        QCOMPARE(last.content, QStringLiteral("Direct reply"));
        if (status == QLatin1String("<server>"))
            QVERIFY(!last.id.startsWith(QLatin1String("pending-")));
        else
            QCOMPARE(last.status, status);
    }

    void unwritableOutboxSendsDirectly()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_006");
        ServiceFixture::wait(s.chat->open(id));
        // Still attached, but its database is gone: the row cannot be written.
        ServiceFixture::wait(s.store->close());
        ServiceFixture::wait(s.chat->send(QStringLiteral("Reply that must not be lost")));
        // With no row to fall back on, the reply has to go to the service at once, as it does in a
        // session without a store.
        QCOMPARE(postedTexts(*f.service, id), QStringList{"Reply that must not be lost"});
        // A row shown as QUEUED would promise a later attempt, and nothing in the file could keep
        // that promise.
        QVERIFY(!summary(s.chat->messages()).contains(QStringLiteral("QUEUED Reply that must not be lost")));
        QCOMPARE(s.chat->messages().last().content, QStringLiteral("Reply that must not be lost"));
        s.store.reset();
    }

    void busyStoreRefusesOtherSends()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_007");
        ServiceFixture::wait(s.chat->open(id));
        // The held post keeps the flush running while the other two kinds of send are tried.
        f.service->injectFault({ServiceFault::Delay, threadPath(id), "POST", 0, ServiceFault::untilReleased, 1});
        auto sending = s.chat->send(QStringLiteral("Slow reply"));
        QTRY_VERIFY(s.chat->flushing());
        bool senderCalled = false;
        // The lambda has a name because a coroutine reads its captures through the lambda object,
        // which has to live until the task is finished. Written in place, it could be gone before
        // a suspended task resumes.
        const auto sender = [&senderCalled](QString) -> QCoro::Task<void> {
            senderCalled = true;
            co_return;
        };
        QCOMPARE(ServiceFixture::wait(s.chat->sendTemplate(sender)), std::optional<QString>(QStringLiteral("No conversation is open")));
        QVERIFY(!senderCalled);
        const int posts = int(postedTexts(*f.service, id).size());
        ServiceFixture::wait(s.chat->sendLocation(23.5, 58.0));
        QCOMPARE(int(postedTexts(*f.service, id).size()), posts);
        QVERIFY(f.release());
        ServiceFixture::wait(std::move(sending));
        // The location was turned away and not put off: once the flush has ended, the slow reply
        // is still the one text stored.
        QCOMPARE(postedTexts(*f.service, id), QStringList{"Slow reply"});
    }

    // A reply typed while a flush is under way (its refresh included) is not left waiting for the
    // next reconnect: the running flush goes round again and sends it, after the earlier one.
    void replyTypedDuringAFlushGoesOutWithIt_data()
    {
        // The held method picks the stage: POST stops the flush while it is sending the first
        // reply, GET stops it in the refresh that comes after.
        QTest::addColumn<QByteArray>("slowMethod");
        QTest::newRow("while sending") << QByteArray("POST");
        QTest::newRow("while refreshing") << QByteArray("GET");
    }
    void replyTypedDuringAFlushGoesOutWithIt()
    {
        QFETCH(QByteArray, slowMethod);
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_007");
        ServiceFixture::wait(s.chat->open(id));
        // Injected after open(), or in the GET row opening the thread would use up the fault.
        f.service->injectFault({ServiceFault::Delay, threadPath(id), slowMethod, 0, ServiceFault::untilReleased, 1});
        auto first = s.chat->send(QStringLiteral("First reply"));
        QTRY_VERIFY(s.chat->flushing());
        // The flushing flag goes up before the refresh stage is reached. Waiting until the service
        // has stored the first reply makes sure that the second one is typed after that reply has
        // gone.
        if (slowMethod == "GET")
            QTRY_COMPARE(postedTexts(*f.service, id), QStringList{"First reply"});
        // This send returns while the first is still held. It leaves its row to the flush already
        // running and does not start another beside it, hence Queued and not Sent.
        const SendOutcome second = ServiceFixture::wait(s.chat->send(QStringLiteral("Second reply")));
        QCOMPARE(second.kind, SendOutcome::Queued);
        QVERIFY(f.release());
        ServiceFixture::wait(std::move(first));
        // Polled, so that the test does not depend on the extra round being over at the moment the
        // first send returns.
        QTRY_VERIFY(!s.chat->flushing());
        QCOMPARE(postedTexts(*f.service, id), (QStringList{"First reply", "Second reply"}));
        QCOMPARE(lastOf(summary(s.chat->messages()), 2), (QStringList{"SENT First reply", "SENT Second reply"}));
    }

    // The composer's template goes to the open conversation; the service's copy then shows in the thread,
    // and a refusal comes back as the sentence to show.
    void templateGoesToTheOpenConversation()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_004");
        ServiceFixture::wait(s.chat->open(id));
        // An empty result means the template was sent; a value is the sentence to show the user.
        const auto sent = ServiceFixture::wait(s.chat->sendTemplate({}, std::nullopt, std::nullopt, std::nullopt,
                                                                    QStringLiteral("en_US"),
                                                                    QStringLiteral("cancellation_received"),
                                                                    QStringLiteral("Your cancellation is received"),
                                                                    {}));
        QVERIFY2(!sent, qPrintable(sent.value_or(QString())));
        // Searched from the newest request backwards, so the post found is the latest one to this
        // thread.
        const auto posted = std::find_if(f.service->received.crbegin(), f.service->received.crend(),
                                         [&](const auto &r) { return r.method == "POST" && r.path == threadPath(id); });
        QVERIFY(posted != f.service->received.crend());
        // The thread shows just the rendered text, so the body of the request is read to make sure
        // that the right template was named.
        QCOMPARE(QJsonDocument::fromJson(posted->body).object().value("templateName").toString(),
                 QStringLiteral("cancellation_received"));
        QCOMPARE(s.chat->messages().last().content, QStringLiteral("Your cancellation is received"));
        QVERIFY(!s.chat->sending());

        const auto refused = ServiceFixture::wait(s.chat->sendTemplate({}, std::nullopt, std::nullopt, std::nullopt,
                                                                       QStringLiteral("en_US"),
                                                                       QStringLiteral("new_year_offer"),
                                                                       QStringLiteral("Happy new year"), {}));
        QCOMPARE(refused, std::optional<QString>(QStringLiteral("Only templates Meta has approved can be sent")));
        QVERIFY(!s.chat->sending());
    }

    // The store opens while the list request is out: the cached list shows until the answer replaces it.
    void cacheOpenedLateStillShowsFirst()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        QList<Conversation> fromService;
        {
            // An earlier run left the cache with the full list.
            ChatSession earlier(f, dir.path());
            ServiceFixture::wait(earlier.chat->loadConversations());
            fromService = earlier.chat->conversations();
        }
        // Rules out a comparison of two empty or nearly empty lists further down.
        QVERIFY(fromService.size() > 3);
        // Starts without a store although the directory already holds the cache, which makes the
        // store's opening the later event.
        ChatSession s(f, dir.path(), false);
        f.service->injectFault({ServiceFault::Delay, QStringLiteral("/api/conversations"), "GET", 0, ServiceFault::untilReleased, 1});
        auto loading = s.chat->loadConversations();
        QTRY_VERIFY(s.chat->loadingConversations());
        QVERIFY(s.chat->conversations().isEmpty());
        // The store has to be attached before cacheOpened() is called, since the cached list is
        // read from it.
        s.store = ServiceFixture::wait(LocalStore::open(s.api->staff->id, dir.path()));
        s.api->store = s.store;
        ServiceFixture::wait(s.chat->cacheOpened());
        QCOMPARE(s.chat->conversations().size(), fromService.size());
        // The request is still held at this point. The loading state ends because there is a list
        // to look at, not because the answer has come.
        QVERIFY(!s.chat->loadingConversations());
        QCOMPARE(s.badges.last(), s.chat->totalUnread());
        QVERIFY(f.release());
        ServiceFixture::wait(std::move(loading));
        QVERIFY(!s.chat->loadingConversations());
        QCOMPARE(s.chat->conversations().size(), fromService.size());
        // Once the list is there a later opening changes nothing.
        const int notified = int(s.badges.size());
        ServiceFixture::wait(s.chat->cacheOpened());
        // A cached list put in place at this stage would replace what the service sent. No new
        // badge value shows that the call left the inbox alone.
        QCOMPARE(int(s.badges.size()), notified);
    }

    // Each guarded call lacks something it needs: first an open conversation, then a text that is
    // more than white space. All of them have to return without a request and without an error.
    void guardsSendNothing()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const qsizetype before = f.service->received.size();
        ServiceFixture::wait(s.chat->setBotActive(false));
        ServiceFixture::wait(s.chat->addNote(QStringLiteral("no conversation open")));
        ServiceFixture::wait(s.chat->send(QStringLiteral("no conversation open")));
        ServiceFixture::wait(s.chat->open(QStringLiteral("cnv_002")));
        const qsizetype afterOpen = f.service->received.size();
        ServiceFixture::wait(s.chat->addNote(QStringLiteral("   ")));
        ServiceFixture::wait(s.chat->send(QStringLiteral(" \n ")));
        QCOMPARE(f.service->received.size(), afterOpen);
        // The single request is the thread read by open(), so the three calls made before it sent
        // nothing.
        QCOMPARE(afterOpen - before, qsizetype(1));
        // A refused reply must not be left in the outbox either, or a later flush would send it.
        QCOMPARE(s.outboxTexts(), QStringList{});
    }

    void noteAndBotSwitch()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        ServiceFixture::wait(s.chat->loadConversations());
        const QString id = QStringLiteral("cnv_002");
        ServiceFixture::wait(s.chat->open(id));
        const qsizetype notesBefore = s.chat->notes().size();
        // Notes are trimmed like replies; the text compared below has lost its outer spaces.
        ServiceFixture::wait(s.chat->addNote(QStringLiteral("  Wants the sunset tour  ")));
        QCOMPARE(s.chat->notes().size(), notesBefore + 1);
        QCOMPARE(s.chat->notes().last().content, QStringLiteral("Wants the sunset tour"));
        // The current value is read and then reversed, so the test holds whichever way the switch
        // stands at the start.
        const bool was = s.chat->openConversation()->botActive;
        ServiceFixture::wait(s.chat->setBotActive(!was));
        QCOMPARE(s.chat->openConversation()->botActive, !was);
        // A refused switch changes nothing and does not fail.
        f.service->injectFault({ServiceFault::Status, QStringLiteral("/api/conversations/") + id, "PATCH", 403, 0, 1});
        ServiceFixture::wait(s.chat->setBotActive(was));
        // Still the value the accepted switch left. Had the store kept the refused value, the
        // screen would disagree with the service.
        QCOMPARE(s.chat->openConversation()->botActive, !was);
    }

    // The thread's own answer, asked first but arriving after a saved note's reload, must not
    // put the older notes back.
    void lateThreadAnswerKeepsANewerNote()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        ServiceFixture::wait(s.chat->loadConversations());
        const QString id = QStringLiteral("cnv_002");
        ServiceFixture::wait(s.chat->open(id));
        const qsizetype notesBefore = s.chat->notes().size();
        // The held answer has to carry the notes as they were when the thread was asked for. An
        // answer made up after the note was saved would contain it, and the test would pass
        // whatever the store did.
        f.service->injectFault({ServiceFault::Late, threadPath(id), "GET", 0, ServiceFault::untilReleased, 1});
        auto opening = s.chat->open(id);
        QTRY_COMPARE(requestsTo(*f.service, "GET", threadPath(id)), 2);
        // Saving a note loads the notes again by itself, so the count grows while the thread's
        // answer is still out.
        ServiceFixture::wait(s.chat->addNote(QStringLiteral("Pick-up at the harbour")));
        QCOMPARE(s.chat->notes().size(), notesBefore + 1);
        QVERIFY(f.release());
        ServiceFixture::wait(std::move(opening));
        // The late answer still ends the loading state, even though its notes are passed over.
        QVERIFY(!s.chat->loadingThread());
        QCOMPARE(s.chat->notes().size(), notesBefore + 1);
        QCOMPARE(s.chat->notes().last().content, QStringLiteral("Pick-up at the harbour"));
    }

    // Refreshing everything empties the inbox and the thread, tells the listeners, and then fills
    // both again for the same open conversation. The empty state soon passes, so it is caught in a
    // slot on the change signal and not looked for afterwards.
    void refreshAllEmptiesThenReloads()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        ServiceFixture::wait(s.chat->open(QStringLiteral("cnv_002")));
        ServiceFixture::wait(s.chat->loadConversations());
        QSignalSpy reset(s.chat.get(), &ChatStore::conversationsReset);
        bool sawEmpty = false;
        QObject::connect(s.chat.get(), &ChatStore::changed, s.chat.get(), [&] {
            // Both lists have to be empty at the same notice; once seen, the result stays true
            // through the notices that follow.
            sawEmpty = sawEmpty || (s.chat->conversations().isEmpty() && s.chat->messages().isEmpty());
        });
        ServiceFixture::wait(s.chat->refreshAll());
        QVERIFY(sawEmpty);
        QVERIFY(!s.chat->conversations().isEmpty());
        QCOMPARE(s.chat->openId(), QStringLiteral("cnv_002"));
        // One reset for the emptied list and one for the reloaded list make at least two.
        QVERIFY(reset.size() >= 2);
    }

    // A template the service took is reported as sent even when the refresh after it fails: a
    // second send would reach the customer twice.
    void templateDeliveredIsSentWhenOnlyTheRefreshFails()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_004");
        ServiceFixture::wait(s.chat->open(id));
        QSignalSpy finished(s.chat.get(), &ChatStore::sendFinished);
        // Set after open(), so the single 500 falls on the read that follows the template's post.
        f.service->injectFault({ServiceFault::Status, threadPath(id), "GET", 500, 0, 1});
        const auto sent = ServiceFixture::wait(s.chat->sendTemplate({}, std::nullopt, std::nullopt, std::nullopt,
                                                                    QStringLiteral("en_US"),
                                                                    QStringLiteral("cancellation_received"),
                                                                    QStringLiteral("Your cancellation is received"), {}));
        QVERIFY2(!sent, qPrintable(sent.value_or(QString())));
        // A failed refresh must not lead the store to post the template again.
        QCOMPARE(requestsTo(*f.service, "POST", threadPath(id)), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<SendOutcome>().kind, SendOutcome::Sent);
        QVERIFY(!s.chat->sending());
    }

    // Attachments and locations tell their caller what became of them: refused while another send
    // runs, failed with the service's sentence, or sent.
    void directSendsSayWhatBecameOfThem_data()
    {
        QTest::addColumn<QString>("what");      // "location" or "attachment"
        QTest::addColumn<QString>("situation"); // "flush", "refused", "unreachable", "delivered"
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("posts"); // messages the service stored
        // In the flush rows the one stored message is the slow reply. The send under test is
        // turned away as Busy and adds nothing.
        QTest::newRow("location during a flush") << "location" << "flush" << int(SendOutcome::Busy)
                                                 << "Wait until the message being sent has gone" << 1;
        QTest::newRow("attachment during a flush") << "attachment" << "flush" << int(SendOutcome::Busy)
                                                   << "Wait until the message being sent has gone" << 1;
        QTest::newRow("location refused") << "location" << "refused" << int(SendOutcome::Failed) << "Not today" << 0;
        QTest::newRow("attachment refused") << "attachment" << "refused" << int(SendOutcome::Failed) << "Not today" << 0;
        // Without an answer there is no sentence from the service to pass on, so the store's own
        // wording is expected here. The refused rows expect the error text of the answer's body.
        QTest::newRow("location without a service") << "location" << "unreachable" << int(SendOutcome::Failed)
                                                    << "The location was not sent" << 0;
        QTest::newRow("location delivered") << "location" << "delivered" << int(SendOutcome::Sent) << "" << 1;
        QTest::newRow("attachment delivered") << "attachment" << "delivered" << int(SendOutcome::Sent) << "" << 1;
    }
    void directSendsSayWhatBecameOfThem()
    {
        QFETCH(QString, what);
        QFETCH(QString, situation);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, posts);
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_007");
        ServiceFixture::wait(s.chat->open(id));
        QSignalSpy finished(s.chat.get(), &ChatStore::sendFinished);
        // Holds the slow send in the flush rows and stays empty in the others. Its scope is the
        // whole test, so the task is still there to be waited for after the release.
        std::optional<QCoro::Task<SendOutcome>> flushing;
        if (situation == QLatin1String("flush")) {
            f.service->injectFault({ServiceFault::Delay, threadPath(id), "POST", 0, ServiceFault::untilReleased, 1});
            flushing = s.chat->send(QStringLiteral("Slow reply"));
            QTRY_VERIFY(s.chat->flushing());
        } else if (situation == QLatin1String("refused")) {
            // Respond sends a body along with the status; the sentence in its error field is the
            // text the outcome has to carry.
            f.service->injectFault({ServiceFault::Respond, threadPath(id), "POST", 400, 0, 1, R"({"error":"Not today"})"});
        } else if (situation == QLatin1String("unreachable")) {
            // The network client may retry a dropped request once by itself.
            f.service->injectFault({ServiceFault::Drop, threadPath(id), "POST", 0, 0, 3});
        }
        const SendOutcome outcome = what == QLatin1String("location")
                                        ? ServiceFixture::wait(s.chat->sendLocation(23.5, 58.0))
                                        : ServiceFixture::wait(s.chat->sendAttachment(QStringLiteral("map.png"), QByteArray("\x89PNG"),
                                                                                      QStringLiteral("image/png"),
                                                                                      QStringLiteral("IMAGE")));
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.text, text);
        // The signal has to agree with the value returned, Busy included. In the flush rows the
        // slow send is still held and has not finished, so the last signal belongs to the send
        // under test.
        QCOMPARE(finished.last().first().value<SendOutcome>(), outcome);
        if (flushing) {
            QVERIFY(f.release());
            // The send that was turned away must not have disturbed the one in progress.
            QCOMPARE(ServiceFixture::wait(std::move(*flushing)).kind, SendOutcome::Sent);
        }
        // What the service stored: the slow reply of the flush, or the one delivered send.
        QCOMPARE(int(postedTexts(*f.service, id).size()), posts);
        QVERIFY(!s.chat->sending());
    }

    // Whatever send refreshes the thread, the replies still waiting in the outbox and the ones
    // the service refused stay in view.
    void refreshAfterASendKeepsQueuedAndFailedRows_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("location") << "location";
        QTest::newRow("attachment") << "attachment";
        QTest::newRow("template") << "template";
    }
    void refreshAfterASendKeepsQueuedAndFailedRows()
    {
        QFETCH(QString, what);
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_003");
        ServiceFixture::wait(s.chat->open(id));
        // Leaves one reply in each state: the 400 makes the first FAILED, the 503 below leaves the
        // second QUEUED. Each fault is spent by a single post, so the send under test goes
        // through.
        f.service->injectFault({ServiceFault::Respond, threadPath(id), "POST", 400, 0, 1, R"({"error":"Refused"})"});
        QCOMPARE(ServiceFixture::wait(s.chat->send(QStringLiteral("Refused reply"))).kind, SendOutcome::Failed);
        f.service->injectFault({ServiceFault::Status, threadPath(id), "POST", 503, 0, 1});
        QCOMPARE(ServiceFixture::wait(s.chat->send(QStringLiteral("Waiting reply"))).kind, SendOutcome::Queued);
        QCOMPARE(lastOf(summary(s.chat->messages()), 2), (QStringList{"FAILED Refused reply", "QUEUED Waiting reply"}));

        if (what == QLatin1String("location")) {
            QCOMPARE(ServiceFixture::wait(s.chat->sendLocation(23.5, 58.0)).kind, SendOutcome::Sent);
        } else if (what == QLatin1String("attachment")) {
            QCOMPARE(ServiceFixture::wait(s.chat->sendAttachment(QStringLiteral("map.png"), QByteArray("\x89PNG"),
                                                                 QStringLiteral("image/png"), QStringLiteral("IMAGE")))
                         .kind,
                     SendOutcome::Sent);
        } else {
            const auto error = ServiceFixture::wait(s.chat->sendTemplate({}, std::nullopt, std::nullopt, std::nullopt,
                                                                         QStringLiteral("en_US"), QStringLiteral("cancellation_received"),
                                                                         QStringLiteral("Your cancellation is received"), {}));
            QVERIFY2(!error, qPrintable(error.value_or(QString())));
        }
        const QStringList shown = summary(s.chat->messages());
        QVERIFY2(shown.contains(QStringLiteral("FAILED Refused reply")), qPrintable(shown.join('\n')));
        // The message just delivered is newer than the waiting reply, yet the waiting one stays at
        // the end, below everything the service has stored.
        QCOMPARE(shown.last(), QStringLiteral("QUEUED Waiting reply"));
        QCOMPARE(shown.count(QStringLiteral("QUEUED Waiting reply")), 1);
        // The direct send went past the outbox without flushing it, so the reply waits there
        // still.
        QCOMPARE(s.outboxTexts(), QStringList{"Waiting reply"});
    }

    // The text send says whether its reply went, waits in the outbox, or was refused.
    void textSendSaysWhatBecameOfIt_data()
    {
        QTest::addColumn<int>("postStatus"); // 0: the service takes it
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("outbox");
        QTest::newRow("sent") << 0 << int(SendOutcome::Sent) << QStringList{};
        QTest::newRow("service busy: waits") << 503 << int(SendOutcome::Queued) << QStringList{"Reply"};
        // The outbox ends empty here just as after a success, so the kind of the outcome is what
        // tells a refused reply from a sent one.
        QTest::newRow("refused") << 400 << int(SendOutcome::Failed) << QStringList{};
    }
    void textSendSaysWhatBecameOfIt()
    {
        QFETCH(int, postStatus);
        QFETCH(int, kind);
        QFETCH(QStringList, outbox);
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        const QString id = QStringLiteral("cnv_005");
        ServiceFixture::wait(s.chat->open(id));
        if (postStatus)
            f.service->injectFault({ServiceFault::Status, threadPath(id), "POST", postStatus, 0, 1});
        QSignalSpy finished(s.chat.get(), &ChatStore::sendFinished);
        const SendOutcome outcome = ServiceFixture::wait(s.chat->send(QStringLiteral("Reply")));
        QCOMPARE(int(outcome.kind), kind);
        // One send gives one signal, even though the reply goes through the outbox and a flush on
        // its way.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<SendOutcome>(), outcome);
        QCOMPARE(s.outboxTexts(), outbox);
    }

    // A list answer that was asked for under the workspace left since does not replace the inbox
    // of the workspace switched to.
    void listAnswerOfTheWorkspaceLeftIsDropped()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        // The account named here has to be able to move to the second workspace used below.
        ChatSession s(f, dir.path(), true, QStringLiteral("owner@tolvan.demo"));
        ServiceFixture::wait(s.chat->loadConversations());
        // Ids are compared and not lengths, as two workspaces could have lists of equal size.
        const auto ids = [&s] {
            QStringList out;
            for (const Conversation &c : s.chat->conversations())
                out << c.id;
            return out;
        };
        const QStringList first = ids();
        QVERIFY(!first.isEmpty());
        const int before = requestsTo(*f.service, "GET", listPath);
        f.service->injectFault({ServiceFault::Delay, listPath, "GET", 0, ServiceFault::untilReleased, 1});
        // Asked for under the first workspace and held there. The fault's count of 1 is used up by
        // this request, so the list request of refreshAll() below gets through.
        auto late = s.chat->loadConversations();
        QTRY_COMPARE(requestsTo(*f.service, "GET", listPath), before + 1);
        ServiceFixture::wait(s.api->useWorkspace(QStringLiteral("wadi-trails")));
        ServiceFixture::wait(s.chat->refreshAll());
        const QStringList second = ids();
        // Were the two lists alike, the comparison after the release would prove nothing.
        QVERIFY(second != first);
        QVERIFY(f.release());
        ServiceFixture::wait(std::move(late));
        QCOMPARE(ids(), second);
        // The dropped answer may neither leave the loading state on nor send the badge a total
        // that belongs to the first workspace.
        QVERIFY(!s.chat->loadingConversations());
        QCOMPARE(s.badges.last(), s.chat->totalUnread());
    }
};

// Creates an application object without a GUI, which gives the tests the event loop that their
// timers, network answers and tasks need. The moc output is included below because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestChatStore)
#include "tst_chat_store.moc"
