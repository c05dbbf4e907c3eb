/*
 * Feeds message events straight into ChatStore and checks where the touched row ends up, which
 * signals report it and what the badge shows. Nothing here waits: _onEvent does this work before
 * it returns, so lists and spies are read right after it. One test writes a list directly into the
 * state and sends a single event per table row; the other sends 300 events in a row and compares
 * each result with a stable sort done by the test. Both rely on the store giving the row a fresh
 * time, as the events carry none.
 */
#include "api_client.h"
#include "chat_store.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {
// A store whose client points at a closed port: events are applied without any service.
struct Offline
{
    // Members are initialised in declaration order, so the preferences and secrets exist before
    // the client takes their addresses, and the client before the store does.
    MemoryPreferences preferences;
    MemorySecretStore secrets;
    ApiClient api{closedPort(), &preferences, &secrets};
    ChatStore store{&api};

    static ServiceConfig closedPort()
    {
        ServiceConfig config;
        config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        return config;
    }
};
} // namespace

// The in-place update of the inbox by a message event, on a list made by hand.
class TestChatDispatch : public QObject
{
    Q_OBJECT
private slots:
    void rowMovesWhereASortPutsIt_data()
    {
        QTest::addColumn<QList<int>>("minutesAgo"); // -1: no time; negative others: in the future
        QTest::addColumn<int>("updated");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("signal"); // "move from to", "none", "reset"
        QTest::newRow("middle row to the top") << QList<int>{1, 5, 9, 20} << 2 << QStringList{"c2", "c0", "c1", "c3"} << "move 2 0";
        QTest::newRow("top row stays") << QList<int>{1, 5, 9} << 0 << QStringList{"c0", "c1", "c2"} << "none";
        // c3 gets its first time from the event and goes to the top, while c2 still has none and
        // stays last.
        QTest::newRow("row without a time to the top") << QList<int>{1, 5, -1, -1} << 3 << QStringList{"c3", "c0", "c1", "c2"}
                                                        << "move 3 0";
        // -30 puts c0 half an hour ahead of now, so the updated c2 is older than c0 and moves only
        // up to row 1.
        QTest::newRow("behind a row from the future") << QList<int>{-30, 5, 9} << 2 << QStringList{"c0", "c2", "c1"} << "move 2 1";
        // Moving c3 alone would give c3, c0, c1, c2, with the 9 minute row still before the 1
        // minute row. No single move repairs that, so a reset is expected.
        QTest::newRow("unsorted list is sorted whole") << QList<int>{9, 1, 5, 20} << 3 << QStringList{"c3", "c1", "c2", "c0"}
                                                       << "reset";
    }
    void rowMovesWhereASortPutsIt()
    {
        QFETCH(QList<int>, minutesAgo);
        QFETCH(int, updated);
        QFETCH(QStringList, order);
        QFETCH(QString, signal);
        Offline offline;
        ChatStore &store = offline.store;
        QList<int> badges;
        ChatStore::Listeners listeners;
        listeners.setBadge = [&badges](int n) { badges << n; };
        store.setListeners(listeners);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < minutesAgo.size(); ++i) {
            Conversation c;
            c.id = QStringLiteral("c%1").arg(i);
            c.name = c.id;
            c.unreadCount = 1;
            // Because -1 marks a missing time, this table cannot express a row exactly one minute
            // in the future.
            if (minutesAgo[i] != -1)
                c.lastMessageAt = now.addSecs(-60LL * minutesAgo[i]);
            // Writing to the state directly keeps the rows in table order, even the unsorted ones.
            // The spies are created afterwards and so see only what the event causes.
            store.state.conversations << c;
        }
        QSignalSpy moved(&store, &ChatStore::conversationMoved);
        QSignalSpy changedRow(&store, &ChatStore::conversationChanged);
        QSignalSpy reset(&store, &ChatStore::conversationsReset);
        store._onEvent({QStringLiteral("message"), {{"conversationId", QStringLiteral("c%1").arg(updated)}, {"text", "new"}}});
        QStringList ids;
        for (const Conversation &c : std::as_const(store.conversations()))
            ids << c.id;
        QCOMPARE(ids, order);
        // The order has just been compared, so this index is valid in both lists and is the row's
        // place after the move.
        const int at = int(order.indexOf(QStringLiteral("c%1").arg(updated)));
        QCOMPARE(store.conversations().at(at).unreadCount, 2);
        QCOMPARE(store.conversations().at(at).lastMessageText, std::optional<QString>(QStringLiteral("new")));
        if (signal == QLatin1String("reset")) {
            QCOMPARE(reset.size(), 1);
            QCOMPARE(moved.size(), 0);
        } else {
            QCOMPARE(reset.size(), 0);
            QCOMPARE(changedRow.size(), 1);
            // The changed signal must carry the new index: for "move 2 0" it is 0, not 2.
            QCOMPARE(changedRow.first().first().toInt(), at);
            if (signal == QLatin1String("none")) {
                QCOMPARE(moved.size(), 0);
            } else {
                const QStringList parts = signal.split(' ');
                QCOMPARE(moved.size(), 1);
                QCOMPARE(moved.first(), (QList<QVariant>{parts[1].toInt(), parts[2].toInt()}));
            }
        }
        // Every row starts with one unread message and the event adds one, so four rows give 5.
        // Comparing the whole list also proves that the badge was set exactly once.
        QCOMPARE(badges, QList<int>{int(minutesAgo.size()) + 1});
    }

    // Events one after another, with a list set whole in between, leave the rows where a stable
    // sort of the list before each event (with its change) puts them: future times, ties and rows
    // without a time included.
    void eventsInARowKeepTheOrderOfASort()
    {
        Offline offline;
        ChatStore &store = offline.store;
        const QDateTime now = QDateTime::currentDateTime();
        const auto listOf = [&](int offset) {
            QList<Conversation> list;
            for (int i = 0; i < 40; ++i) {
                // The minutes run from -2 to 10 and repeat every 13 rows: with offset 0, c1 and
                // c14 both get 5. Here -1 is an ordinary future time; the rows without a time are
                // 4, 13, 22 and 31.
                Conversation c;
                c.id = QStringLiteral("c%1").arg(i);
                c.name = c.id;
                // Shuffled times, some equal, a few in the future, some missing.
                const int minutes = (i * 7 + offset) % 13 - 2;
                if (i % 9 != 4)
                    c.lastMessageAt = now.addSecs(-60LL * minutes);
                list << c;
            }
            return list;
        };
        // Rows without a valid time go last. Testing a first makes two such rows compare as equal,
        // which the sort needs for a consistent order and which keeps them in their earlier
        // sequence.
        const auto newest = [](const Conversation &a, const Conversation &b) {
            if (!a.lastMessageAt || !a.lastMessageAt->isValid())
                return false;
            if (!b.lastMessageAt || !b.lastMessageAt->isValid())
                return true;
            return *a.lastMessageAt > *b.lastMessageAt;
        };
        const auto ids = [](const QList<Conversation> &list) {
            QStringList out;
            for (const Conversation &c : list)
                out << c.id;
            return out;
        };
        store._setConversations(listOf(0));
        // The fixed seed picks the same rows in each run, so a failing step can be repeated.
        QRandomGenerator random(7);
        for (int step = 0; step < 300; ++step) {
            if (step == 150)
                store._setConversations(listOf(5));
            // This copy must be taken before the event, since its order decides how ties fall.
            QList<Conversation> expected = store.conversations();
            const QString id = QStringLiteral("c%1").arg(random.bounded(40));
            store._onEvent({QStringLiteral("message"), {{"conversationId", id}, {"text", "new"}}});
            const auto changed = std::find_if(store.conversations().begin(), store.conversations().end(),
                                              [&](const Conversation &c) { return c.id == id; });
            QVERIFY(changed != store.conversations().end());
            for (Conversation &c : expected) {
                // The test cannot know which time the store gave the row, so it copies that one
                // field from the store and works out only the position itself.
                if (c.id == id)
                    c.lastMessageAt = changed->lastMessageAt;
            }
            // Events in quick succession may get equal times. The stable sort then keeps a row
            // that stood in front ahead of the one just changed, and the store has to do the same.
            std::stable_sort(expected.begin(), expected.end(), newest);
            QCOMPARE(ids(store.conversations()), ids(expected));
        }
    }
};

QTEST_GUILESS_MAIN(TestChatDispatch)
#include "tst_chat_dispatch.moc"
