/*
 * Runs a ChatStore against a test service and checks what the events on the realtime stream do to
 * the inbox, the open thread, notifications, badges and calls. init() builds a new service and
 * session for each test, and start() returns once the stream is up and the first list loads are
 * in, so later request counts have a fixed base. A test then makes the service send an event,
 * waits with a QTRY_ macro because the event arrives through the event loop, and reads the outcome
 * from s->chat, s->shown, s->badges or s->calls. The typing and reconnect delays run on s->clock,
 * which moves only when a test moves it.
 */
#include "api_client.h"
#include "chat_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The tests measure list reloads by counting GET requests on this path.
const QString listPath = QStringLiteral("/api/conversations");
// Fetching a thread and sending a reply use the same path, so each count or fault on it also names
// GET or POST.
QString threadPath(const QString &id) { return QStringLiteral("/api/conversations/") + id + QStringLiteral("/messages"); }

// Whether the chat reads a message event as the customer's.
bool inbound(const RealtimeEvent &event)
{
    // An event that cannot be read gives false, the same as an outbound one. A readable event of
    // another kind makes std::get throw std::bad_variant_access, so pass message events only.
    const std::optional<chatevent::Event> record = chatevent::read(event);
    return record && std::get<chatevent::MessageEvent>(*record).inbound;
}

} // namespace

class TestChatRealtime : public QObject
{
    Q_OBJECT
private:
    // Each test's own service, and a signed-in store on it whose stream is connected.
    std::unique_ptr<ServiceFixture> f;
    // Members are destroyed in reverse order of declaration: the session first, then its
    // directory, then the service it talks to. cleanup() follows the same order.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ChatSession> s;
    // Drives the extra connections some tests open beside the store's own. Being separate from
    // s->clock, it keeps their delays out of s->clock.delays, which the tests compare exactly.
    FakeClock observerClock;

    void start(ServiceOptions options = {})
    {
        // The old session has to go before f is assigned, because that assignment destroys the
        // service the session was built on. This matters when a test calls start() again after
        // init().
        s.reset();
        // Read before the options are moved into the fixture; afterwards their content can no
        // longer be relied on.
        const bool simulated = options.simulate;
        f = std::make_unique<ServiceFixture>(std::move(options));
        dir = std::make_unique<QTemporaryDir>();
        s = std::make_unique<ChatSession>(*f, dir->path());
        // The spy is attached before start(), so the very first reset is counted and the wait for
        // two can be met.
        QSignalSpy lists(s->chat.get(), &ChatStore::conversationsReset);
        s->chat->start();
        QTRY_VERIFY(s->chat->connected());
        // connected() is the client's view and openStreams() the service's. Both must agree before
        // a test pushes an event, or it could be sent with nobody listening.
        QTRY_COMPARE(f->service->openStreams(), 1);
        // Both the start's list and the connection's reload have landed (there is no cache). A
        // simulated call reloads the list again on its own schedule.
        if (simulated) {
            QTRY_VERIFY(lists.size() >= 2);
        } else {
            QTRY_COMPARE(lists.size(), 2);
            // Two resets from exactly two requests mean no list load is still under way that could
            // disturb a later check for loads + 1.
            QCOMPARE(f->service->count("GET", listPath), 2);
        }
    }

private slots:
    void init() { start(); }
    void cleanup()
    {
        s.reset();
        dir.reset();
        f.reset();
    }

