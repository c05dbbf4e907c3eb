/*
 * Puts a booking sheet on screen and supplies the data behind it. Showing a sheet builds the QML
 * component over a window's content, ties its lifetime to that window and to its closed() signal,
 * and opens it. Setting a booking id on the sheet's model starts a load; the answer is turned into
 * one map of finished text and tone numbers, and changed() tells the bindings to read again. Each
 * load takes a number, so that a late answer cannot overwrite a newer one.
 */
#include "bookings/order_sheet_model.h"

#include "api_client.h"
#include "app_bridge.h"
#include "bookings/booking_rules.h"
#include "formats.h"
#include "kit/toaster.h"
#include "task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Shown when a load fails without a message of its own, such as when there is no client.
const QString couldNotLoad = QStringLiteral("That booking could not be loaded");

// An absent text becomes an empty one, so the QML side tests for emptiness and never meets a
// missing value.
QString present(const std::optional<QString> &text) { return text.value_or(QString()); }

} // namespace

// Each guard returns null before anything is shown: no item, no engine, no window, or a component
// that fails to build, which is also logged. On success the sheet is already opening when the
// caller receives it, so the caller can still connect to closed().
QObject *OrderDetails::showOrderDetails(QQuickItem *context, const QString &orderId)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    QQuickWindow *window = context ? context->window() : nullptr;
    if (!engine || !window)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tolvan/Ui/bookings/OrderSheet.qml")));
    // The id and the visual parent are passed as initial properties so that they are in place
    // before the component completes. The context of the calling item becomes the creation
    // context.
    QObject *sheet = component.createWithInitialProperties(
        {{QStringLiteral("orderId"), orderId}, {QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}},
        qmlContext(context));
    if (!sheet) {
        qWarning() << "booking sheet:" << component.errorString();
        return nullptr;
    }
    // QObject ownership, separate from the visual parent given above: if the window's content goes
    // away while the sheet is open, the sheet goes with it.
    sheet->setParent(window->contentItem());
    // The signal is matched by name because the sheet is known here only as a QObject. Deleting
    // later lets other handlers of closed() finish with a live object.
    QObject::connect(sheet, SIGNAL(closed()), sheet, SLOT(deleteLater()));
    QMetaObject::invokeMethod(sheet, "open");
    return sheet;
}

OrderSheetModel::OrderSheetModel(QObject *parent) : QObject(parent) {}

// A client that was set and has since been destroyed reads as null through the QPointer, so the
// root's client takes over again.
ApiClient *OrderSheetModel::api() const
{
    if (client)
        return client;
    InboxApp *root = AppBridge::currentRoot();
    return root ? root->api() : nullptr;
}

void OrderSheetModel::setApi(ApiClient *api) { client = api; }

// Setting the same id again does nothing, so a retry has to call load() directly.
void OrderSheetModel::setOrderId(const QString &orderId)
{
    if (orderId == id)
        return;
    id = orderId;
    emit changed();
    load();
}

void OrderSheetModel::load() { fireAndForget(_load(), "booking details"); }

