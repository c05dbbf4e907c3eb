/*
 * Gives QML the rows of bookings and of pending payments, one field per role. The screen model
 * passes in whole lists, and data() words each field through the bookings and formats helpers when
 * a delegate asks for it. The rows and the set of busy ids live in the shared base class, to which
 * these classes supply the key, the comparison of two rows and the role values.
 */
#include "bookings/booking_list_models.h"

#include "api_client.h"
#include "bookings/booking_rules.h"
#include "formats.h"

// Returns a copy, so the caller's order stays valid when a reload replaces the rows.
std::optional<Order> OrderListModel::find(const QString &id) const
{
    const int row = rowOf(id);
    if (row < 0)
        return std::nullopt;
    return rows.at(row);
}

void OrderListModel::setCanAct(bool can)
{
    if (can == canAct)
        return;
    canAct = can;
    // The action label of each row depends on this flag, so the whole range is announced, for that
    // role alone. With no rows the last index would be -1, hence the test.
    if (!rows.isEmpty())
        emit dataChanged(index(0), index(int(rows.size()) - 1), {ActionRole});
}

bool OrderListModel::sameRow(const Order &a, const Order &b) const
{
    // These fields stand behind the displayed roles. One that data() starts to use belongs here
    // too, or a row differing in it alone counts as unchanged.
    return a.orderNumber == b.orderNumber && a.customerName == b.customerName && a.tourName == b.tourName
           && a.orderStatus == b.orderStatus && a.paymentStatus == b.paymentStatus && a.totalAmount == b.totalAmount
           && a.paxAdult == b.paxAdult && a.paxChild == b.paxChild && a.paxInfant == b.paxInfant && a.date == b.date
           && a.startTime == b.startTime;
}

QVariant OrderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const Order &o = rows.at(index.row());
    switch (role) {
    case IdRole: return o.id;
    case NumberRole: return o.orderNumber;
    case CustomerRole: return o.customerName;
    case TourRole: return o.tourName;
    case StatusRole: return o.orderStatus;
    case LabelRole: return bookings::cardLabel(o.orderStatus);
    case ColourRole: return bookings::cardColour(o.orderStatus).value_or(QString());
    case LineRole: return bookings::cardLine(o);
    case AmountRole: return formats::amount(o.totalAmount);
    case ActionRole: {
        const auto action = bookings::cardAction(o.orderStatus);
        // An empty label means no button, whether the viewer may not act or the status offers
        // nothing: PAYMENT_SUBMITTED gives "Confirm" with canAct set and "" without it.
        return canAct && action ? action->button : QString();
    }
    case BusyRole: return busy.contains(o.id);
    }
    return {};
}

QHash<int, QByteArray> OrderListModel::roleNames() const
{
    // Delegates bind to these strings, so a rename here breaks them at run time, not at compile
    // time.
    return {{IdRole, "orderId"},         {NumberRole, "orderNumber"}, {CustomerRole, "customerName"},
            {TourRole, "tourName"},      {StatusRole, "status"},      {LabelRole, "statusLabel"},
            {ColourRole, "statusColour"}, {LineRole, "tripLine"},     {AmountRole, "amount"},
            {ActionRole, "actionLabel"}, {BusyRole, "busy"}};
}

void PaymentListModel::setPayments(const QList<PendingPayment> &payments, const ApiClient *api)
{
    QList<PendingPayment> resolved = payments;
    for (PendingPayment &p : resolved) {
        // Resolving before replaceRows means sameRow compares resolved addresses with resolved
        // ones. Without a client the address stays as received.
        if (p.proofUrl && api)
            p.proofUrl = api->resolve(*p.proofUrl);
    }
    replaceRows(resolved);
}

bool PaymentListModel::sameRow(const PendingPayment &a, const PendingPayment &b) const
{
    return a.orderNumber == b.orderNumber && a.customerName == b.customerName && a.amount == b.amount
           && a.method == b.method && a.proofUrl == b.proofUrl;
}

QVariant PaymentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const PendingPayment &p = rows.at(index.row());
    switch (role) {
    case IdRole: return p.id;
    case CustomerRole: return p.customerName;
    // Order "A-17" paid by "BANK_TRANSFER" reads "A-17 · bank transfer".
    case DetailRole: return p.orderNumber + QStringLiteral(" · ") + bookings::methodText(p.method);
    case AmountRole: return formats::amount(p.amount);
    case ProofRole: return p.proofUrl.value_or(QString());
    case BusyRole: return busy.contains(p.id);
    }
    return {};
}

QHash<int, QByteArray> PaymentListModel::roleNames() const
{
    return {{IdRole, "paymentId"}, {CustomerRole, "customerName"}, {DetailRole, "detail"},
            {AmountRole, "amount"},  {ProofRole, "proofUrl"},        {BusyRole, "busy"}};
}