    // A customer writes: the row moves up with the preview, its unread count rises, a
    // notification names the customer and the badge shows the total.
    void customerMessageReachesTheInbox()
    {
        QTRY_VERIFY(s->chat->conversations().size() > 8);
        // A copy, not a reference: the list changes below and the old unread count is still
        // needed. With 2 unread before, the row must show 3 afterwards.
        const Conversation target = s->chat->conversations().at(6);
        // The title expected below has the form "name (phone)", so the chosen row needs a phone
        // that is present and differs from the name.
        QVERIFY(!target.phone.isEmpty() && target.phone != target.name);
        QSignalSpy moved(s->chat.get(), &ChatStore::conversationMoved);
        // Non-ASCII text, written as UTF-8 bytes, has to come back unchanged in both the row's
        // preview and the notification.
        const QString text = QString::fromUtf8("\xd9\x87\xd9\x84 \xd8\xa7\xd9\x84\xd8\xb1\xd8\xad\xd9\x84\xd8\xa9 \xd9\x85\xd8\xaa\xd8\xa7\xd8\xad\xd8\xa9\xd8\x9f");
        QVERIFY(!f->service->customerWrites(target.id, text).isEmpty());
        QTRY_COMPARE(s->chat->conversations().first().id, target.id);
        const Conversation &top = s->chat->conversations().first();
        QCOMPARE(top.lastMessageText, std::optional<QString>(text));
        QCOMPARE(top.unreadCount, target.unreadCount + 1);
        // The signal carries the old row and the new one: row 6 went to row 0.
        QCOMPARE(moved.first(), (QList<QVariant>{6, 0}));
        QCOMPARE(s->shown.last(), (QStringList{target.name + " (" + target.phone + ")", text, target.id}));
        QCOMPARE(s->badges.last(), s->chat->totalUnread());
    }

