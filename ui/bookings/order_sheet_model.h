#pragma once

#include "models/bookings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantMap>
#include <optional>

class ApiClient;

// Opens the booking details sheet from anywhere: the bookings screen's cards and the customer
// panel's booking rows.
class OrderDetails : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Bookings)
    QML_SINGLETON
public:
    static OrderDetails *create(QQmlEngine *engine, QJSEngine *) { return new OrderDetails(engine); }

    // Opens the sheet over the window of `context` and gives it back; its closed() signal says
    // when it is done (it deletes itself after that). None when `context` is not on screen.
    Q_INVOKABLE static QObject *showOrderDetails(QQuickItem *context, const QString &orderId);

private:
    explicit OrderDetails(QObject *parent = nullptr) : QObject(parent) {}
};

// The details sheet's state: one booking in full, read only.
class OrderSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString orderId READ orderId WRITE setOrderId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
public:
    explicit OrderSheetModel(QObject *parent = nullptr);

    ApiClient *api() const;
    void setApi(ApiClient *api);

    QString orderId() const { return id; }
    // Setting the booking loads it.
    void setOrderId(const QString &orderId);
    bool loading() const { return isLoading; }
    QString error() const { return errorText; }
    // The content shows only with a booking and no error.
    bool ready() const { return detail.has_value() && errorText.isEmpty() && !isLoading; }
    QVariantMap view() const { return shown; }

    Q_INVOKABLE void load();
    // Puts `text` on the clipboard and says so in a toast.
    Q_INVOKABLE void copy(const QString &text, const QString &toast);

    // Everything the sheet shows, as text ready to draw; relative receipt addresses are resolved
    // against `api`.
    static QVariantMap viewOf(const OrderDetail &detail, const ApiClient *api);

signals:
    void changed();

private:
    QCoro::Task<void> _load();

    QPointer<ApiClient> client;
    QString id;
    bool isLoading = true;
    QString errorText;
    std::optional<OrderDetail> detail;
    QVariantMap shown;
    int loads = 0;
};
