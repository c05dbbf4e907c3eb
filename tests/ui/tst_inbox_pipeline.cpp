// The inbox rows follow the chat store change by change: after every realtime message, read
// and search-text change, the shown rows equal a list worked out from scratch, and the signals
// the rows gave, replayed on a copy, lead to the same list.
#include "../../bench/chat_store_access.h"
#include "chat_session.h"
#include "inbox/conversation_list_model.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList shownIds(ConversationListModel &m)
{
    QStringList ids;
    for (int row = 0; row < m.getRows()->rowCount(); ++row)
        ids << m.rowId(row);
    return ids;
}

// Keeps a list of ids up to date from the rows' signals alone, as a view does.
struct Replay
{
    explicit Replay(InboxProxy *rows) : rows(rows)
    {
        ids = current();
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, rows, [this](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                ids.insert(row, this->rows->idAt(row));
            ++structural;
        });
        QObject::connect(rows, &QAbstractItemModel::rowsRemoved, rows, [this](const QModelIndex &, int first, int last) {
            ids.remove(first, last - first + 1);
            ++structural;
        });
        QObject::connect(rows, &QAbstractItemModel::rowsMoved, rows,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             const QStringList moved = ids.mid(first, last - first + 1);
                             ids.remove(first, moved.size());
                             const int at = destination > last ? destination - int(moved.size()) : destination;
                             for (int i = 0; i < moved.size(); ++i)
                                 ids.insert(at + i, moved.at(i));
                             ++structural;
                         });
        QObject::connect(rows, &QAbstractItemModel::modelReset, rows, [this] {
            ids = current();
            ++resets;
        });
    }
    QStringList current() const
    {
        QStringList out;
        for (int row = 0; row < rows->rowCount(); ++row)
            out << rows->idAt(row);
        return out;
    }

    InboxProxy *rows;
    QStringList ids;
    int structural = 0;
    int resets = 0;
};

// One conversation as the service lists it.
QJsonObject conversation(const QString &id, const QString &name, int unread, bool bot, const QString &preview, qint64 at)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs);
    return QJsonObject{{"id", id},
                       {"customerId", "cus_" + id},
                       {"customer", QJsonObject{{"id", "cus_" + id}, {"name", name}, {"phone", "9689000" + id.right(4)}}},
                       {"status", "OPEN"},
                       {"botActive", bot},
                       {"unreadCount", unread},
                       {"lastMessageText", preview},
                       {"lastMessageAt", time},
                       {"updatedAt", time}};
}

const QString listPath = QStringLiteral("/api/conversations");

// A "message" event as the stream hands it to the store.
void deliver(ChatStore &store, const QString &conversationId, const QString &text, bool fromCustomer = true)
{
    BenchAccess::deliver(store, RealtimeEvent{QStringLiteral("message"),
                                              QJsonObject{{"conversationId", conversationId},
                                                          {"direction", fromCustomer ? "inbound" : "outbound"},
                                                          {"from_me", !fromCustomer},
                                                          {"text", text}}});
}

} // namespace