    // The rows settle which field decides the side. Outbound alone is staff's, but from_customer
    // true or from_me false makes it the customer's, and direction beats sender. They also spread
    // the text over the keys text, content, preview, body and message.
    void messageEventKinds_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("inbound");
        QTest::addColumn<QString>("preview");
        QTest::newRow("sender customer") << QJsonObject{{"sender", "customer"}, {"text", "Hi"}} << true << "Hi";
        QTest::newRow("outbound in capitals") << QJsonObject{{"direction", "OUTBOUND"}, {"content", "Sent by staff"}} << false << "Sent by staff";
        QTest::newRow("outbound but from the customer")
            << QJsonObject{{"direction", "outbound"}, {"from_customer", true}, {"preview", "p"}} << true << "p";
        QTest::newRow("outbound but not from me")
            << QJsonObject{{"direction", "outbound"}, {"from_me", false}, {"body", "b"}} << true << "b";
        QTest::newRow("outbound and from me") << QJsonObject{{"direction", "outbound"}, {"from_me", true}, {"message", "m"}} << false << "m";
        // With no text at all, the notification falls back to "New message".
        QTest::newRow("agent counts as inbound") << QJsonObject{{"sender", "agent"}} << true << "New message";
        QTest::newRow("direction wins over sender")
            << QJsonObject{{"direction", "inbound"}, {"sender", "outbound"}, {"text", "t"}} << true << "t";
        QTest::newRow("preview key first") << QJsonObject{{"preview", "P"}, {"text", "T"}, {"body", "B"}} << true << "P";
        QTest::newRow("number as preview") << QJsonObject{{"text", 42}} << true << "42";
    }
    void messageEventKinds()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, inbound);
        QFETCH(QString, preview);
        // Row 4 is not at the top, so finding it there later shows that the event was handled.
        // Outbound messages raise the row too, which lets one wait serve all the data rows.
        const Conversation target = s->chat->conversations().at(4);
        const qsizetype shownBefore = s->shown.size();
        data.insert("conversationId", target.id);
        f->service->pushEvent(QStringLiteral("message"), data);
        QTRY_COMPARE(s->chat->conversations().first().id, target.id);
        const Conversation &top = s->chat->conversations().first();
        QCOMPARE(top.unreadCount, target.unreadCount + (inbound ? 1 : 0));
        // The fallback text is for the notification only: without a text in the event, the row
        // keeps the preview it had.
        QCOMPARE(top.lastMessageText, preview == QLatin1String("New message") ? target.lastMessageText : std::optional<QString>(preview));
        QCOMPARE(s->shown.size(), shownBefore + (inbound ? 1 : 0));
        if (inbound)
            QCOMPARE(s->shown.last().at(1), preview);
        QCOMPARE(s->badges.last(), s->chat->totalUnread());
    }

    void messageForTheOpenConversation()
    {
        const QString id = s->chat->conversations().at(3).id;
        ServiceFixture::wait(s->chat->open(id));
        // A reply waiting in the outbox stays at the end of the refreshed thread.
        f->service->injectFault({ServiceFault::Drop, threadPath(id), "POST", 0, 0, 1000});
        // With POSTs to this thread dropped, the reply ends up in the outbox as QUEUED.
        ServiceFixture::wait(s->chat->send(QStringLiteral("Queued while offline")));
        // Taken after open() and send(), so the one extra fetch awaited below is the refresh
        // caused by the customer's message.
        const int fetches = f->service->count("GET", threadPath(id));
        f->service->customerWrites(id, QStringLiteral("Are you there?"));
        QTRY_COMPARE(f->service->count("GET", threadPath(id)), fetches + 1);
        // The queued reply is not part of the service's answer and is placed after it, so the
        // customer's message is second to last.
        QTRY_COMPARE(s->chat->messages().at(s->chat->messages().size() - 2).content, QStringLiteral("Are you there?"));
        QCOMPARE(s->chat->messages().last().status, QStringLiteral("QUEUED"));
        // The message arrived in the open conversation, so it does not add to the unread count as
        // it would for any other row.
        QCOMPARE(s->chat->openConversation()->unreadCount, 0);
        // The customer's message is notified even while its conversation is open.
        QCOMPARE(s->shown.last().at(1), QStringLiteral("Are you there?"));
    }

    void lateThreadRefreshIsDropped()
    {
        const QString a = s->chat->conversations().at(1).id, b = s->chat->conversations().at(2).id;
        ServiceFixture::wait(s->chat->open(a));
        // Set only after open(a) has finished, so the answer held back is that of the refresh
        // triggered by the next message, not that of the opening.
        f->service->injectFault({ServiceFault::Delay, threadPath(a), "GET", 0, ServiceFault::untilReleased, 1});
        const int fetches = f->service->count("GET", threadPath(a));
        f->service->customerWrites(a, QStringLiteral("Late one"));
        // The service counts the request on arrival, while its answer is still held. This makes
        // sure the refresh for A is under way before B is opened.
        QTRY_COMPARE(f->service->count("GET", threadPath(a)), fetches + 1);
        ServiceFixture::wait(s->chat->open(b));
        const QStringList ofB = [&] {
            QStringList ids;
            for (const Message &m : std::as_const(s->chat->messages()))
                ids << m.id;
            return ids;
        }();
        // The held-back answer for A arrives and is written to A's cache; B's thread must stay.
        QSignalSpy reset(s->chat.get(), &ChatStore::messagesReset);
        QVERIFY(f->release());
        // Polls the stored copy of A until the late message is its last one. Only then has the
        // held answer been handled, and only then does an unchanged thread of B prove anything.
        QTRY_VERIFY_WITH_TIMEOUT(ServiceFixture::wait(s->store->thread(a)).value_or(QJsonObject()).value("conversation")
                                     .toObject().value("messages").toArray().last().toObject().value("content")
                                 == QStringLiteral("Late one"), 5000);
        QCOMPARE(reset.size(), 0);
        QStringList now;
        for (const Message &m : std::as_const(s->chat->messages()))
            now << m.id;
        QCOMPARE(now, ofB);
    }

    void unknownConversationReloadsTheList()
    {
        const int loads = f->service->count("GET", listPath);
        f->service->pushEvent(QStringLiteral("message"), {{"conversationId", "cnv_not_listed"}, {"sender", "customer"}, {"text", "hello"}});
        QTRY_COMPARE(f->service->count("GET", listPath), loads + 1);
        // No row supplies a customer name here, so the title is "New message", while the unlisted
        // id is still passed on with the notification.
        QCOMPARE(s->shown.last(), (QStringList{"New message", "hello", "cnv_not_listed"}));
        // Without any id: titled "New message", keyed "msg".
        f->service->pushEvent(QStringLiteral("message"), {{"text", "who?"}});
        QTRY_COMPARE(s->shown.last(), (QStringList{"New message", "who?", "msg"}));
    }

    void typingHoldsSixSecondsAfterTheLastEvent()
    {
        const QString open = s->chat->conversations().at(0).id, other = s->chat->conversations().at(1).id;
        ServiceFixture::wait(s->chat->open(open));
        // The event for the other conversation goes first. A single delay of 6000 after both
        // events shows that it started no hold of its own.
        f->service->pushEvent(QStringLiteral("typing"), {{"conversationId", other}});
        f->service->pushEvent(QStringLiteral("typing"), {{"conversationId", open}});
        QTRY_VERIFY(s->chat->typing());
        QCOMPARE(s->clock.delays, QList<int>{6000});
        s->clock.advance(std::chrono::milliseconds(4000));
        QVERIFY(s->chat->typing());
        f->service->pushEvent(QStringLiteral("typing"), {{"conversationId", open}});
        // The clock may move only after the second event has been handled and has asked for its
        // own delay; otherwise the first hold would run out.
        QTRY_COMPARE(s->clock.delays.size(), 2);
        // Now 8000 ms after the first event but 4000 after the second, so typing still shows only
        // because the hold was restarted. It ends at 10000: still on at 9999, off one millisecond
        // later.
        s->clock.advance(std::chrono::milliseconds(4000));
        QVERIFY(s->chat->typing());
        s->clock.advance(std::chrono::milliseconds(1999));
        QVERIFY(s->chat->typing());
        s->clock.advance(std::chrono::milliseconds(1));
        QVERIFY(!s->chat->typing());
        // A message for the open conversation clears it at once.
        f->service->pushEvent(QStringLiteral("typing"), {{"conversationId", open}});
        QTRY_VERIFY(s->chat->typing());
        f->service->customerWrites(open, QStringLiteral("done typing"));
        QTRY_VERIFY(!s->chat->typing());
    }

    // The stream drops: the store shows it, reconnects, reloads the list and sends the outbox.
    void droppedStreamReconnectsReloadsAndFlushes()
    {
        const QString id = s->chat->conversations().at(2).id;
        // Written straight into the stored outbox instead of through send(), so the single POST
        // counted below comes from the flush after reconnecting.
        QVERIFY(ServiceFixture::wait(s->store->enqueue(id, QDateTime::currentDateTime(), QStringLiteral("queued-77"),
                                                       QStringLiteral("Written in a tunnel"))));
        const int loads = f->service->count("GET", listPath);
        f->service->dropStreams();
        QTRY_VERIFY(!s->chat->connected());
        // The wait before reconnecting is asked of the fake clock, so the store stays disconnected
        // until fire() runs it.
        QCOMPARE(s->clock.delays.last(), 1437);
        s->clock.fire();
        QTRY_VERIFY(s->chat->connected());
        QTRY_VERIFY(f->service->count("GET", listPath) > loads);
        QTRY_COMPARE(s->outboxTexts(), QStringList{});
        QCOMPARE(f->service->count("POST", threadPath(id)), 1);
        // One reload, and one more only when the flushed reply's own event came while it was on its way.
        QVERIFY(f->service->count("GET", listPath) <= loads + 2);
    }

    // An incoming call is recorded as kind, call id, name, number and offer; an ended one as kind
    // and call id. A call is incoming only with ringing as a JSON true and an offer that is not
    // empty.
    void callEvents_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QStringList>("expected"); // empty: nothing handed on
        QTest::newRow("ringing with an offer")
            << QJsonObject{{"callId", "call-1"}, {"ringing", true}, {"offer", "v=0"}, {"customerName", "Layla"}, {"from", "+968"}}
            << QStringList{"incoming", "call-1", "Layla", "+968", "v=0"};
        QTest::newRow("ringing without a name or number")
            << QJsonObject{{"callId", "call-2"}, {"ringing", true}, {"offer", "v=0"}}
            << QStringList{"incoming", "call-2", "Unknown", "<none>", "v=0"};
        QTest::newRow("ringing with an empty offer ends it") << QJsonObject{{"callId", "call-3"}, {"ringing", true}, {"offer", ""}}
                                                             << QStringList{"ended", "call-3"};
        QTest::newRow("not ringing") << QJsonObject{{"callId", "call-4"}, {"ringing", false}, {"offer", "v=0"}}
                                     << QStringList{"ended", "call-4"};
        QTest::newRow("ringing given as text is not ringing") << QJsonObject{{"callId", "call-5"}, {"ringing", "true"}, {"offer", "v=0"}}
                                                              << QStringList{"ended", "call-5"};
        QTest::newRow("no call id") << QJsonObject{{"ringing", true}, {"offer", "v=0"}} << QStringList{};
    }
    void callEvents()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QStringList, expected);
        const int loads = f->service->count("GET", listPath);
        f->service->pushEvent(QStringLiteral("call"), data);
        // A notification event after it shows when the call event has been handled.
        f->service->pushEvent(QStringLiteral("notification"), {{"title", "T"}, {"message", "after"}});
        // The count of 1 is the marker alone: a call event is handed on through s->calls and shows
        // no notification itself.
        QTRY_COMPARE(s->shown.size(), 1);
        QCOMPARE(s->calls.size(), expected.isEmpty() ? 0 : 1);
        if (!expected.isEmpty())
            QCOMPARE(s->calls.first(), expected);
        // Both incoming and ended calls reload the list. The request goes out on its own time, so
        // this needs a wait even though the call is already recorded.
        if (!expected.isEmpty())
            QTRY_COMPARE(f->service->count("GET", listPath), loads + 1);
    }

    void notificationAndOtherEvents_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QStringList>("shown"); // title, body, id; empty: nothing shown
        QTest::newRow("title and message") << "notification" << QJsonObject{{"title", "Payment"}, {"message", "Proof uploaded"}}
                                           << QStringList{"Payment", "Proof uploaded", "notification"};
        QTest::newRow("body when no message") << "notification" << QJsonObject{{"body", "B"}} << QStringList{"TolVan", "B", "notification"};
        QTest::newRow("nothing given") << "notification" << QJsonObject{} << QStringList{"TolVan", "", "notification"};
        QTest::newRow("unknown type ignored") << "something-else" << QJsonObject{{"title", "x"}} << QStringList{};
        // The id is a number where a text is needed, so this event is dropped. The marker sent
        // after it must still arrive on the same stream.
        QTest::newRow("bad conversation id fails only its event") << "message" << QJsonObject{{"conversationId", 5}} << QStringList{};
    }
    void notificationAndOtherEvents()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, data);
        QFETCH(QStringList, shown);
        f->service->pushEvent(type, data);
        f->service->pushEvent(QStringLiteral("notification"), {{"title", "marker"}});
        // The first polls may run before anything was shown, and last() must not be called on an
        // empty list.
        QTRY_COMPARE(s->shown.isEmpty() ? QString() : s->shown.last().first(), QStringLiteral("marker"));
        // One entry is the marker alone; two are the tested event followed by the marker.
        QCOMPARE(s->shown.size(), shown.isEmpty() ? 1 : 2);
        if (!shown.isEmpty())
            QCOMPARE(s->shown.first(), shown);
        QVERIFY(s->chat->connected());
    }

    void conversationEventReloads()
    {
        const int loads = f->service->count("GET", listPath);
        // The event needs no payload: its arrival alone leads to one reload.
        f->service->pushEvent(QStringLiteral("conversation"), {});
        QTRY_COMPARE(f->service->count("GET", listPath), loads + 1);
    }

    // Staff sends are announced on the stream as outbound messages.
    void staffSendIsAnnounced()
    {
        const Conversation target = s->chat->conversations().at(5);
        ServiceFixture::wait(s->chat->open(target.id));
        // A second connection with the same token records the raw events, which the store does not
        // expose.
        auto observer = createConnection(f->service->url(), *s->api->token, &observerClock);
        QList<RealtimeEvent> seen;
        QObject::connect(observer.get(), &RealtimeConnection::event, observer.get(), [&](const RealtimeEvent &e) { seen << e; });
        // Wait for the observer's stream before sending, or the announcement could go out before
        // it listens.
        QTRY_COMPARE(f->service->openStreams(), 2);
        const qsizetype shownBefore = s->shown.size();
        ServiceFixture::wait(s->chat->send(QStringLiteral("On our way")));
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.first().type, QStringLiteral("message"));
        QCOMPARE(seen.first().conversationId(), std::optional<QString>(target.id));
        QVERIFY(!inbound(seen.first()));
        QTRY_COMPARE(s->chat->conversations().first().id, target.id);
        QCOMPARE(s->chat->conversations().first().lastMessageText, std::optional<QString>(QStringLiteral("On our way")));
        // The conversation is open and the message is staff's own, so there is nothing unread and,
        // below, no new notification.
        QCOMPARE(s->chat->conversations().first().unreadCount, 0);
        QCOMPARE(s->shown.size(), shownBefore);
    }

    // The demo's customers type, then write; the message is stored and reaches the inbox.
    void simulatedCustomersTypeThenWrite()
    {
        ServiceOptions options;
        options.simulate = true;
        options.simulateEveryMs = 1000;
        // init() has already started a plain service; this replaces it with the simulated one.
        start(options);
        auto observer = createConnection(f->service->url(), *s->api->token, &observerClock);
        QList<RealtimeEvent> seen;
        QObject::connect(observer.get(), &RealtimeConnection::event, observer.get(), [&](const RealtimeEvent &e) { seen << e; });
        // The inbox's top row each time the store changed: later turns may move another row up
        // before the test looks.
        QList<QStringList> tops;
        QObject::connect(s->chat.get(), &ChatStore::changed, s->chat.get(), [&] {
            if (!s->chat->conversations().isEmpty()) {
                const Conversation &top = s->chat->conversations().first();
                tops << QStringList{top.id, top.lastMessageText.value_or(QString())};
            }
        });
        // A turn is the events up to and including a message. The stream may open in the middle
        // of one, so the first turn whose typing was seen is the one checked.
        qsizetype turnStart = 0;
        // Gives the index of the message that ends the first turn with typing in it, or -1, and
        // sets turnStart to that turn's first event. For message, typing, call, typing, message,
        // the first message has nothing before it, so the search goes on from 1 and ends with
        // turnStart 1 and result 4.
        const auto wholeTurn = [&]() -> qsizetype {
            qsizetype from = 0;
            for (qsizetype i = 0; i < seen.size(); ++i) {
                if (seen.at(i).type != QLatin1String("message"))
                    continue;
                for (qsizetype j = from; j < i; ++j) {
                    if (seen.at(j).type == QLatin1String("typing")) {
                        turnStart = from;
                        return i;
                    }
                }
                from = i + 1;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(wholeTurn() >= 0, 30000);
        // Events are only appended to seen, so a repeated search finds the same turn.
        const qsizetype at = wholeTurn();
        // Copied, because further events may be appended to seen during the waits below.
        const RealtimeEvent message = seen.at(at);
        const QString id = message.conversationId().value_or(QString());
        QVERIFY(!id.isEmpty());
        QVERIFY(inbound(message));
        // Every typing event of the turn is that customer's (a ringing call may fall in between).
        for (qsizetype j = turnStart; j < at; ++j) {
            if (seen.at(j).type == QLatin1String("typing"))
                QCOMPARE(seen.at(j).conversationId(), std::optional<QString>(id));
        }
        const QString text = message.data.value("text").toString();
        QVERIFY(!text.isEmpty());
        const QString messageId = message.data.value("messageId").toString();
        // Looks the message up through the API by the id from the stream, which ties the announced
        // text to what the service stored.
        const ConversationDetail detail = ServiceFixture::wait(s->api->conversationDetail(id));
        const auto stored = std::find_if(detail.messages.cbegin(), detail.messages.cend(),
                                         [&](const Message &m) { return m.id == messageId; });
        QVERIFY2(stored != detail.messages.cend(), qPrintable(messageId));
        QCOMPARE(stored->content, text);
        QCOMPARE(stored->direction, MessageDirection::inbound);
        // The stream carries only the agent's workspace, so the row rose to the top of the agent's inbox.
        QTRY_VERIFY(tops.contains(QStringList{id, text}));
    }

    void disposeClosesTheStreamAndGoesQuiet()
    {
        // Attached before dispose(), so a change signalled by dispose() itself would count as
        // well.
        QSignalSpy changed(s->chat.get(), &ChatStore::changed);
        s->chat->dispose();
        QTRY_COMPARE(f->service->openStreams(), 0);
        // Loading after dispose() must still finish, or this wait would not end well, but it may
        // not signal a change.
        ServiceFixture::wait(s->chat->loadConversations());
        QCOMPARE(changed.size(), 0);
    }
};

// Runs the tests under a QCoreApplication without a GUI; the streams and the QTRY_ waits need its
// event loop.
QTEST_GUILESS_MAIN(TestChatRealtime)
#include "tst_chat_realtime.moc"