QCoro::Task<void> OrderSheetModel::_load()
{
    // The sheet may be deleted while the request is waiting; this pointer turns null then, and is
    // tested before any member is touched.
    QPointer self(this);
    QPointer<ApiClient> a = api();
    // Numbers this load. If load 1 is still waiting when a retry starts load 2, load 1 resumes
    // with 1 against 2 and leaves without writing; load 2 clears the loading flag.
    const int load = ++loads;
    isLoading = true;
    errorText.clear();
    emit changed();
    QString failure;
    std::optional<OrderDetail> answer;
    try {
        // Thrown so that a missing session takes the same path as a failed request.
        if (!a)
            throw std::runtime_error("no session");
        answer = co_await a->order(id);
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (const std::exception &) {
        failure = couldNotLoad;
    }
    // Closed, or "Try again" started a newer load.
    if (!self || load != loads)
        co_return;
    if (answer) {
        detail = answer;
        // The client may have gone during the wait; viewOf() accepts null and then keeps receipt
        // addresses as they came.
        shown = viewOf(*answer, a);
    } else {
        // The error must not stay empty here: after a failed reload the earlier booking is still
        // held, and ready() would report it as good content.
        errorText = failure.isEmpty() ? couldNotLoad : failure;
    }
    isLoading = false;
    emit changed();
}

void OrderSheetModel::copy(const QString &text, const QString &toast)
{
    QGuiApplication::clipboard()->setText(text);
    notify(toast);
}

// Builds the map from the booking alone, without touching a model's state. The keys are read by
// name in QML, so renaming one here means renaming it there.
QVariantMap OrderSheetModel::viewOf(const OrderDetail &d, const ApiClient *api)
{
    QVariantMap v;
    v.insert(QStringLiteral("tourName"), d.tourName);
    v.insert(QStringLiteral("orderNumber"), d.orderNumber);
    v.insert(QStringLiteral("statusLabel"), bookings::sheetLabel(d.orderStatus));
    v.insert(QStringLiteral("statusTone"), int(bookings::statusTone(d.orderStatus)));
    v.insert(QStringLiteral("paymentStatus"), d.paymentStatus.toLower());
    // Tones are stored as plain ints, which a QVariantMap carries to QML without registering the
    // enum.
    v.insert(QStringLiteral("paymentTone"), int(bookings::isPaid(d.paymentStatus) ? Tones::Success : Tones::Pending));
    v.insert(QStringLiteral("channel"), QStringLiteral("via ") + d.channel.toLower());
    // Matching part of the word in upper case accepts both "cancelled" and "CANCELED". The note
    // also needs a reason; without one it is empty.
    const bool cancelled = d.orderStatus.toUpper().contains(QLatin1String("CANCEL"));
    v.insert(QStringLiteral("cancelNote"), cancelled && d.cancelReason ? QStringLiteral("Cancelled: ") + *d.cancelReason : QString());
    v.insert(QStringLiteral("departs"), bookings::departs(d));
    v.insert(QStringLiteral("party"), bookings::partyWithSeats(d));
    v.insert(QStringLiteral("city"), present(d.city));
    v.insert(QStringLiteral("hasCity"), d.city.has_value());
    v.insert(QStringLiteral("pickup"), present(d.pickupLocation));
    v.insert(QStringLiteral("requests"), present(d.specialRequests));
    v.insert(QStringLiteral("customerName"), d.customerName);
    v.insert(QStringLiteral("customerPhone"), d.customerPhone);
    // The separator appears only with a non-empty email, so a phone number alone has no trailing
    // dot.
    v.insert(QStringLiteral("customerContact"),
             d.customerEmail && !d.customerEmail->isEmpty() ? d.customerPhone + QStringLiteral(" · ") + *d.customerEmail : d.customerPhone);

    QVariantList money;
    for (const bookings::MoneyLine &m : bookings::moneyLines(d)) {
        money.append(QVariantMap{{QStringLiteral("label"), m.label},
                                 {QStringLiteral("value"), m.value},
                                 {QStringLiteral("emphasised"), m.emphasised},
                                 {QStringLiteral("danger"), m.danger},
                                 {QStringLiteral("divider"), m.divider}});
    }
    v.insert(QStringLiteral("money"), money);
    v.insert(QStringLiteral("paidBy"), QStringLiteral("Paid by ") + bookings::methodText(d.paymentMethod));

    QVariantList payments;
    for (const PaymentLine &p : d.payments) {
        // Resolving needs both an address and a client. With an address but no client it stays as
        // received, and with no address the receipt is empty.
        const QString receipt = p.screenshotUrl && api ? api->resolve(*p.screenshotUrl) : present(p.screenshotUrl);
        payments.append(QVariantMap{
            {QStringLiteral("amount"), formats::money(p.amount)},
            {QStringLiteral("status"), p.status.toLower()},
            {QStringLiteral("tone"), int(bookings::paymentTone(p.status))},
            {QStringLiteral("detail"), bookings::joined({bookings::methodText(p.method), present(p.bankName),
                                                  formats::date(p.createdAt, {QStringLiteral("yMMMd"), QStringLiteral("jm")})})},
            {QStringLiteral("reference"), p.reference && !p.reference->isEmpty() ? QStringLiteral("Ref ") + *p.reference : QString()},
            {QStringLiteral("rejection"), present(p.rejectionReason)},
            {QStringLiteral("receipt"), receipt}});
    }
    v.insert(QStringLiteral("payments"), payments);

    QVariantList vouchers;
    for (const VoucherLine &voucher : d.vouchers) {
        vouchers.append(QVariantMap{
            {QStringLiteral("code"), voucher.voucherCode},
            {QStringLiteral("checkedIn"), voucher.checkedInAt ? QStringLiteral("Checked in ")
                                                                    + formats::date(*voucher.checkedInAt, {QStringLiteral("yMMMd"), QStringLiteral("jm")})
                                                              : QString()},
            {QStringLiteral("status"), voucher.status.toLower()},
            {QStringLiteral("tone"), int(bookings::voucherTone(voucher.status))}});
    }
    v.insert(QStringLiteral("vouchers"), vouchers);

    QVariantList history;
    for (const bookings::HistoryLine &h : bookings::historyLines(d)) {
        // The staff name is optional; without it the label stands alone, with no separator.
        history.append(QVariantMap{{QStringLiteral("label"), h.staff ? h.label + QStringLiteral(" · ") + *h.staff : h.label},
                                   {QStringLiteral("at"), formats::date(h.at, {QStringLiteral("MMMd"), QStringLiteral("jm")})}});
    }
    v.insert(QStringLiteral("history"), history);
    return v;
}
