#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// Local notifications, the icon badge and the notification permission of the whole run.
class Notifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool permissionGranted READ isPermissionGranted NOTIFY changed)
public:
    using QObject::QObject;

    // The one notifier of the run, made by createNotifier() on first use.
    static Notifier *instance();

    // Never fails; grants the permission flag on a token or "pending".
    virtual QCoro::Task<void> requestPermission() = 0;
    // Fire and forget; never fail.
    virtual void show(std::optional<QString> body, std::optional<QString> conversationId,
                      std::optional<QString> title) = 0;
    virtual void badge(int count) = 0;

    Q_INVOKABLE void askPermission();
    bool isPermissionGranted() const { return permissionGranted; }

signals:
    void changed();

protected:
    // Only ever moves from false to true.
    void grantPermission();

private:
    bool permissionGranted = false;
};

Notifier *createNotifier();
