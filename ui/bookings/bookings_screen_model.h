#pragma once

#include "bookings/booking_list_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <functional>

class ApiClient;

// The bookings screen's state: both tabs' lists, loading and error, the status filter, and the
// actions on a booking or a payment proof.
class BookingsScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderListModel *orders READ orders CONSTANT)
    Q_PROPERTY(PaymentListModel *payments READ payments CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // A load is on its way (also while the last list stays on screen).
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(int orderCount READ orderCount NOTIFY changed)
    Q_PROPERTY(int paymentCount READ paymentCount NOTIFY changed)
    Q_PROPERTY(bool canAct READ canAct NOTIFY changed)
public:
    explicit BookingsScreenModel(QObject *parent = nullptr);

    // The session's client; the application root's when none was given.
    ApiClient *api() const;
    void setApi(ApiClient *api);

    OrderListModel *orders() { return &orderList; }
    PaymentListModel *payments() { return &paymentList; }
    bool loading() const { return isLoading; }
    bool refreshing() const { return inFlight > 0; }
    QString error() const { return errorText; }
    QString status() const { return filter; }
    // Choosing a filter reloads; the list on screen stays until the new one arrives.
    void setStatus(const QString &status);
    int orderCount() const { return int(orderList.orders().size()); }
    int paymentCount() const { return int(paymentList.payments().size()); }
    bool canAct() const;

    // The card's button: "Confirm" or "Complete" by the booking's status.
    Q_INVOKABLE void act(const QString &orderId);
    Q_INVOKABLE void verify(const QString &paymentId, bool approved);
    // Opens the booking in the details sheet; the lists reload when it closes.
    Q_INVOKABLE void openDetails(QQuickItem *context, const QString &orderId);

    QCoro::Task<void> _load();

public slots:
    void load();

signals:
    void changed();

private:
    // Awaits one change the screen asked for and says how it went in a toast; the lists reload
    // after a change that worked. `done` runs at the end while the screen is still shown.
    QCoro::Task<void> _change(QCoro::Task<void> request, QString message, std::function<void()> done);

    QPointer<ApiClient> client;
    OrderListModel orderList;
    PaymentListModel paymentList;
    bool isLoading = true;
    QString errorText;
    QString filter;
    int loads = 0; // only the newest load writes the lists
    int inFlight = 0;
};
