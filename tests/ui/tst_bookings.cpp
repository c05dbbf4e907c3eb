#include "api_client.h"
#include "bookings/bookings_screen_model.h"
#include "bookings/order_sheet_model.h"
#include "kit/toaster.h"
#include "shell/shell_state.h"
#include "ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtQml/QQmlExtensionPlugin>

// Refers to the statically linked QML plugin by name. Without a reference the linker may leave it
// out, and the QML module would not be found at run time.
Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

// Row changes of one list model, counted from the moment the spy is made.
struct RowSpy
{
    // Make it after the list has loaded, or the first fill is counted too. Row moves are not
    // watched.
    explicit RowSpy(QAbstractItemModel *m)
        : resets(m, &QAbstractItemModel::modelReset), inserted(m, &QAbstractItemModel::rowsInserted),
          removed(m, &QAbstractItemModel::rowsRemoved), changed(m, &QAbstractItemModel::dataChanged)
    {
    }
    QSignalSpy resets, inserted, removed, changed;
};

// The signed-in frame on the stand-in service, showing its Bookings section.
struct BookingsUi
{
    UiFixture ui;
    // Holds the local database. It lives as long as this struct, so the cache survives
    // ui.restart() and still starts empty for each test.
    QTemporaryDir data;
    // Not owned. Set by showBookings(), so read it only after that has returned true.
    BookingsScreenModel *vm = nullptr;
    std::unique_ptr<QAbstractItemModelTester> orderTester, paymentTester;

    QStringList toasts; // every toast shown, in order
    // Context object of the toaster connection: the connection ends when it is destroyed, so the
    // lambda is not called with a `this` that is gone.
    QObject guard;

    BookingsUi()
    {
        ui.env.databaseDirectory = data.path();
        QObject::connect(Toaster::instance(), &Toaster::changed, &guard, [this] {
            Toaster *t = Toaster::instance();
            // The signal can come more than once for a toast and also when it hides, so a message
            // is recorded only while one is showing and its serial is new. Equal messages in two
            // toasts are both kept.
            if (t->showing() && t->serial() != lastToast) {
                lastToast = t->serial();
                toasts << t->message();
            }
        });
    }

    // Null while there is no window, which lets waitForSession() poll it.
    ShellState *state() const { return ui.window ? ui.window->findChild<ShellState *>(QStringLiteral("shellState")) : nullptr; }
    TolvanService &service() { return *ui.f.service; }

    // Signs in and waits for the session's local store, so that bookings are cached.
    bool signIn(const QString &who = QStringLiteral("agent@tolvan.demo"), QSize size = {1280, 800})
    {
        return ui.signIn(size, who) && waitForSession();
    }
    bool waitForSession()
    {
        // state() is tested first, so the API is not touched before the window exists. Also used
        // by itself after a restart, where no new sign-in is made.
        return QTest::qWaitFor([&] { return state() && ui.root->api()->store; }, 30000);
    }
    // Opens the section; the list models get their testers before anything fills them.
    bool showBookings()
    {
        // A second call, as after a restart, meets a new screen with new models, so the old
        // testers go first.
        orderTester.reset();
        paymentTester.reset();
        state()->select(1);
        QQuickItem *screen = ui.find(QStringLiteral("bookingsScreen"));
        // The screen exposes its model as a QObject property; the cast gives null when the
        // property is missing or has another type.
        vm = screen ? qobject_cast<BookingsScreenModel *>(screen->property("model").value<QObject *>()) : nullptr;
        if (!vm) {
            qWarning() << "no bookings screen" << bool(screen);
            return false;
        }
        // The testers must see the first rows arrive, so a list that is already filled counts as a
        // failed start. It is also what shows that opening the section does not load before it
        // returns.
        if (vm->orderCount() != 0 || vm->paymentCount() != 0) {
            qWarning() << "filled already" << vm->orderCount() << vm->paymentCount();
            return false;
        }
        // In this mode an inconsistent signal is written to the log as a warning and does not fail
        // the test.
        orderTester = std::make_unique<QAbstractItemModelTester>(vm->orders(), QAbstractItemModelTester::FailureReportingMode::Warning);
        paymentTester = std::make_unique<QAbstractItemModelTester>(vm->payments(), QAbstractItemModelTester::FailureReportingMode::Warning);
        return true;
    }
    // Asks for at least one order, so it cannot be used to wait for an empty answer; filters()
    // waits for the "noBookings" item instead.
    bool loaded() const { return vm && !vm->loading() && !vm->refreshing() && vm->error().isEmpty() && vm->orderCount() > 0; }

