/*
 * Drives the signed-in app window against the test service and checks how navigation, thread and
 * details columns, unread counts, notification prompt and connection banner react. Tests of the
 * shell build their own Shell, sign in at a chosen window size, then act through clicks, keys or
 * direct calls on the shell state and look at the store and the visible items. signIn() has to
 * succeed first, because the state, the store and the items are looked up in the running window.
 * Items and store follow an action with a delay, so a check right after one mostly waits, and a
 * plain check follows once something else has shown that the change arrived.
 */
#include "api_client.h"
#include "app_setup.h"
#include "chat_store.h"
#include "notifier.h"
#include "shell/shell_state.h"
#include "ui_find.h"
#include "ui_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <QCoro/QCoroTimer>

// A statically linked QML module is registered only if its plugin is referenced, so without this
// line the linker may drop it and the UI types would not be found.
Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

// This machine has no notification server: a notifier whose permission the test decides.
class TestNotifier final : public Notifier
{
public:
    // Granting here does not go through requestPermission(), so asked stays 0 for a notifier that
    // starts with permission.
    explicit TestNotifier(bool granted) { if (granted) grantPermission(); }
    int asked = 0;
    QCoro::Task<void> requestPermission() override
    {
        // Counted before the first suspension, so a test can read the count right after the call
        // that asks, without waiting for the answer.
        ++asked;
        // The answer takes a moment, like a real permission dialog.
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(50);
        // The timer has to be running already: awaiting an inactive one returns at once. It lives
        // in the coroutine frame, so it survives the suspension.
        co_await qCoro(wait).waitForTimeout();
        grantPermission();
    }
    void show(std::optional<QString>, std::optional<QString>, std::optional<QString>) override {}
    void badge(int) override {}
};

struct Shell
{
    UiFixture ui;
    QTemporaryDir data;

    // Has to happen before signIn(), so that the local store goes into this shell's own temporary
    // directory and no conversation carries over from another test.
    Shell() { ui.env.databaseDirectory = data.path(); }

    bool signIn(QSize size)
    {
        // The order inside the condition matters: chat() is tested before its conversations are
        // read. After a true result the list has at least one entry, though not necessarily a tile
        // on screen yet.
        return ui.signIn(size) && QTest::qWaitFor([&] { return state() && chat() && !chat()->conversations().isEmpty(); }, 8000);
    }
    void resize(int width)
    {
        ui.window->resize(width, 800);
        // The state learns the new width only after the window has handled the resize. The wait
        // gives up after 2 seconds without reporting it, and the caller's own checks then fail.
        QTest::qWaitFor([&] { return qFuzzyCompare(state()->getWidth(), qreal(width)); }, 2000);
    }
    // Null until the fixture has a root, just as state() is null without a window, which is why
    // both are looked up on each call instead of being kept.
    ChatStore *chat() const { return ui.root ? ui.root->chat() : nullptr; }
    ShellState *state() const { return ui.window ? ui.window->findChild<ShellState *>(QStringLiteral("shellState")) : nullptr; }
    bool shown(const char *name) const
    {
        QQuickItem *item = ui.find(QString::fromLatin1(name));
        // isVisible() also takes hidden parents into account, and the size test rules out an item
        // that is laid out to nothing. A name that is not found gives false too, so !shown() also
        // holds for an item that has not been created.
        return item && item->isVisible() && item->width() > 0 && item->height() > 0;
    }
    // A tile of the inbox list, by row.
    QQuickItem *tile(int row) const
    {
        QQuickItem *view = ui.find(QStringLiteral("inboxView"));
        QQuickItem *item = nullptr;
        if (view)
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        // Stays null when the view is missing or has not created a delegate for this row, so tests
        // wait for tile(0) before clicking it.
        return item;
    }
};