class TestInboxPipeline : public QObject
{
    Q_OBJECT
private slots:
    // A script of messages, reads and typed search text over eight conversations, under each
    // filter and order. Conversations are the service's own, so that opening one reads it.
    void rowsFollowEveryChange_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("sort");
        QTest::newRow("all, recent") << "all" << int(ConversationListModel::Recent);
        QTest::newRow("unread, recent") << "unread" << int(ConversationListModel::Recent);
        QTest::newRow("mine, recent") << "mine" << int(ConversationListModel::Recent);
        QTest::newRow("all, waiting") << "all" << int(ConversationListModel::Waiting);
        QTest::newRow("unread, waiting") << "unread" << int(ConversationListModel::Waiting);
    }
    void rowsFollowEveryChange()
    {
        QFETCH(QString, filter);
        QFETCH(int, sort);
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        // Ids the service knows, with the unread counts, handlers and previews chosen here:
        // newest first, two of them at the same minute. The first three are dated ahead of the
        // machine's clock (a skewed sender), so a message moves the top one down below them.
        const QStringList ids{"cnv_001", "cnv_002", "cnv_003", "cnv_004", "cnv_005", "cnv_006", "cnv_007", "cnv_008"};
        const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + qint64(400) * 24 * 3600 * 1000;
        const qint64 base = QDateTime(QDate(2026, 2, 28), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        const QJsonArray list{conversation(ids[0], "Salim", 2, true, "Pick-up at 5", ahead),
                              conversation(ids[1], "Mona", 0, false, "Thanks", ahead - 60000),
                              conversation(ids[2], "Hamed", 1, true, "Is it on?", ahead - 120000),
                              conversation(ids[3], "Aisha", 0, true, "See you", base - 120000),
                              conversation(ids[4], "Sara", 0, false, "Camel ride", base - 120000),
                              conversation(ids[5], "Yusuf", 3, false, "Where now?", base - 240000),
                              conversation(ids[6], "Layla", 0, true, "OK", base - 300000),
                              conversation(ids[7], "Omar", 1, true, "Tickets", base - 360000)};
        f.service->injectFault({ServiceFault::Respond, QStringLiteral("/api/conversations"), "GET", 200, 0, 1000,
                                QJsonDocument(QJsonObject{{"conversations", list}, {"incremental", false}})
                                    .toJson(QJsonDocument::Compact)});
        // The list as the service answers it; events are handed to the store as the stream would.
        ServiceFixture::wait(s.chat->loadConversations());
        QCOMPARE(s.chat->conversations().size(), ids.size());
        const int lists = f.service->count("GET", listPath);

        ConversationListModel m;
        QAbstractItemModelTester sourceTester(&m.source, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester rowsTester(m.getRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setFilter(filter);
        m.setSort(sort);
        m.setStore(s.chat.get());
        Replay replay(m.getRows());

        // The rows a fresh model on the same store and rules shows.
        const auto fromScratch = [&] {
            ConversationListModel fresh;
            fresh.setFilter(m.getFilter());
            fresh.setSort(m.getSort());
            fresh.onQueryChanged(m.getQuery());
            fresh.setStore(s.chat.get());
            return shownIds(fresh);
        };
        // The shown rows equal both the fresh list and the replayed signals.
        const auto agrees = [&](const QString &step) {
            const QStringList shown = shownIds(m);
            const QStringList fresh = fromScratch();
            const bool same = shown == fresh && replay.ids == shown && m.visibleCount() == shown.size();
            if (!same)
                qWarning() << "after" << step << "shown" << shown << "from scratch" << fresh << "replayed" << replay.ids;
            return same;
        };
        QVERIFY(agrees(QStringLiteral("start")));

        const auto find = [&](const QString &id) {
            for (const Conversation &c : s.chat->conversations()) {
                if (c.id == id)
                    return c;
            }
            return Conversation{};
        };
        const auto unreadOf = [&](const QString &id) { return find(id).unreadCount; };
        // Messages (from the customer or by the staff), typed search text and a read, in the
        // order they come; each is checked before the next.
        struct Step
        {
            enum Kind { Message, Typed, Read } kind;
            QString id;         // the conversation, or the search text typed
            QString text = {};  // the message
            bool fromCustomer = true;
        };
        const QList<Step> script{
            {Step::Message, ids[5], "Still waiting"},         // from the middle to the top
            {Step::Message, ids[5], "Hello?"},                // already on top
            {Step::Message, ids[7], "Paid", false},           // the bottom one, by the staff
            {Step::Message, ids[3], "Can we add one?"},       // had nothing unread
            {Step::Message, ids[1], "Booked", false},         // handled by staff, nothing unread
            {Step::Typed, "camel"},                           // in the middle of the burst
            {Step::Message, ids[6], "Is the camel ride on?"}, // starts matching by its preview
            {Step::Message, ids[4], "See you at 7"},          // stops matching: its preview changed
            {Step::Typed, "ca"},
            {Step::Message, ids[0], "Salim again"},           // moves down, below the rows dated ahead
            {Step::Typed, ""},
            {Step::Read, ids[6]},                             // its unread count drops to nothing
            {Step::Message, ids[2], "One more"},
            {Step::Message, ids[6], "Thanks!"},               // the open one: nothing unread is added
        };
        for (const Step &step : script) {
            const int structuralBefore = replay.structural;
            const int resetsBefore = replay.resets;
            if (step.kind == Step::Typed) {
                m.onQueryChanged(step.id);
                QVERIFY(agrees(QStringLiteral("typing \"%1\"").arg(step.id)));
                continue;
            }
            if (step.kind == Step::Read) {
                QVERIFY(unreadOf(step.id) > 0);
                ServiceFixture::wait(s.chat->open(step.id));
                QCOMPARE(unreadOf(step.id), 0);
            } else {
                const int unread = unreadOf(step.id);
                deliver(*s.chat, step.id, step.text, step.fromCustomer);
                // Events in the same millisecond tie: where the row goes is the fresh list's to say.
                QCOMPARE(find(step.id).lastMessageText.value_or(QString()), step.text);
                const bool raised = step.fromCustomer && s.chat->openId() != step.id;
                QCOMPARE(unreadOf(step.id), unread + (raised ? 1 : 0));
            }
            QVERIFY(agrees(step.id + QStringLiteral(": ") + step.text));
            // One change is at most one move, insertion or removal on the rows, never a rebuild.
            QCOMPARE(replay.resets, resetsBefore);
            QVERIFY(replay.structural - structuralBefore <= 1);
        }
        QCOMPARE(m.unreadTotal(), s.chat->totalUnread());
        QCOMPARE(m.mineCount(), 3);
        QCOMPARE(f.service->count("GET", listPath), lists);
    }

    // In the default view a message to a lower row is one move and one change of the roles it
    // touched; a message to the top row is one change only.
    void messageIsOneMoveAndOneChange()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        ChatSession s(f, dir.path());
        ServiceFixture::wait(s.chat->loadConversations());
        QVERIFY(s.chat->conversations().size() > 6);
        ConversationListModel m;
        QAbstractItemModelTester sourceTester(&m.source, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester rowsTester(m.getRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setStore(s.chat.get());

        const QString id = m.rowId(5);
        QSignalSpy moves(m.getRows(), &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(m.getRows(), &QAbstractItemModel::dataChanged);
        QSignalSpy resets(m.getRows(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(m.getRows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(m.getRows(), &QAbstractItemModel::rowsRemoved);
        deliver(*s.chat, id, QStringLiteral("Hi"));
        QCOMPARE(m.rowId(0), id);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first().at(1).toInt(), 5);
        QCOMPARE(moves.first().at(4).toInt(), 0);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).value<QModelIndex>().row(), 0);
        QList<int> roles = changes.first().at(2).value<QList<int>>();
        std::sort(roles.begin(), roles.end());
        QCOMPARE(roles, (QList<int>{InboxModel::UnreadRole, InboxModel::UnreadTextRole, InboxModel::PreviewRole,
                                    InboxModel::StampRole}));
        QCOMPARE(resets.size() + inserts.size() + removals.size(), 0);

        moves.clear();
        changes.clear();
        deliver(*s.chat, id, QStringLiteral("There?"));
        QCOMPARE(m.getRows()->index(0, 0).data(InboxModel::PreviewRole).toString(), QStringLiteral("There?"));
        QCOMPARE(moves.size(), 0);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(resets.size() + inserts.size() + removals.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestInboxPipeline)
#include "tst_inbox_pipeline.moc"