    int rowOf(const QString &id) const
    {
        for (int r = 0; r < vm->orders()->rowCount(); ++r)
            if (vm->orders()->data(vm->orders()->index(r), OrderListModel::IdRole).toString() == id)
                return r;
        return -1;
    }
    QString statusOf(const QString &id) const
    {
        const int row = rowOf(id);
        // A booking that is not listed gives an empty status, not an error, so a test can wait on
        // this before the row exists.
        return row < 0 ? QString() : vm->orders()->data(vm->orders()->index(row), OrderListModel::StatusRole).toString();
    }
    QStringList statuses() const
    {
        QStringList out;
        for (int r = 0; r < vm->orders()->rowCount(); ++r)
            out << vm->orders()->data(vm->orders()->index(r), OrderListModel::StatusRole).toString();
        return out;
    }
    bool shown(const QString &name) const
    {
        QQuickItem *item = ui.find(name);
        // An item can count as visible and still have no size, so the area is checked as well.
        return item && item->isVisible() && item->width() > 0 && item->height() > 0;
    }
    // The visible items under `root` with this object name.
    QList<QQuickItem *> visibleNamed(const QString &name) const
    {
        // Walks the visual tree breadth first through childItems(). Delegates share object names
        // such as "orderAction", so a search for a single item would not show whether any of them
        // is visible.
        QList<QQuickItem *> out, pending{ui.window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == name && item->isVisible())
                out << item;
            pending.append(item->childItems());
        }
        return out;
    }
    // Gives the first match, nearest level first, visible or not; the parent itself can match.
    // Starting from a card keeps the search off the buttons of other cards.
    QQuickItem *child(QQuickItem *parent, const QString &name) const
    {
        QList<QQuickItem *> pending{parent};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == name)
                return item;
            pending.append(item->childItems());
        }
        return nullptr;
    }
    void clickAt(QQuickItem *item, QPointF local)
    {
        // The point is given in the item's own coordinates and mapped to the scene, so a test can
        // choose which part of a card to press.
        QTest::mouseClick(ui.window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
    }
    // Brings a card into view and gives it back.
    QQuickItem *card(const QString &name, const QString &list, int row)
    {
        QQuickItem *view = ui.find(list);
        if (!view)
            return nullptr;
        // A ListView creates delegates only around its visible part, so the card of a distant row
        // does not exist until the view has been moved there.
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0 /* ListView.Beginning */));
        QQuickItem *item = nullptr;
        // The delegate may appear a little later, so the item is looked up again on each try.
        // After three seconds without a visible card the result is null.
        const bool shownNow = QTest::qWaitFor([&] { return (item = ui.find(name)) && item->isVisible(); }, 3000);
        return shownNow ? item : nullptr;
    }
    int requests(const QByteArray &method, const QString &path) const { return ui.f.service->count(method, path); }
    QString lastOrdersQuery() const
    {
        // Searched from the newest request back, so earlier loads and requests to other paths do
        // not matter.
        for (auto it = ui.f.service->received.crbegin(); it != ui.f.service->received.crend(); ++it)
            if (it->method == "GET" && it->path == QLatin1String("/api/orders"))
                return it->rawQuery;
        return QStringLiteral("<none>");
    }
    int lastToast = -1;
};

} // namespace

