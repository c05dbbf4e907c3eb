#pragma once

#include "bookings/keyed_list_model.h"
#include "models/bookings.h"

#include <QQmlEngine>

class ApiClient;

// The bookings of the first tab, in the order the service (or the cache) gave them.
class OrderListModel : public KeyedListModel<Order>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the bookings screen")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NumberRole,
        CustomerRole,
        TourRole,
        StatusRole,
        LabelRole,
        ColourRole,
        LineRole,
        AmountRole,
        ActionRole,
        BusyRole,
    };

    using KeyedListModel::KeyedListModel;

    void setOrders(const QList<Order> &orders) { replaceRows(orders); }
    const QList<Order> &orders() const { return rows; }
    std::optional<Order> find(const QString &id) const;

    // The viewer reads but is offered no action.
    void setCanAct(bool canAct);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const Order &o) const override { return o.id; }
    bool sameRow(const Order &a, const Order &b) const override;
    int busyRole() const override { return BusyRole; }

private:
    bool canAct = true;
};

// The payment proofs waiting for staff.
class PaymentListModel : public KeyedListModel<PendingPayment>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the bookings screen")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CustomerRole,
        DetailRole,
        AmountRole,
        ProofRole,
        BusyRole,
    };

    using KeyedListModel::KeyedListModel;

    // `api` turns a relative receipt address into one the image loader can fetch.
    void setPayments(const QList<PendingPayment> &payments, const ApiClient *api);
    const QList<PendingPayment> &payments() const { return rows; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const PendingPayment &p) const override { return p.id; }
    bool sameRow(const PendingPayment &a, const PendingPayment &b) const override;
    int busyRole() const override { return BusyRole; }
};
