/*
 * Loads the lists of the bookings screen and carries out the actions on their rows. A load may
 * show cached bookings first, then fetches orders and pending payments together and replaces the
 * lists only when both arrive. act() and verify() mark a row busy and pass their request to
 * _change(), which reports the outcome, reloads after a success and clears the mark. The model can
 * be destroyed during an await, so the coroutines test a guarded pointer before they touch members
 * again.
 */
#include "bookings/bookings_screen_model.h"

#include "api_client.h"
#include "app_bridge.h"
#include "bookings/booking_rules.h"
#include "bookings/order_sheet_model.h"
#include "kit/toaster.h"
#include "task.h"

#include <QQuickItem>

namespace {
const QString loadFailed = QStringLiteral("Could not load bookings");
const QString didNotWork = QStringLiteral("That did not work");
} // namespace

BookingsScreenModel::BookingsScreenModel(QObject *parent) : QObject(parent), orderList(this), paymentList(this) {}

ApiClient *BookingsScreenModel::api() const
{
    // A client given through setApi goes before the root's. The root is looked up on each call,
    // and null comes back when there is neither.
    if (client)
        return client;
    InboxApp *root = AppBridge::currentRoot();
    return root ? root->api() : nullptr;
}

void BookingsScreenModel::setApi(ApiClient *api) { client = api; }

bool BookingsScreenModel::canAct() const
{
    const ApiClient *a = api();
    // A missing staff record refuses nothing; the service still decides.
    return !a || !a->staff || !a->staff->isViewer();
}

void BookingsScreenModel::setStatus(const QString &status)
{
    if (status == filter)
        return;
    // Stored before load(), which copies the filter as it starts.
    filter = status;
    emit changed();
    load();
}

void BookingsScreenModel::load() { fireAndForget(_load(), "bookings load"); }

QCoro::Task<void> BookingsScreenModel::_load()
{
    QPointer self(this);
    QPointer<ApiClient> a = api();
    // The number is taken before the first await. If load 5 starts while load 4 is waiting, 4 no
    // longer equals `loads` and its answer is dropped.
    const int load = ++loads;
    const QString status = filter;
    if (!a) {
        errorText = loadFailed;
        isLoading = false;
        emit changed();
        co_return;
    }
    // cachedOrders() takes no status, so the cache is used for the unfiltered list alone, and just
    // while there is nothing to show.
    if (orderList.orders().isEmpty() && status.isEmpty()) {
        const QList<Order> cached = co_await a->cachedOrders();
        if (!self || !a || load != loads)
            co_return;
        if (!cached.isEmpty()) {
            orderList.setOrders(cached);
            emit changed();
        }
    }
    // A refresh over rows already on screen keeps them there without the loading state.
    isLoading = orderList.orders().isEmpty();
    errorText.clear();
    orderList.setCanAct(canAct());
    emit changed();

    // Both requests are on their way before either answer is awaited.
    ++inFlight;
    auto ordersTask = a->orders(status);
    auto paymentsTask = a->pendingPayments();
    std::optional<QList<Order>> orders;
    std::optional<QList<PendingPayment>> payments;
    // Separate try blocks let the payments be awaited even when the orders failed. An unset
    // optional marks a failure, which an empty list does not.
    try {
        orders = co_await std::move(ordersTask);
    } catch (const std::exception &) {
    }
    try {
        payments = co_await std::move(paymentsTask);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    // Counted down before the check for a newer load, so an overtaken load is taken off too.
    --inFlight;
    // A newer load (another filter, a refresh) owns the lists now.
    if (!a || load != loads) {
        emit changed();
        co_return;
    }
    if (orders && payments) {
        orderList.setOrders(*orders);
        paymentList.setPayments(*payments, a);
    } else {
        // Rows from the cache or an earlier load stay in place beside the error.
        errorText = loadFailed;
    }
    isLoading = false;
    emit changed();
}

void BookingsScreenModel::act(const QString &orderId)
{
    const auto order = orderList.find(orderId);
    ApiClient *a = api();
    // A second press while a change is on its way sends nothing more.
    if (!order || !a || !canAct() || orderList.isBusy(orderId))
        return;
    const auto action = bookings::cardAction(order->orderStatus);
    if (!action)
        return;
    // Set before the request is made, so a second press finds the row busy. The callback may
    // capture a bare `this` because _change() calls it only while the model lives.
    orderList.setBusy(orderId, true);
    fireAndForget(_change(a->setOrderStatus(orderId, action->action), action->success,
                          [this, orderId] { orderList.setBusy(orderId, false); }),
                  "booking action");
}

void BookingsScreenModel::verify(const QString &paymentId, bool approved)
{
    ApiClient *a = api();
    if (!a || !canAct() || paymentList.isBusy(paymentId))
        return;
    // Approving and rejecting share this mark, so while one is on its way the other is refused.
    paymentList.setBusy(paymentId, true);
    fireAndForget(_change(a->verifyPayment(paymentId, approved),
                          approved ? QStringLiteral("Payment approved") : QStringLiteral("Payment rejected"),
                          [this, paymentId] { paymentList.setBusy(paymentId, false); }),
                  "payment verification");
}

QCoro::Task<void> BookingsScreenModel::_change(QCoro::Task<void> request, QString message, std::function<void()> done)
{
    // The request, message and callback are taken by value because this coroutine goes on after
    // the caller has returned.
    QPointer self(this);
    try {
        co_await std::move(request);
        notify(message);
        // The reload is awaited before done(), so the row stays busy until it has ended. A failed
        // request skips it and leaves the rows as they were.
        if (self)
            co_await _load();
    } catch (const ApiException &e) {
        notify(e.message);
    } catch (const std::exception &) {
        notify(didNotWork);
    }
    if (self)
        done();
}

void BookingsScreenModel::openDetails(QQuickItem *context, const QString &orderId)
{
    // The sheet is known here just as a QObject, so its closed() signal is connected by name and
    // looked up at run time.
    QObject *sheet = OrderDetails::showOrderDetails(context, orderId);
    if (!sheet)
        return;
    // The connection goes with this model, so a sheet closed after the screen left changes nothing.
    connect(sheet, SIGNAL(closed()), this, SLOT(load()));
}
