#include "api_client.h"
#include "app_bridge.h"
#include "chat_store.h"
#include "fake_clock.h"
#include "inbox/compose_sheet_model.h"
#include "inbox/conversation_list_model.h"
#include "kit/toaster.h"
#include "ui_find.h"
#include "ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

QString iso(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// One conversation as the service writes it.
QJsonObject conversation(const QString &id, const QString &name, const QString &phone, int unread,
                         const QDateTime &at, bool botActive = true, const QString &preview = QStringLiteral("Hello"))
{
    return QJsonObject{{"id", id},
                       {"customerId", "cus_" + id},
                       {"customer", QJsonObject{{"id", "cus_" + id}, {"name", name}, {"phone", phone}}},
                       {"customerPhone", phone},
                       {"status", "OPEN"},
                       {"botActive", botActive},
                       {"unreadCount", unread},
                       {"lastMessageText", preview},
                       {"lastMessageAt", iso(at)},
                       {"updatedAt", iso(at)}};
}

QByteArray listBody(const QJsonArray &conversations)
{
    return QJsonDocument(QJsonObject{{"conversations", conversations}, {"incremental", false},
                                     {"syncedAt", iso(QDateTime::currentDateTimeUtc())}})
        .toJson(QJsonDocument::Compact);
}

// The signed-in frame on the stand-in service, with its local store in a directory of its own.
struct Inbox
{
    UiFixture ui;
    QTemporaryDir data;

    Inbox() { ui.env.databaseDirectory = data.path(); }

    // Every list request answers `conversations` instead of the seed.
    void serveList(const QJsonArray &conversations)
    {
        ui.f.service->injectFault({ServiceFault::Respond, QStringLiteral("/api/conversations"), "GET", 200, 0, 1000,
                                   listBody(conversations)});
    }

    bool signIn(QSize size = {1280, 800})
    {
        if (!ui.signIn(size))
            return false;
        watchModels();
        const bool ok = QTest::qWaitFor([&] { return list() && chat() && !chat()->conversations().isEmpty(); }, 8000);
        if (!ok)
            qWarning() << "not signed in: screen" << ui.screenName() << "list" << bool(list()) << "chat" << bool(chat())
                       << "rows" << (chat() ? chat()->conversations().size() : -1);
        return ok;
    }

    // The inbox's models under testers from the moment the screen makes them (the screen may
    // have filled them from the cache by then); each tester goes with its model.
    void watchModels()
    {
        if (!QTest::qWaitFor([&] { return list() != nullptr; }, 8000))
            return;
        ConversationListModel *m = list();
        if (watched == m)
            return;
        watched = m;
        new QAbstractItemModelTester(&m->source, QAbstractItemModelTester::FailureReportingMode::QtTest, &m->source);
        new QAbstractItemModelTester(m->getRows(), QAbstractItemModelTester::FailureReportingMode::QtTest, m->getRows());
    }
    QPointer<ConversationListModel> watched;

    ChatStore *chat() const { return ui.root ? ui.root->chat() : nullptr; }
    ConversationListModel *list() const
    {
        QQuickItem *item = ui.find(QStringLiteral("inboxColumn"));
        return item ? qobject_cast<ConversationListModel *>(item->property("model").value<QObject *>()) : nullptr;
    }
    // The ids of the rows now shown, top first.
    QStringList rows() const
    {
        QStringList ids;
        if (ConversationListModel *m = list()) {
            for (int row = 0; row < m->getRows()->rowCount(); ++row)
                ids << m->rowId(row);
        }
        return ids;
    }
    QStringList hitIds() const
    {
        QStringList ids;
        for (const QVariant &h : list()->shownHits())
            ids << h.toMap().value("id").toString();
        return ids;
    }
    int searches() const { return ui.f.service->count("GET", QStringLiteral("/api/search")); }
    // Counts the answers the session's network client has taken in for `path`, from now on; a
    // held-back answer has been handled once it is counted.
    std::function<int()> countAnswers(const QString &path)
    {
        auto seen = std::make_shared<int>(0);
        QNetworkAccessManager *client = &chat()->api()->client;
        QObject::connect(client, &QNetworkAccessManager::finished, client, [seen, path](QNetworkReply *reply) {
            if (reply->url().path() == path)
                ++*seen;
        });
        return [seen] { return *seen; };
    }
    QString lastSearch() const
    {
        for (auto it = ui.f.service->received.crbegin(); it != ui.f.service->received.crend(); ++it) {
            if (it->path == QLatin1String("/api/search"))
                return QUrlQuery(it->rawQuery).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        }
        return {};
    }
};

} // namespace

class TestInbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("TZ", "Asia/Muscat");
        tzset();
    }

    // The list shows the cache at once and the service's answer when it comes.
    void cacheFirstThenService()
    {
        Inbox in;
        QVERIFY(in.signIn());
        const QString moved = in.chat()->conversations().at(5).id;
        QTRY_VERIFY(in.rows().contains(moved));
        // Close the app, let a customer write while it is closed, and start it again with a slow list.
        in.ui.engine.reset();
        AppBridge::setRoot(nullptr);
        in.ui.root.reset();
        in.ui.f.service->customerWrites(moved, QStringLiteral("Written while the app was closed"));
        // The first list request is the session probe; the inbox's own one is held back.
        in.ui.f.service->injectFault({ServiceFault::Delay, QStringLiteral("/api/conversations"), "GET", 0, ServiceFault::untilReleased, 1, {}, 1});
        QVERIFY(in.ui.open());
        QTRY_VERIFY_WITH_TIMEOUT(in.list() && in.rows().size() > 5, 8000);
        // From the cache: the old order, no skeletons.
        QVERIFY(in.rows().first() != moved);
        QVERIFY(!in.chat()->loadingConversations());
        QVERIFY(!in.ui.find(QStringLiteral("skeletons"))->isVisible());
        // Then the service: the conversation that got the message is on top.
        QVERIFY(in.ui.f.release());
        QTRY_COMPARE_WITH_TIMEOUT(in.rows().first(), moved, 5000);
    }

    void filtersAndCounts()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Inbox in;
        in.serveList({conversation("c1", "Amal", "96890000001", 3, now.addSecs(-60), false),
                      conversation("c2", "Badr", "96890000002", 0, now.addSecs(-120), false),
                      conversation("c3", "Chen", "96890000003", 120, now.addSecs(-180), true),
                      conversation("c4", "Dana", "96890000004", 0, now.addSecs(-240), true)});
        QVERIFY(in.signIn());
        ConversationListModel *m = in.list();
        QTRY_COMPARE(in.rows(), (QStringList{"c1", "c2", "c3", "c4"}));
        QCOMPARE(m->allCount(), 4);
        QCOMPARE(m->unreadTotal(), 123); // the sum of the counts, not the number of rows
        QCOMPARE(m->mineCount(), 2);
        QCOMPARE(in.ui.find("pill-unread")->property("count").toInt(), 123);
        in.ui.click(in.ui.find("pill-unread"));
        QTRY_COMPARE(in.rows(), (QStringList{"c1", "c3"}));
        in.ui.click(in.ui.find("pill-mine"));
        QTRY_COMPARE(in.rows(), (QStringList{"c1", "c2"}));
        // A search inside the filter that finds nobody: the search's empty state.
        m->onQueryChanged(QStringLiteral("zz"));
        QCOMPARE(in.rows(), QStringList{});
        QCOMPARE(m->emptyTitle(), QStringLiteral("Nobody matches that"));
        QCOMPARE(m->emptyMessage(), QStringLiteral("Try a number, or part of a message."));
        QTRY_VERIFY(in.ui.find("inboxEmpty")->isVisible());
        m->onQueryChanged(QString());
        in.ui.click(in.ui.find("pill-all"));
        QTRY_COMPARE(in.rows().size(), 4);
    }

    void emptyStates_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("all") << "all" << "No conversations yet"
                             << "When a customer messages the WhatsApp number, they appear here.";
        QTest::newRow("unread") << "unread" << "Nothing unread" << "";
        QTest::newRow("mine, every conversation with the assistant") << "mine" << "Nothing waiting on you" << "";
    }
    void emptyStates()
    {
        QFETCH(QString, filter);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Inbox in;
        // Read and handled by the assistant: nothing for the unread and mine filters.
        in.serveList(filter == QLatin1String("all") ? QJsonArray{}
                                                    : QJsonArray{conversation("c1", "Amal", "1", 0, now, true)});
        if (filter == QLatin1String("all")) {
            // An empty list leaves the store empty, so wait for the list request instead of rows.
            QVERIFY(in.ui.signIn({1280, 800}));
            QTRY_VERIFY(in.list() && in.chat() && in.ui.f.service->count("GET", "/api/conversations") >= 2);
            QTRY_VERIFY(!in.chat()->loadingConversations());
        } else {
            QVERIFY(in.signIn());
        }
        in.list()->setFilter(filter);
        QTRY_VERIFY(in.ui.find("inboxEmpty")->isVisible());
        QQuickItem *empty = in.ui.find("inboxEmpty");
        QTEST(empty->property("title").toString(), "title");
        QTEST(empty->property("message").toString(), "message");
        QCOMPARE(empty->property("icon").toString(), QStringLiteral("chat_bubble_outline"));
    }

    // One unread from last week waits longer than five unread from today; read ones follow, newest first.
    void waitingLongestFirst()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Inbox in;
        in.serveList({conversation("read-new", "Read new", "1", 0, now.addSecs(-60)),
                      conversation("five-today", "Five today", "2", 5, now.addSecs(-3600)),
                      conversation("read-old", "Read old", "3", 0, now.addDays(-2)),
                      conversation("one-last-week", "One last week", "4", 1, now.addDays(-7))});
        QVERIFY(in.signIn());
        QTRY_COMPARE(in.rows(), (QStringList{"read-new", "five-today", "read-old", "one-last-week"}));
        in.list()->setSort(ConversationListModel::Waiting);
        QCOMPARE(in.rows(), (QStringList{"one-last-week", "five-today", "read-new", "read-old"}));
        in.list()->setSort(ConversationListModel::Recent);
        QCOMPARE(in.rows(), (QStringList{"read-new", "five-today", "read-old", "one-last-week"}));
    }

    // One character filters here and asks nobody; two start a search 350 ms after the last key,
    // and only the last query is sent.
    void searchIsLocalThenDebounced()
    {
        FakeClock clock;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        clock.setNow(now);
        Inbox in;
        in.ui.env.clock = &clock;
        in.serveList({conversation("c1", "Salim", "96890000001", 0, now, true, "Pick-up at 5"),
                      conversation("c2", "Mona", "96890000002", 0, now.addSecs(-60), true, "Is it still on?"),
                      conversation("c3", "Omar", "96870000003", 0, now.addSecs(-120), true, "Thanks")});
        // The service finds two conversations by their messages; one of them is listed already.
        in.ui.f.service->injectFault({ServiceFault::Respond, QStringLiteral("/api/search"), "GET", 200, 0, 1000,
                                      QJsonDocument(QJsonObject{{"results", QJsonArray{
                                          QJsonObject{{"id", "c1"}, {"title", "Salim"}, {"subtitle", "sunset tour"}, {"matchedIn", "message"}},
                                          QJsonObject{{"id", "c9"}, {"title", "Nasser"}, {"subtitle", "sunset tour"}, {"matchedIn", "message"}},
                                          QJsonObject{{"id", "c8"}, {"title", "Name only"}, {"subtitle", ""}, {"matchedIn", "name"}}}}})
                                          .toJson(QJsonDocument::Compact)});
        QVERIFY(in.signIn());
        QTRY_COMPARE(in.rows().size(), 3);
        QQuickItem *field = in.ui.find("inboxSearch");
        QVERIFY(field);
        in.ui.typeInto(field, QStringLiteral("m"));
        // "m": Salim, Mona and Omar by name; no request, not even later.
        QTRY_COMPARE(in.list()->getQuery(), QStringLiteral("m"));
        QCOMPARE(in.rows(), (QStringList{"c1", "c2", "c3"}));
        ConversationListModel *m = in.list();
        // A search starts in the timer's callback, so a started one shows at once in the counter.
        clock.advance(std::chrono::seconds(5));
        QCOMPARE(m->searchGeneration, 0);
        // Typed quickly: one search, for the last text, after the pause.
        in.ui.typeText(QStringLiteral("on"));
        QCOMPARE(in.rows(), (QStringList{"c2"}));
        clock.advance(ConversationListModel::searchPause - std::chrono::milliseconds(1));
        QCOMPARE(m->searchGeneration, 0);
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(m->searchGeneration, 1);
        QTRY_COMPARE(in.searches(), 1);
        QCOMPARE(in.lastSearch(), QStringLiteral("mon"));
        // c1 was found in its messages but is not listed for "mon": shown as a hit. c9 too.
        QTRY_COMPARE(in.hitIds(), (QStringList{"c1", "c9"}));
        // Digits match the number: "9687" lists Omar, so the hit for c1 stays and c9 too; a hit listed
        // as a tile is never repeated.
        m->onQueryChanged(QStringLiteral("9689"));
        QCOMPARE(in.rows(), (QStringList{"c1", "c2"}));
        clock.advance(ConversationListModel::searchPause);
        QTRY_COMPARE(in.searches(), 2);
        QTRY_COMPARE(in.hitIds(), QStringList{"c9"});
        // Back to one character: the hits go and nothing is asked.
        m->onQueryChanged(QStringLiteral("9"));
        QCOMPARE(in.hitIds(), QStringList{});
        clock.advance(std::chrono::seconds(5));
        QCOMPARE(m->searchGeneration, 2);
        // Only blanks: matched as typed, never searched.
        m->onQueryChanged(QStringLiteral("  "));
        QCOMPARE(in.rows(), QStringList{});
        clock.advance(std::chrono::seconds(5));
        QCOMPARE(m->searchGeneration, 2);
        QCOMPARE(in.searches(), 2);
    }

    // An answer that arrives after a newer search started is dropped.
    void lateSearchAnswerIsDropped()
    {
        Inbox in;
        QVERIFY(in.signIn());
        ConversationListModel *m = in.list();
        const auto answers = in.countAnswers(QStringLiteral("/api/search"));
        // The first search is held back and then answered by the service itself (no hits for it).
        in.ui.f.service->injectFault({ServiceFault::Delay, QStringLiteral("/api/search"), "GET", 0, ServiceFault::untilReleased, 1});
        in.ui.f.service->injectFault({ServiceFault::Respond, QStringLiteral("/api/search"), "GET", 200, 0, 1,
                                      R"({"results":[{"id":"new","title":"New","subtitle":"","matchedIn":"message"}]})"});
        m->onQueryChanged(QStringLiteral("zzfirst"));
        QTRY_COMPARE(in.searches(), 1);
        m->onQueryChanged(QStringLiteral("zzsecond"));
        QTRY_COMPARE(in.hitIds(), QStringList{"new"});
        QVERIFY(in.ui.f.release());
        QTRY_COMPARE(in.ui.f.service->count("GET", QStringLiteral("/api/search")), 2);
        QTRY_COMPARE(answers(), 2);
        QCOMPARE(in.hitIds(), QStringList{"new"});
        QCOMPARE(m->searchGeneration, 2);
    }

    // A customer's message moves its row to the top as a move, not a rebuild, and raises the counters.
    void realtimeMessageMovesTheRow()
    {
        Inbox in;
        QVERIFY(in.signIn());
        QTRY_VERIFY(in.chat()->connected());
        QTRY_COMPARE(in.ui.f.service->openStreams(), 1);
        // The reload that follows the connection is in as well.
        QTRY_VERIFY(in.ui.f.service->count("GET", QStringLiteral("/api/conversations")) >= 2);
        // A load of our own is answered after that reload, so when it ends the reload has landed.
        ServiceFixture::wait(in.chat()->loadConversations());
        ConversationListModel *m = in.list();
        const QString id = in.rows().at(6);
        const int unreadBefore = m->unreadTotal();
        const int rowUnread = in.chat()->conversations().at(6).unreadCount;
        QSignalSpy resets(&m->source, &QAbstractItemModel::modelReset);
        QSignalSpy moves(&m->source, &QAbstractItemModel::rowsMoved);
        QSignalSpy counts(m, &ConversationListModel::countsChanged);
        // Written on the service and sent down the stream, so a reload of the list agrees with the event.
        in.ui.f.service->customerWrites(id, QStringLiteral("Are we still on?"));
        QTRY_COMPARE(in.rows().first(), id);
        QCOMPARE(m->unreadTotal(), unreadBefore + 1);
        QCOMPARE(in.chat()->conversations().first().unreadCount, rowUnread + 1);
        QVERIFY(counts.size() >= 1);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(resets.size(), 0);
        const QModelIndex top = m->getRows()->index(0, 0);
        QCOMPARE(top.data(InboxModel::PreviewRole).toString(), QStringLiteral("Are we still on?"));
        QCOMPARE(in.ui.find("pill-unread")->property("count").toInt(), unreadBefore + 1);
    }

    // Nothing cached and the service slow: eight placeholders until the list arrives.
    void skeletonsWhileLoading()
    {
        Inbox in;
        // The probe passes; the inbox's own request waits.
        in.ui.f.service->injectFault({ServiceFault::Delay, QStringLiteral("/api/conversations"), "GET", 0, ServiceFault::untilReleased, 1, {}, 0});
        QVERIFY(in.ui.signIn({1280, 800}));
        QTRY_VERIFY(in.chat() && in.chat()->loadingConversations());
        QQuickItem *skeletons = in.ui.find("skeletons");
        QTRY_VERIFY(skeletons && skeletons->isVisible());
        int rows = 0;
        for (QQuickItem *child : skeletons->childItems())
            rows += child->inherits("QQuickRepeater") ? 0 : 1;
        QCOMPARE(rows, 8);
        QVERIFY(!in.ui.find("inboxView")->isVisible());
        QVERIFY(in.ui.f.release());
        QTRY_VERIFY_WITH_TIMEOUT(!skeletons->isVisible() && in.ui.find("inboxView")->isVisible(), 5000);
    }

    // Scrolled past 24 the greeting row folds to a 12-pixel gap; back at the top it returns.
    void headerCollapsesWhenScrolled()
    {
        Inbox in;
        QVERIFY(in.signIn({1280, 800}));
        QQuickItem *view = in.ui.find("inboxView");
        QQuickItem *row = in.ui.find("greetingRow");
        QTRY_VERIFY(in.chat()->connected() && !in.chat()->loadingConversations());
        QTRY_VERIFY(row->height() > 30);
        in.list()->setScrollPosition(24);
        QVERIFY(!in.list()->isScrolled());
        in.list()->setScrollPosition(24.5);
        QVERIFY(in.list()->isScrolled());
        in.list()->setScrollPosition(0);
        view->setProperty("contentY", view->property("originY").toReal() + 200);
        QVERIFY(in.list()->isScrolled());
        QTRY_VERIFY(in.ui.find("inboxHeader")->property("scrolled").toBool());
        QTRY_COMPARE(row->height(), 12.0);
        // A reload of the same list keeps the place in it.
        ServiceFixture::wait(in.chat()->loadConversations());
        QVERIFY(in.list()->isScrolled());
        QCOMPARE(row->height(), 12.0);
        view->setProperty("contentY", view->property("originY").toReal());
        QVERIFY(!in.list()->isScrolled());
        QTRY_VERIFY(row->height() > 30);
    }

    // Swiping a row either way shows its toast and springs back; the start-edge swipe opens it.
    void swipeActions()
    {
        Inbox in;
        QVERIFY(in.signIn({1280, 800}));
        QQuickItem *view = in.ui.find("inboxView");
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = rowOf(view, 1)));
        const QString id = in.rows().at(1);
        const QString name = in.chat()->conversations().at(1).name;
        auto swipe = [&](int direction) {
            const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
            QPoint p = centre.toPoint();
            QTest::mousePress(in.ui.window, Qt::LeftButton, {}, p);
            for (int i = 0; i < 12; ++i) {
                p.rx() += direction * 20;
                QTest::mouseMove(in.ui.window, p, 10);
            }
            QTest::mouseRelease(in.ui.window, Qt::LeftButton, {}, p, 10);
        };
        swipe(+1);
        QTRY_COMPARE(Toaster::instance()->message(), QStringLiteral("Opened conversation with ") + name);
        QVERIFY(Toaster::instance()->remainingMs() <= 1000);
        QTRY_COMPARE(in.chat()->openId(), std::optional<QString>(id));
        QTRY_COMPARE(row->property("offset").toReal(), 0.0);
        swipe(-1);
        // There is no archive request: the toast says so instead of claiming an archive.
        QTRY_COMPARE(Toaster::instance()->message(), QStringLiteral("Archiving is not available yet; ") + name + QStringLiteral(" stays in the inbox"));
        // Nothing is removed; the row is still listed where it was.
        QCOMPARE(in.rows().at(1), id);
        QTRY_COMPARE(row->property("offset").toReal(), 0.0);
    }

    // Right-to-left text sits at the right of its slot (the alignment the text item really
    // gets), every tile has one height whatever its script, and the open conversation's tile is
    // marked apart from unread ones.
    void tilesFollowEachTextsDirection()
    {
        Inbox in;
        const QDateTime now = QDateTime::currentDateTime();
        const QString lone = QStringLiteral("Guest ") + QChar(0xD83D);
        in.serveList({conversation("c-latin", "James Whitaker", "+447700900101", 2, now.addSecs(-60), true, "See you at the hotel"),
                      conversation("c-arabic", QStringLiteral("سالم الحارثي"), "+96899120002", 2, now.addSecs(-120), true,
                                   QStringLiteral("مرحبا، هل الرحلة متاحة غدا؟")),
                      conversation("c-emoji", QStringLiteral("Chen Wei 🌏"), "+8613800138005", 2, now.addSecs(-180), true,
                                   QStringLiteral("Thanks, see you tomorrow 🌏")),
                      conversation("c-lone", lone, "+96899120006", 2, now.addSecs(-240), true, QStringLiteral("Numbers first 123 then مرحبا"))});
        QVERIFY(in.signIn({1280, 800}));
        QTRY_COMPARE(in.rows(), QStringList({"c-latin", "c-arabic", "c-emoji", "c-lone"}));
        QQuickItem *view = in.ui.find("inboxView");
        QList<QQuickItem *> rows;
        for (int i = 0; i < 4; ++i) {
            QQuickItem *row = nullptr;
            QTRY_VERIFY((row = rowOf(view, i)));
            rows << row;
        }
        struct Expect { bool nameRtl; bool previewRtl; };
        const Expect expected[] = {{false, false}, {true, true}, {false, false}, {false, false}};
        for (int i = 0; i < 4; ++i) {
            QQuickItem *name = itemUnder(rows[i], QStringLiteral("tileName"));
            QQuickItem *preview = itemUnder(rows[i], QStringLiteral("preview"));
            QVERIFY(name && preview);
            const int right = int(Qt::AlignRight), left = int(Qt::AlignLeft);
            QCOMPARE(preview->property("effectiveHorizontalAlignment").toInt(), expected[i].previewRtl ? right : left);
            QCOMPARE(name->property("effectiveHorizontalAlignment").toInt(), expected[i].nameRtl ? right : left);
            // A right-to-left name ends at the end of its slot.
            if (expected[i].nameRtl)
                QCOMPARE(name->x() + name->width(), name->parentItem()->width());
            else
                QCOMPARE(name->x(), 0.0);
            QCOMPARE(rows[i]->height(), rows[0]->height());
        }
        // The lone surrogate reaches the tile as a replacement character, never half a character.
        QVERIFY(itemUnder(rows[3], QStringLiteral("tileName"))->property("text").toString().endsWith(QChar(QChar::ReplacementCharacter)));

        // Every tile here is unread, so highlighted; only the open one carries the mark.
        for (QQuickItem *row : rows)
            QVERIFY(!itemUnder(row, QStringLiteral("selectionMark"))->isVisible());
        in.ui.click(rows[1]);
        QTRY_COMPARE(in.chat()->openId(), std::optional<QString>(QStringLiteral("c-arabic")));
        QTRY_VERIFY(itemUnder(rows[1], QStringLiteral("selectionMark"))->isVisible());
        QVERIFY(!itemUnder(rows[0], QStringLiteral("selectionMark"))->isVisible());
        QVERIFY(!itemUnder(rows[2], QStringLiteral("selectionMark"))->isVisible());
    }

    // The search hint is shown whole in the 340 column of the wide layout and on a phone.
    void searchHintIsNotCut_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide layout at 900") << QSize(900, 800);
        QTest::newRow("phone") << QSize(390, 844);
    }
    void searchHintIsNotCut()
    {
        QFETCH(QSize, size);
        Inbox in;
        QVERIFY(in.signIn(size));
        QQuickItem *field = in.ui.find("inboxSearch");
        QVERIFY(field);
        QQuickItem *hint = nullptr;
        for (QQuickItem *child : field->childItems()) {
            if (child->property("text").toString() == QLatin1String("Search name, number or message"))
                hint = child;
        }
        QVERIFY(hint);
        QTRY_VERIFY(hint->isVisible() && hint->width() > 0);
        QVERIFY(!hint->property("truncated").toBool());
        QVERIFY2(hint->implicitWidth() <= hint->width() + 0.5, qPrintable(QStringLiteral("%1 > %2").arg(hint->implicitWidth()).arg(hint->width())));
    }

    // Ctrl+F goes to the search field, Down into the list, Enter opens the current row.
    void keyboardWalk()
    {
        Inbox in;
        QVERIFY(in.signIn());
        QTRY_VERIFY(in.rows().size() > 3);
        QQuickItem *field = in.ui.find("inboxSearch");
        QTest::keyClick(in.ui.window, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(in.ui.window->activeFocusItem(), field);
        QQuickItem *view = in.ui.find("inboxView");
        QTest::keyClick(in.ui.window, Qt::Key_Down);
        QTRY_VERIFY(view->hasActiveFocus());
        QCOMPARE(view->property("currentIndex").toInt(), 0);
        QTest::keyClick(in.ui.window, Qt::Key_Down);
        QTest::keyClick(in.ui.window, Qt::Key_Down);
        QCOMPARE(view->property("currentIndex").toInt(), 2);
        QTest::keyClick(in.ui.window, Qt::Key_Up);
        QTest::keyClick(in.ui.window, Qt::Key_Return);
        QTRY_COMPARE(in.chat()->openId(), std::optional<QString>(in.rows().at(1)));
    }

    void composeSheetMatchesByDigits()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Inbox in;
        in.serveList({conversation("c-plain", "Huda", "96891234567", 0, now)});
        in.ui.f.service->injectFault({ServiceFault::Respond, QStringLiteral("/api/subscribers"), "GET", 200, 0, 10,
                                      QJsonDocument(QJsonObject{{"subscribers", QJsonArray{
                                          QJsonObject{{"id", "s1"}, {"name", "Huda Al-Amri"}, {"phone", "+968 9123 4567"}},
                                          QJsonObject{{"id", "s2"}, {"name", "No Number"}, {"phone", "ask at desk"}},
                                          QJsonObject{{"id", "s3"}, {"name", "Karim"}, {"phone", "+968 9999 0000"}}}}})
                                          .toJson(QJsonDocument::Compact)});
        QVERIFY(in.signIn());
        in.ui.click(in.ui.find("composeButton"));
        QQuickItem *contactList = nullptr;
        QTRY_VERIFY((contactList = in.ui.find("contactList")) && contactList->isVisible());
        auto *contacts = qobject_cast<ComposeSheetModel *>(contactList->property("model").value<QObject *>());
        QVERIFY(contacts);
        QTRY_COMPARE(contacts->rowCount(), 3);
        QCOMPARE(contacts->threadIdAt(0), QStringLiteral("c-plain"));
        QVERIFY(!contacts->index(0).data(ComposeSheetModel::TemplateOnlyRole).toBool());
        QVERIFY(contacts->index(1).data(ComposeSheetModel::TemplateOnlyRole).toBool());
        QVERIFY(contacts->index(2).data(ComposeSheetModel::TemplateOnlyRole).toBool());
        // Filtering: trimmed, lower-cased, by name or number.
        contacts->setQuery(QStringLiteral("  KARIM "));
        QCOMPARE(contacts->rowCount(), 1);
        contacts->setQuery(QStringLiteral("9123"));
        QCOMPARE(contacts->rowCount(), 1);
        contacts->setQuery(QString());
        // A contact with a chat opens it; one without explains why.
        in.ui.click(rowOf(contactList, 0));
        QTRY_COMPARE(in.chat()->openId(), std::optional<QString>(QStringLiteral("c-plain")));
        QObject *sheet = in.ui.window->findChild<QObject *>(QStringLiteral("composeSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        // Reopened, it loads again; the number without a chat gives the pending toast.
        in.ui.click(in.ui.find("composeButton"));
        QTRY_VERIFY(contactList->isVisible() && contacts->rowCount() == 3);
        QTRY_VERIFY(rowOf(contactList, 2));
        in.ui.click(rowOf(contactList, 2));
        QTRY_VERIFY(Toaster::instance()->showing());
        QCOMPARE(Toaster::instance()->message(),
                 QStringLiteral("Karim has no open chat. WhatsApp only lets you start one with an approved template."));
        QCOMPARE(Toaster::instance()->tone(), int(Tones::Pending));
        QCOMPARE(in.chat()->openId(), std::optional<QString>(QStringLiteral("c-plain")));
    }

    // The new-chat sheet: top corners of 20 over the theme's scrim; a short pull on its handle
    // springs back, a long one closes it, and so does Escape.
    void composeSheetDragsAndEscapes()
    {
        Inbox in;
        QVERIFY(in.signIn({390, 844}));
        QObject *sheet = in.ui.window->findChild<QObject *>(QStringLiteral("composeSheet"));
        QVERIFY(sheet);
        auto open = [&] {
            in.ui.click(in.ui.find("composeButton"));
            return QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 5000);
        };
        QVERIFY(open());
        auto *background = sheet->property("background").value<QQuickItem *>();
        QVERIFY(background);
        QCOMPARE(background->property("radius").toReal(), 20.0);
        QQuickItem *scrim = itemUnder(in.ui.window->contentItem(), QStringLiteral("sheetScrim"));
        QVERIFY(scrim && scrim->isVisible());
        QCOMPARE(scrim->property("color").value<QColor>().rgba(), QColor::fromRgba(0x8C0F172A).rgba());
        QQuickItem *handle = itemUnder(sheet, QStringLiteral("sheetHandle"));
        QVERIFY(handle);
        auto pull = [&](int distance) {
            QPoint p = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
            QTest::mousePress(in.ui.window, Qt::LeftButton, {}, p);
            for (int i = 0; i < 10; ++i) {
                p.ry() += distance / 10;
                QTest::mouseMove(in.ui.window, p, 10);
            }
            QTest::mouseRelease(in.ui.window, Qt::LeftButton, {}, p, 10);
        };
        pull(40);
        QTRY_COMPARE(sheet->property("dragOffset").toReal(), 0.0);
        QVERIFY(sheet->property("visible").toBool());
        pull(300);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(open());
        QTest::keyClick(in.ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // Closed and opened again while the first load is out: only the second answer is used.
    void composeSheetUsesTheNewestLoad()
    {
        Inbox in;
        QVERIFY(in.signIn());
        ComposeSheetModel contacts;
        const auto answers = in.countAnswers(QStringLiteral("/api/subscribers"));
        in.ui.f.service->injectFault({ServiceFault::Delay, QStringLiteral("/api/subscribers"), "GET", 0, ServiceFault::untilReleased, 1});
        contacts.setStore(in.chat());
        QTRY_COMPARE(in.ui.f.service->count("GET", QStringLiteral("/api/subscribers")), 1);
        contacts.setStore(nullptr);
        in.ui.f.service->injectFault({ServiceFault::Respond, QStringLiteral("/api/subscribers"), "GET", 200, 0, 1,
                                      R"({"subscribers":[{"id":"s1","name":"Only One","phone":"+968 1"}]})"});
        contacts.setStore(in.chat());
        QTRY_VERIFY(!contacts.isLoading());
        QCOMPARE(contacts.rowCount(), 1);
        // The first, slower answer (the whole seed) arrives and changes nothing.
        QVERIFY(in.ui.f.release());
        QTRY_COMPARE(answers(), 2);
        QCOMPARE(contacts.rowCount(), 1);
        QCOMPARE(contacts.index(0).data(ComposeSheetModel::NameRole).toString(), QStringLiteral("Only One"));
    }

private:
    static QQuickItem *rowOf(QQuickItem *view, int index)
    {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    }

private slots:
    // The tile stamps and the search pause run on the session's clock: a minute later the stamps
    // move on (here past midnight), and the search goes exactly 350 ms after the last key.
    void stampsAndSearchPauseFollowTheSessionClock()
    {
        FakeClock clock;
        clock.setNow(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 30)));
        Inbox in;
        in.ui.env.clock = &clock;
        in.serveList({conversation("c1", "Salim", "96890000001", 0, QDateTime(QDate(2026, 12, 15), QTime(23, 50)), true, "Pick-up at 5"),
                      conversation("c2", "Mona", "96890000002", 0, QDateTime(QDate(2026, 12, 15), QTime(9, 5)), true, "Is it on?")});
        QVERIFY(in.signIn());
        // A model of our own on the session's store, under the testers from before its first row.
        ConversationListModel m;
        QAbstractItemModelTester sourceTester(&m.source, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester rowsTester(m.getRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setStore(in.chat());
        QTRY_COMPARE(m.getRows()->rowCount(), 2);
        const auto stamps = [&m] {
            QStringList out;
            for (int row = 0; row < m.getRows()->rowCount(); ++row)
                out << m.getRows()->index(row, 0).data(InboxModel::StampRole).toString();
            return out;
        };
        QCOMPARE(stamps(), (QStringList{"11:50 PM", "9:05 AM"}));
        QSignalSpy ticks(&m.source, &QAbstractItemModel::dataChanged);
        clock.advance(std::chrono::seconds(29));
        QCOMPARE(ticks.size(), 0);
        clock.advance(std::chrono::seconds(31));
        QCOMPARE(ticks.size(), 1);
        QCOMPARE(ticks.first().at(2).value<QList<int>>(), QList<int>{InboxModel::StampRole});
        QCOMPARE(stamps(), (QStringList{"Tue", "Tue"}));

        m.onQueryChanged(QStringLiteral("sa"));
        m.onQueryChanged(QStringLiteral("sal"));
        clock.advance(ConversationListModel::searchPause - std::chrono::milliseconds(1));
        QCOMPARE(in.searches(), 0);
        clock.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(in.searches(), 1);
        QCOMPARE(in.lastSearch(), QStringLiteral("sal"));
        // A text too short to search drops the pending pause.
        m.onQueryChanged(QStringLiteral("salim"));
        m.onQueryChanged(QStringLiteral("s"));
        clock.advance(std::chrono::seconds(5));
        QCOMPARE(in.searches(), 1);
    }
};

QTEST_MAIN(TestInbox)
#include "tst_inbox.moc"