// Each test builds its own fixture and service, so a booking confirmed in one is unchanged in the
// next.
class TestBookings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Fixes the time zone before the first test, so that local times do not depend on the
        // machine. tzset() makes the C library read the changed variable.
        qputenv("TZ", "Asia/Muscat");
        tzset();
    }

    // An empty cache shows five placeholders until the service answers; the next start shows the
    // cached bookings at once and then the service's newer copy.
    void cacheFirstThenService()
    {
        BookingsUi b;
        QVERIFY(b.signIn());
        // Holds the answer until release(), so the placeholders can be checked without racing the
        // service. Set before the section opens, since opening it sends the request.
        b.service().injectFault({.kind = ServiceFault::Delay, .pathPrefix = QStringLiteral("/api/orders"), .method = "GET", .delayMs = ServiceFault::untilReleased});
        QVERIFY(b.showBookings());
        QVERIFY(b.vm->loading());
        QTRY_VERIFY(b.shown(QStringLiteral("bookingSkeletons")));
        QCOMPARE(b.visibleNamed(QStringLiteral("bookingSkeletons")).first()->childItems().size(), 6); // five and their repeater
        QVERIFY(b.ui.f.release());
        QTRY_VERIFY_WITH_TIMEOUT(b.loaded(), 10000);
        QVERIFY(!b.shown(QStringLiteral("bookingSkeletons")));
        QTRY_VERIFY(b.shown(QStringLiteral("order-ord_1043")));
        // Kept to show after the restart that the cache and the later merge neither lose nor
        // repeat a booking.
        const int count = b.vm->orderCount();
        QCOMPARE(b.statusOf(QStringLiteral("ord_1043")), QStringLiteral("PAYMENT_SUBMITTED"));

        // Someone else confirms a booking while this app is closed.
        ServiceFixture::wait(b.ui.root->api()->setOrderStatus(QStringLiteral("ord_1043"), QStringLiteral("CONFIRM_PAYMENT")));

        // The change above went through the API client and not through the screen, so the cache
        // still has the old status. That is what tells the cached copy from the service's below.
        b.ui.restart();
        QVERIFY(b.waitForSession());
        b.service().injectFault({.kind = ServiceFault::Delay, .pathPrefix = QStringLiteral("/api/orders"), .method = "GET", .delayMs = ServiceFault::untilReleased});
        // Counted before the section opens, so that the load it starts is the only one that may be
        // added.
        const int before = b.requests("GET", QStringLiteral("/api/orders"));
        QVERIFY(b.showBookings());
        QTRY_COMPARE(b.vm->orderCount(), count);
        // The cached copy shows, without placeholders, while the service has not answered yet.
        QCOMPARE(b.statusOf(QStringLiteral("ord_1043")), QStringLiteral("PAYMENT_SUBMITTED"));
        // Loading stands for having nothing to show yet. With cached rows on screen the request
        // runs in the background.
        QVERIFY(!b.vm->loading());
        QVERIFY(!b.shown(QStringLiteral("bookingSkeletons")));
        QVERIFY(b.shown(QStringLiteral("orderList")));
        QVERIFY(b.ui.f.release());
        QTRY_COMPARE_WITH_TIMEOUT(b.statusOf(QStringLiteral("ord_1043")), QStringLiteral("CONFIRMED"), 10000);
        // One request brought the change. It carried "since", so the answer can hold just what
        // changed, and the count below shows that it was merged into the cached list instead of
        // replacing it.
        QCOMPARE(b.requests("GET", QStringLiteral("/api/orders")), before + 1);
        QVERIFY(QUrlQuery(b.lastOrdersQuery()).hasQueryItem(QStringLiteral("since")));
        QCOMPARE(b.vm->orderCount(), count);
    }

    // Each pill asks for its status only; the list on screen stays until the answer; an empty
    // answer says so.
    void filters()
    {
        BookingsUi b;
        QVERIFY(b.signIn());
        QVERIFY(b.showBookings());
        QTRY_VERIFY_WITH_TIMEOUT(b.loaded(), 10000);
        const int all = b.vm->orderCount();

        // The empty value is the pill for all bookings. It comes last, so it also checks that the
        // full list returns after a filter.
        const QStringList values{"PENDING_PAYMENT", "PAYMENT_SUBMITTED", "CONFIRMED", "COMPLETED", ""};
        for (const QString &value : values) {
            QQuickItem *pill = b.ui.find(QStringLiteral("filter-") + (value.isEmpty() ? QStringLiteral("ALL") : value));
            QVERIFY2(pill, qPrintable(value));
            // Taken before the press, to show that choosing a pill does not clear or filter the
            // list by itself.
            const QStringList shownBefore = b.statuses();
            b.ui.click(pill);
            QCOMPARE(b.vm->status(), value);
            QCOMPARE(b.statuses(), shownBefore); // nothing changes before the answer
            QVERIFY(pill->property("selected").toBool());
            QTRY_VERIFY_WITH_TIMEOUT(!b.vm->refreshing(), 10000);
            QVERIFY(b.vm->error().isEmpty());
            const QUrlQuery query(b.lastOrdersQuery());
            if (value.isEmpty()) {
                QVERIFY(!query.hasQueryItem(QStringLiteral("status")));
                QCOMPARE(b.vm->orderCount(), all);
            } else {
                // Compares the whole query, so a filtered load must not carry "since" either: it
                // asks for the full list of that status.
                QCOMPARE(query.toString(), QStringLiteral("status=") + value);
                // Some but not all bookings must match, otherwise the check of each status below
                // would pass on an empty list or without any filter.
                QVERIFY(b.vm->orderCount() > 0);
                QVERIFY(b.vm->orderCount() < all);
                for (const QString &s : b.statuses())
                    QCOMPARE(s, value);
            }
        }

        // "incremental": false marks the answer as a complete list, so no orders means an empty
        // list and not "no changes".
        b.service().injectFault({.kind = ServiceFault::Respond, .pathPrefix = QStringLiteral("/api/orders"), .method = "GET",
                                 .status = 200, .body = R"({"orders":[],"incremental":false})"});
        b.ui.click(b.ui.find(QStringLiteral("filter-COMPLETED")));
        QTRY_VERIFY(b.shown(QStringLiteral("noBookings")));
        QCOMPARE(b.vm->orderCount(), 0);
        QVERIFY(!b.shown(QStringLiteral("orderList")));
    }

    // Confirm, then Complete: the same card changes in place, one request per press.
    void confirmThenComplete()
    {
        BookingsUi b;
        QVERIFY(b.signIn());
        QVERIFY(b.showBookings());
        QTRY_VERIFY_WITH_TIMEOUT(b.loaded(), 10000);
        const QString id = QStringLiteral("ord_1043");
        // The row is remembered to check later that the signals name this row and no other.
        const int row = b.rowOf(id);
        QQuickItem *card = b.card(QStringLiteral("order-") + id, QStringLiteral("orderList"), row);
        QVERIFY(card);
        QQuickItem *button = b.child(card, QStringLiteral("orderAction"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Confirm"));
        // The two buttons differ in height, 34 for Confirm and 38 for Complete, so the size shows
        // that the card took on the new style.
        QCOMPARE(button->height(), 34.0);

        RowSpy spy(b.vm->orders());
        b.ui.click(button);
        // Checked directly after the press: the button is blocked by the press itself, not by the
        // answer.
        QVERIFY(!button->isEnabled());
        b.ui.click(button); // a second press while the first is on its way: nothing, not even the sheet
        // Goes past the disabled button straight to the model, which must also drop a second
        // change while the first is running.
        b.vm->act(id);
        QTRY_COMPARE_WITH_TIMEOUT(b.statusOf(id), QStringLiteral("CONFIRMED"), 10000);
        QTRY_VERIFY(!b.vm->orders()->isBusy(id));
        // Three attempts were made, two presses and one direct call, and only the first may reach
        // the service.
        QCOMPARE(b.requests("PATCH", QStringLiteral("/api/orders/") + id), 1);
        // A press that fell through the disabled button to the card beneath would have opened the
        // sheet.
        QVERIFY(!b.ui.window->findChild<QObject *>(QStringLiteral("orderSheet")));
        QTRY_VERIFY(b.toasts.contains(QStringLiteral("Booking confirmed")));
        QCOMPARE(spy.resets.size(), 0);
        QCOMPARE(spy.inserted.size(), 0);
        QCOMPARE(spy.removed.size(), 0);
        // Going busy, the new status and going idle may each send a signal, so their number is
        // left open and only the row is checked.
        for (const auto &signal : spy.changed) {
            QCOMPARE(signal.at(0).toModelIndex().row(), row);
            QCOMPARE(signal.at(1).toModelIndex().row(), row);
        }
        // The same pointer as before means that the delegate was updated, not destroyed and built
        // again.
        QCOMPARE(b.ui.find(QStringLiteral("order-") + id), card); // the same delegate
        QCOMPARE(b.child(card, QStringLiteral("statusBadge"))->property("label").toString(), QStringLiteral("Confirmed"));
        QTRY_COMPARE(button->property("text").toString(), QStringLiteral("Complete"));
        QTRY_COMPARE(button->height(), 38.0);

        b.ui.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(b.statusOf(id), QStringLiteral("COMPLETED"), 10000);
        QTRY_VERIFY(b.toasts.contains(QStringLiteral("Marked as completed")));
        // A completed booking has no next step, so the button disappears instead of staying
        // disabled.
        QTRY_VERIFY(!button->isVisible());
        QCOMPARE(b.requests("PATCH", QStringLiteral("/api/orders/") + id), 2);
        QCOMPARE(spy.resets.size(), 0);
    }

    // A refused change shows the service's sentence and leaves the card as it was.
    void refusedAction()
    {
        BookingsUi b;
        QVERIFY(b.signIn());
        QVERIFY(b.showBookings());
        QTRY_VERIFY_WITH_TIMEOUT(b.loaded(), 10000);
        // Limited to this booking and to PATCH, so the lists load normally and only the change is
        // refused. The toast text must come from the "error" field of the body.
        b.service().injectFault({.kind = ServiceFault::Respond, .pathPrefix = QStringLiteral("/api/orders/ord_1048"), .method = "PATCH",
                                 .status = 409, .body = R"({"error":"Someone else changed this booking"})"});
        b.vm->act(QStringLiteral("ord_1048"));
        QTRY_VERIFY(b.toasts.contains(QStringLiteral("Someone else changed this booking")));
        // The row has to be released after a refusal too, or the booking could not be changed
        // again.
        QTRY_VERIFY(!b.vm->orders()->isBusy(QStringLiteral("ord_1048")));
        QCOMPARE(b.statusOf(QStringLiteral("ord_1048")), QStringLiteral("CONFIRMED"));
    }

    // Approving takes the proof off the Payments tab and its count; the receipt given as a
    // relative address loads from the service.
    void approvePayment()
    {
        BookingsUi b;
        QVERIFY(b.signIn());
        QVERIFY(b.showBookings());
        QTRY_VERIFY_WITH_TIMEOUT(b.loaded(), 10000);
        const int pending = b.vm->paymentCount();
        // The test needs several proofs, because their addresses come in more than one form and
        // one of them is removed.
        QVERIFY(pending >= 3);
        b.ui.click(b.ui.find(QStringLiteral("paymentsTab")));
        QTRY_VERIFY(b.shown(QStringLiteral("paymentList")));
        QCOMPARE(b.ui.find(QStringLiteral("paymentCount"))->property("text").toString(), QString::number(pending));

        PaymentListModel *payments = b.vm->payments();
        const QString id = payments->data(payments->index(0), PaymentListModel::IdRole).toString();
        const QString proof = payments->data(payments->index(0), PaymentListModel::ProofRole).toString();
        // The trailing slash is stripped so that base + "/media/" has exactly one. An address
        // joined with two slashes fails the prefix check.
        const QString base = b.service().url().toString(QUrl::StripTrailingSlash);
        QVERIFY2(proof.startsWith(base + QStringLiteral("/media/")), qPrintable(proof));
        // Every proof loads, those given with and those without a leading "/".
        for (int row = payments->rowCount() - 1; row >= 0; --row) {
            // Goes from the last row to the first, so the view ends at row 0, whose card is used
            // next.
            const QString pid = payments->data(payments->index(row), PaymentListModel::IdRole).toString();
            QQuickItem *proofCard = b.card(QStringLiteral("payment-") + pid, QStringLiteral("paymentList"), row);
            QVERIFY(proofCard);
            QQuickItem *image = b.child(proofCard, QStringLiteral("proof"));
            const QString url = image->property("url").toString();
            QVERIFY2(url.startsWith(base + QStringLiteral("/media/rcpt")), qPrintable(url));
            QTRY_VERIFY2_WITH_TIMEOUT(image->property("ready").toBool(), qPrintable(url), 10000);
        }
        // Fetched again, because the view may have destroyed the card's delegate while the loop
        // scrolled through the list.
        QQuickItem *card = b.card(QStringLiteral("payment-") + id, QStringLiteral("paymentList"), 0);
        QVERIFY(card);

        RowSpy spy(payments);
        QQuickItem *approve = b.child(card, QStringLiteral("approve"));
        b.ui.click(approve);
        // Sent to the model directly, so the model has to refuse it; the count of one POST below
        // depends on that.
        b.vm->verify(id, true); // a second press while the first is on its way
        QTRY_COMPARE_WITH_TIMEOUT(b.vm->paymentCount(), pending - 1, 10000);
        QTRY_VERIFY(b.toasts.contains(QStringLiteral("Payment approved")));
        QCOMPARE(b.requests("POST", QStringLiteral("/api/payments/") + id + QStringLiteral("/verify")), 1);
        QCOMPARE(spy.resets.size(), 0);
        // Exactly one removal and no reset: the other cards keep their place while the approved
        // one leaves.
        QCOMPARE(spy.removed.size(), 1);
        QTRY_COMPARE(b.ui.find(QStringLiteral("paymentCount"))->property("text").toString(), QString::number(pending - 1));
        for (int r = 0; r < payments->rowCount(); ++r)
            QVERIFY(payments->data(payments->index(r), PaymentListModel::IdRole).toString() != id);
    }

    // The viewer reads everything and is offered nothing to change.
    void viewerSeesNoAction()
    {
        BookingsUi b;
        QVERIFY(b.signIn(QStringLiteral("viewer@tolvan.demo")));
        QVERIFY(b.showBookings());
        QTRY_VERIFY_WITH_TIMEOUT(b.loaded(), 10000);
        QVERIFY(!b.vm->canAct());
        // Both statuses that would offer a button must be present, or finding no action would
        // prove nothing.
        QVERIFY(b.statuses().contains(QStringLiteral("PAYMENT_SUBMITTED")));
        QVERIFY(b.statuses().contains(QStringLiteral("CONFIRMED")));
        for (int r = 0; r < b.vm->orders()->rowCount(); ++r)
            QCOMPARE(b.vm->orders()->data(b.vm->orders()->index(r), OrderListModel::ActionRole).toString(), QString());
        // The list has to be on screen first, since a list not yet shown would have no visible
        // buttons either.
        QTRY_VERIFY(b.shown(QStringLiteral("orderList")));
        QVERIFY(b.visibleNamed(QStringLiteral("orderAction")).isEmpty());

        b.ui.click(b.ui.find(QStringLiteral("paymentsTab")));
        QTRY_VERIFY(b.shown(QStringLiteral("paymentList")));
        QVERIFY(b.vm->paymentCount() > 0);
        QVERIFY(b.visibleNamed(QStringLiteral("approve")).isEmpty());
        QVERIFY(b.visibleNamed(QStringLiteral("reject")).isEmpty());

        // Asked directly, the screen still sends nothing: the next load is the only request.
        const int gets = b.requests("GET", QStringLiteral("/api/orders"));
        // The buttons are hidden, so the calls go straight to the model, which has to check the
        // permission itself.
        b.vm->act(QStringLiteral("ord_1043"));
        b.vm->verify(b.vm->payments()->data(b.vm->payments()->index(0), PaymentListModel::IdRole).toString(), true);
        // A change that was sent by mistake would go out before this load, so waiting for the load
        // gives it time to show up in the record.
        b.vm->load();
        QTRY_VERIFY_WITH_TIMEOUT(b.requests("GET", QStringLiteral("/api/orders")) > gets && !b.vm->refreshing(), 10000);
        // Looks through the whole record since the service started, not only at the requests after
        // the direct calls.
        for (const auto &r : b.service().received) {
            QVERIFY2(r.method != "PATCH", qPrintable(r.path));
            QVERIFY2(!r.path.startsWith(QLatin1String("/api/payments/")), qPrintable(r.path));
        }
    }

    // A card opens the sheet; a receipt given as a relative address shows; copying works; the
    // list reloads when the sheet closes.
    void detailsSheet()
    {
        BookingsUi b;
        QVERIFY(b.signIn());
        QVERIFY(b.showBookings());
        QTRY_VERIFY_WITH_TIMEOUT(b.loaded(), 10000);
        const QString id = QStringLiteral("ord_1046");
        QQuickItem *card = b.card(QStringLiteral("order-") + id, QStringLiteral("orderList"), b.rowOf(id));
        QVERIFY(card);
        // Pressed near the top left corner, to hit the card itself and not its action button.
        b.clickAt(card, {24, 20});
        QQuickItem *content = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((content = b.ui.find(QStringLiteral("sheetContent"))) && content->isVisible(), 10000);
        QObject *sheet = b.ui.window->findChild<QObject *>(QStringLiteral("orderSheet"));
        QVERIFY(sheet);
        // Follows from the default window width of 1280 that signIn() uses.
        QVERIFY(sheet->property("side").toBool()); // a wide window gets the side sheet

        QCOMPARE(b.ui.find(QStringLiteral("sheetTour"))->property("text").toString(), QStringLiteral("Wadi Shab Hike & Swim"));
        QCOMPARE(b.ui.find(QStringLiteral("sheetStatus"))->property("label").toString(), QStringLiteral("checking payment"));
        QCOMPARE(b.ui.find(QStringLiteral("lineParty"))->property("value").toString(),
                 QStringLiteral("2 adults, 1 child, 1 infant  ·  3 seats"));

        // The rejected first proof and the one waiting: both relative to the service.
        const QString base = b.service().url().toString(QUrl::StripTrailingSlash);
        for (const char *name : {"receipt-0", "receipt-1"}) {
            QQuickItem *receipt = b.ui.find(QString::fromLatin1(name));
            QVERIFY(receipt);
            const QString url = receipt->property("url").toString();
            QVERIFY2(url.startsWith(base + QStringLiteral("/media/rcpt")), qPrintable(url));
            QTRY_VERIFY_WITH_TIMEOUT(receipt->property("ready").toBool(), 10000);
        }

        b.ui.click(b.ui.find(QStringLiteral("copyBookingNumber")));
        // The copied text is the booking number, DR-1046, not the id ord_1046 by which the service
        // knows the order.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("DR-1046"));
        QTRY_VERIFY(b.toasts.contains(QStringLiteral("Booking number copied")));

        const int gets = b.requests("GET", QStringLiteral("/api/orders"));
        b.ui.click(b.ui.find(QStringLiteral("sheetClose")));
        // The sheet object must be gone altogether, not just hidden.
        QTRY_VERIFY(!b.ui.window->findChild<QObject *>(QStringLiteral("orderSheet")));
        // The sheet may have changed the booking, so closing it has to fetch the list again even
        // when nothing was done in it.
        QTRY_VERIFY_WITH_TIMEOUT(b.requests("GET", QStringLiteral("/api/orders")) > gets, 10000);
    }

    // The sheet on its own: a booking the service does not know, then "Try again" that works.
    void sheetErrorAndRetry()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        OrderSheetModel sheet;
        // The sheet gets a plain pointer and the client stays owned here. It is declared after the
        // client, so it is destroyed before it.
        sheet.setApi(api.get());
        // An answer without a booking in it.
        f.service->injectFault({.kind = ServiceFault::Respond, .pathPrefix = QStringLiteral("/api/orders/ord_none"), .status = 200,
                                .body = R"({"ok":true})"});
        // Setting the id starts the load at once, which is why the fault is set first and
        // loading() is already true on the next line.
        sheet.setOrderId(QStringLiteral("ord_none"));
        QVERIFY(sheet.loading());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.loading(), 10000);
        // The answer was a 200 with valid JSON, so success cannot be judged by the status code
        // alone: without a booking in it, it is an error.
        QCOMPARE(sheet.error(), QStringLiteral("That booking was not found"));
        QVERIFY(!sheet.ready());

        f.service->injectFault({.kind = ServiceFault::Status, .pathPrefix = QStringLiteral("/api/orders/ord_1048"), .status = 500});
        sheet.setOrderId(QStringLiteral("ord_1048"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.loading(), 10000);
        QVERIFY(!sheet.ready());
        // Only the presence of a message is checked here, not its wording.
        QVERIFY(!sheet.error().isEmpty());
        // Repeats the load for the same id. The fault is not removed by hand, so it is expected to
        // have answered the first request only.
        sheet.load();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.ready(), 10000);
        QCOMPARE(sheet.view().value("tourName").toString(), QStringLiteral("Jebel Akhdar Rose Trail"));
        QStringList money;
        for (const QVariant &m : sheet.view().value("money").toList())
            money << m.toMap().value("label").toString();
        // The empty label is the divider between the parts and the total. No "Outstanding"
        // follows, so this booking is paid in full.
        QCOMPARE(money, (QStringList{"Subtotal", "Discount (CORP15)", "VAT", "", "Total", "Paid"}));
    }

    // A failed load shows "Try again"; pressing it brings the lists.
    void failedLoadRecovers()
    {
        BookingsUi b;
        QVERIFY(b.signIn());
        // The cache is still empty at this point, so a failed load leaves nothing to show and the
        // error takes the place of the list.
        b.service().injectFault({.kind = ServiceFault::Status, .pathPrefix = QStringLiteral("/api/orders"), .method = "GET", .status = 500});
        QVERIFY(b.showBookings());
        QTRY_VERIFY_WITH_TIMEOUT(b.shown(QStringLiteral("bookingsError")), 10000);
        QCOMPARE(b.vm->error(), QStringLiteral("Could not load bookings"));
        QVERIFY(!b.shown(QStringLiteral("orderList")));
        // Searched inside the error panel, so a button with the same name in another panel cannot
        // be taken for it.
        QQuickItem *retry = b.child(b.ui.find(QStringLiteral("bookingsError")), QStringLiteral("emptyAction"));
        QVERIFY(retry && retry->isVisible());
        QCOMPARE(retry->property("text").toString(), QStringLiteral("Try again"));
        b.ui.click(retry);
        // loaded() also requires an empty error, so the retry must clear the message as well as
        // fill the list.
        QTRY_VERIFY_WITH_TIMEOUT(b.loaded(), 10000);
        QVERIFY(!b.shown(QStringLiteral("bookingsError")));
        QTRY_VERIFY(b.shown(QStringLiteral("orderList")));
    }
};

// Windows, mouse events and the clipboard need a GUI application, which this macro creates before
// the tests run.
QTEST_MAIN(TestBookings)
#include "tst_bookings.moc"