// Builds the body of a full conversation list with one guest per count: {60, 40} gives u0 with 60
// unread and u1 with 40. The time is taken once, so all entries and syncedAt share it.
QByteArray listWithUnread(const QList<int> &counts)
{
    QJsonArray list;
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    for (int i = 0; i < counts.size(); ++i) {
        const QString id = QStringLiteral("u%1").arg(i);
        list.append(QJsonObject{{"id", id}, {"customer", QJsonObject{{"name", "Guest " + id}, {"phone", "9680" + QString::number(i)}}},
                                {"unreadCount", counts.at(i)}, {"lastMessageAt", at}, {"lastMessageText", "hi"}});
    }
    return QJsonDocument(QJsonObject{{"conversations", list}, {"incremental", false}, {"syncedAt", at}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test of the same name, which then runs once per row.
class TestShell : public QObject
{
    Q_OBJECT
private slots:
    // The layout follows the width live, and keeps section, open conversation and flags.
    void breakpoints()
    {
        Shell s;
        QVERIFY(s.signIn({1280, 800}));
        const QString id = s.chat()->conversations().at(2).id;
        s.state()->open(id);
        QTRY_COMPARE(s.chat()->openId(), std::optional<QString>(id));

        struct Case { int width; bool wide; bool details; };
        // Both sides of each limit are tried: 899 and 900 for the rail, 1179 and 1180 for the
        // details column. The last two steps jump from 1180 to 899 and back, crossing both limits
        // in one resize.
        for (const Case c : {Case{899, false, false}, Case{900, true, false}, Case{1179, true, false},
                             Case{1180, true, true}, Case{899, false, false}, Case{1180, true, true}}) {
            s.resize(c.width);
            const QByteArray at = QByteArray::number(c.width);
            // resize() has already waited for the width, so this can be checked at once, while the
            // items below may need another moment to follow.
            QVERIFY2(s.state()->isWide() == c.wide, at);
            QTRY_VERIFY2(s.shown("navRail") == c.wide, at);
            QTRY_VERIFY2(s.shown("bottomNav") == !c.wide, at);
            QTRY_VERIFY2(s.shown("detailsColumn") == c.details, at);
            QCOMPARE(s.chat()->openId(), std::optional<QString>(id));
        }
        // Closing the details column is remembered across widths.
        s.state()->setDetailsShown(false);
        QTRY_VERIFY(!s.shown("detailsColumn"));
        // 1300 is above the 1180 limit, so the width alone would show the column, and only the
        // remembered flag can keep it hidden.
        s.resize(1300);
        QVERIFY(!s.shown("detailsColumn"));
        s.state()->toggleDetails();
        QTRY_VERIFY(s.shown("detailsColumn"));
        // Without an open conversation there is no details column.
        s.state()->select(3);
        // Waiting for the other section's bar first makes sure the switch is done before the
        // details column is checked for absence.
        QTRY_VERIFY(s.shown("topBar"));
        QVERIFY(!s.shown("detailsColumn"));
        s.state()->select(0);
        QTRY_VERIFY(s.shown("detailsColumn"));
    }

    // On a phone-sized window the thread takes the screen; the back button, the system back and a
    // rightward swipe all return to the list, and the conversation stays open in the store.
    void narrowThreadBackPaths()
    {
        Shell s;
        QVERIFY(s.signIn({390, 844}));
        QTRY_VERIFY(s.tile(0));
        const QString id = s.chat()->conversations().at(0).id;
        // Used repeatedly on the same conversation. From the second use on it is already open in
        // the store, so the click has to bring back the thread even though openId does not change.
        auto openFirst = [&] {
            s.ui.click(s.tile(0));
            return QTest::qWaitFor([&] { return s.state()->isThreadMode() && s.shown("threadColumn"); }, 3000);
        };
        QVERIFY(openFirst());
        QCOMPARE(s.chat()->openId(), std::optional<QString>(id));
        QVERIFY(!s.shown("bottomNav"));
        QVERIFY(!s.shown("inboxColumn"));

        s.ui.click(s.ui.find("threadBack"));
        QTRY_VERIFY(s.shown("inboxColumn"));
        QVERIFY(s.shown("bottomNav"));
        QCOMPARE(s.chat()->openId(), std::optional<QString>(id));

        QVERIFY(openFirst());
        QTest::keyClick(s.ui.window, Qt::Key_Escape);
        QTRY_VERIFY(s.shown("inboxColumn"));
        // Back on the list the key does nothing more: the app stays.
        QVERIFY(!s.state()->systemBack());
        // systemBack() has just reported that there is nothing to go back to, and this repeats the
        // case through a real key press, which must not leave the shell screen.
        QTest::keyClick(s.ui.window, Qt::Key_Escape);
        QCOMPARE(s.ui.screenName(), QStringLiteral("shell"));

        QVERIFY(openFirst());
        s.state()->dragUpdate(12); // not more than 12: nothing
        s.state()->dragUpdate(-40); // leftwards: nothing
        QVERIFY(s.state()->isThreadMode());
        // Each value counts by itself: the three calls add up to 12 - 40 + 12.5 = -15.5, yet this
        // last one has to go back because it alone is over 12.
        s.state()->dragUpdate(12.5);
        QTRY_VERIFY(s.shown("inboxColumn"));

        // Another section and back: the thread shows again while it is still open.
        QVERIFY(openFirst());
        s.state()->select(4);
        QTRY_VERIFY(s.shown("topBar"));
        QVERIFY(s.shown("bottomNav"));
        // No tile is clicked here: the conversation is still open in the store, so choosing the
        // section is enough to bring its thread back.
        s.state()->select(0);
        QTRY_VERIFY(s.shown("threadColumn"));
    }

    // A real drag across the thread: small steps stay, one long step goes back.
    void narrowThreadSwipeBack()
    {
        Shell s;
        QVERIFY(s.signIn({390, 844}));
        QTRY_VERIFY(s.tile(0));
        s.ui.click(s.tile(0));
        QTRY_VERIFY(s.state()->isThreadMode());
        QPoint p(60, 400);
        QTest::mousePress(s.ui.window, Qt::LeftButton, {}, p);
        // Six steps of 8 move the pointer from x = 60 to 108. That is 48 in total, far over the
        // limit of 12, but no single step exceeds it, so the thread must stay.
        for (int i = 0; i < 6; ++i) {
            p.rx() += 8;
            QTest::mouseMove(s.ui.window, p, 16);
        }
        QVERIFY(s.state()->isThreadMode());
        // A single step of 30 is over the limit, so this move goes back.
        p.rx() += 30;
        QTest::mouseMove(s.ui.window, p, 16);
        QTest::mouseRelease(s.ui.window, Qt::LeftButton, {}, p);
        QTRY_VERIFY(!s.state()->isThreadMode());
    }

    // The count is the sum over the conversations, hence two in each row. The badge stops at two
    // digits while the accessible name keeps the true number: 60 + 40 gives "99" and "Chats, 100
    // unread". With nothing unread the badge is empty and the name has no count.
    void unreadCounters_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("none") << QList<int>{0, 0} << "" << "Chats";
        QTest::newRow("one") << QList<int>{1, 0} << "1" << "Chats, 1 unread";
        QTest::newRow("99") << QList<int>{90, 9} << "99" << "Chats, 99 unread";
        QTest::newRow("100 shows two digits") << QList<int>{60, 40} << "99" << "Chats, 100 unread";
    }
    void unreadCounters()
    {
        QFETCH(QList<int>, counts);
        Shell s;
        // Has to be in place before signIn(), whose first load of the list should already receive
        // the prepared counts.
        s.ui.f.service->injectFault({ServiceFault::Respond, QStringLiteral("/api/conversations"), "GET", 200, 0, 1000,
                                     listWithUnread(counts)});
        QVERIFY(s.signIn({390, 844}));
        QTRY_COMPARE(s.chat()->conversations().size(), counts.size());
        // QTEST compares with the named column of the current data row.
        QTEST(s.state()->unreadBadge(), "badge");
        QTEST(s.state()->chatsAccessibleName(), "accessibleName");
        QQuickItem *nav = s.ui.find(QStringLiteral("bottomNav"));
        QTEST(nav->property("badge").toString(), "badge");
    }

    // Each destination draws one glyph style by state: the filled glyph for the selected one, an
    // outline for every other (never the filled glyph twice); the bottom bar casts its shadow up.
    void navigationIconsByState_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("prefix");
        // The width picks the bar, since 1280 is wide and 390 is not, and the prefix completes the
        // object names, as in "rail-Chats" or "nav-Chats".
        QTest::newRow("rail") << QSize(1280, 800) << "rail-";
        QTest::newRow("bottom bar") << QSize(390, 844) << "nav-";
    }
    void navigationIconsByState()
    {
        QFETCH(QSize, size);
        QFETCH(QString, prefix);
        Shell s;
        QVERIFY(s.signIn(size));
        // The order is that of the section numbers, so select(3) has to highlight "Calls".
        const QStringList labels{"Chats", "Bookings", "Contacts", "Calls", "Profile"};
        // The test macros return from this lambda only, so after a failure in one round the test
        // still goes on to the next selection.
        auto check = [&](int selected) {
            for (int i = 0; i < labels.size(); ++i) {
                QQuickItem *dest = s.ui.find(prefix + labels.at(i));
                QVERIFY(dest);
                QQuickItem *filled = itemUnder(dest, QStringLiteral("filledIcon"));
                QQuickItem *glyph = itemUnder(dest, QStringLiteral("outlinedIcon"));
                QQuickItem *shape = itemUnder(dest, QStringLiteral("outlinedShape"));
                QVERIFY(filled && glyph && shape);
                // A destination has two possible outlines, a glyph or a drawn shape, and exactly
                // one of them may be visible. If it is the glyph, its icon name must differ from
                // the filled one, or both states would look the same.
                QQuickItem *outline = glyph->isVisible() ? glyph : shape;
                QVERIFY2(glyph->isVisible() != shape->isVisible(), qPrintable(labels.at(i)));
                if (outline == glyph)
                    QVERIFY2(glyph->property("name") != filled->property("name"), qPrintable(labels.at(i)));
                QTRY_COMPARE(filled->opacity(), i == selected ? 1.0 : 0.0);
                QTRY_COMPARE(outline->opacity(), i == selected ? 0.0 : 1.0);
            }
        };
        check(0);
        s.state()->select(1);
        check(1);
        s.state()->select(3);
        check(3);
        if (prefix == QLatin1String("nav-")) {
            QQuickItem *bar = s.ui.find(QStringLiteral("bottomNav"));
            QQuickItem *shadow = s.ui.find(QStringLiteral("bottomShadow"));
            QVERIFY(bar && shadow && shadow->isVisible());
            // Measured in the bar's coordinates, where 0 is its upper edge. Starting from 0, only
            // a layer that begins above the bar can lower the value: one at -6 gives -6, one at 3
            // leaves 0.
            qreal top = 0;
            for (QQuickItem *layer : shadow->childItems())
                top = std::min(top, layer->mapRectToItem(bar, QRectF(0, 0, layer->width(), layer->height())).top());
            QVERIFY2(top < 0, "the shadow reaches above the bar");
        }
    }

    void notificationPrompt()
    {
        Shell s;
        QVERIFY(s.signIn({1280, 800}));
        TestNotifier granted(true), missing(false);
        // Permission already there: no prompt.
        s.state()->setNotifier(&granted);
        QTRY_VERIFY(!s.shown("notificationPrompt"));
        // Missing: shown; "Not now" hides it for the life of this shell.
        s.state()->setNotifier(&missing);
        QTRY_VERIFY(s.shown("notificationPrompt"));
        // The permission is still missing here, so the dismissal alone has to hide the prompt.
        s.state()->setPromptDismissed(true);
        QTRY_VERIFY(!s.shown("notificationPrompt"));
        // "Turn on" asks, and hides the prompt once the answer is in.
        s.state()->setPromptDismissed(false);
        QTRY_VERIFY(s.shown("notificationPrompt"));
        s.state()->enableNotifications();
        QCOMPARE(missing.asked, 1);
        // The answer comes after about 50 ms, and the prompt counts as dismissed only then. The
        // permission is granted before the request finishes, so the next line needs no wait.
        QTRY_VERIFY(s.state()->isPromptDismissed());
        QVERIFY(missing.isPermissionGranted());
        QTRY_VERIFY(!s.shown("notificationPrompt"));
        // The notifiers are declared after the shell and are therefore destroyed before it, so the
        // state must let go of them first.
        s.state()->setNotifier(nullptr);
    }

    // The connection banner shows above every section while the stream is down.
    void connectionBannerOverEverySection()
    {
        Shell s;
        QVERIFY(s.signIn({1280, 800}));
        // The stream has to be up first, or the banner could appear for a connection that was
        // never made.
        QTRY_VERIFY(s.chat()->connected());
        QTRY_VERIFY(!s.shown("connectionBanner"));
        s.state()->select(4);
        // Set before the streams are dropped, so that a reconnect is answered with 503 and the
        // connection stays down long enough to be seen.
        s.ui.f.service->injectFault({ServiceFault::Status, QStringLiteral("/api/realtime"), "", 503, 0, 1000});
        s.ui.f.service->dropStreams();
        QTRY_VERIFY(!s.chat()->connected());
        QTRY_VERIFY(s.shown("connectionBanner"));
        QVERIFY(s.shown("topBar"));
    }

    // A tapped notification leaves whatever section is shown for the conversation.
    void tappedNotificationOpensTheConversation()
    {
        Shell s;
        QVERIFY(s.signIn({390, 844}));
        const QString id = s.chat()->conversations().at(3).id;
        // Starts from another section, so that the check for section 0 below proves a real switch.
        s.state()->select(2);
        // Raises the signal directly in place of a tap on a system notification.
        emit s.ui.root->conversationRequested(id);
        QTRY_COMPARE(s.chat()->openId(), std::optional<QString>(id));
        QCOMPARE(s.state()->getSection(), 0);
        QTRY_VERIFY(s.shown("threadColumn"));
    }

    void windowSizeIsRemembered()
    {
        QQuickWindow window;
        MemoryPreferences prefs;
        // Stored before rememberWindowSize() is called, since that call both restores the saved
        // size and starts to record later changes.
        prefs.setValue(QStringLiteral("tolvan_window_size"), QStringLiteral("1000x700"));
        rememberWindowSize(window, prefs);
        QCOMPARE(window.size(), QSize(1000, 700));
        window.resize(1111, 777);
        QTRY_COMPARE(prefs.value(QStringLiteral("tolvan_window_size")), std::optional<QString>(QStringLiteral("1111x777")));

        // Nonsense is ignored; a size from a huge screen is kept within bounds.
        for (const auto &[stored, expected] : {std::pair{QStringLiteral("wide"), QSize(640, 480)},
                                               std::pair{QStringLiteral("100x100"), QSize(320, 480)},
                                               std::pair{QStringLiteral("99999x99999"), QSize(10000, 10000)}}) {
            QQuickWindow other;
            // A known starting size shows what each stored text does: "wide" leaves 640x480 alone,
            // while width and height are limited separately, so 100x100 becomes 320x480 and
            // 99999x99999 becomes 10000x10000.
            other.resize(640, 480);
            MemoryPreferences p;
            p.setValue(QStringLiteral("tolvan_window_size"), stored);
            rememberWindowSize(other, p);
            QCOMPARE(other.size(), expected);
        }
    }
};

// The test class with Q_OBJECT is defined in this source file and not in a header, so its moc code
// has to be included after it.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
