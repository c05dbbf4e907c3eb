#pragma once

#include "models/account.h"
#include "models/staff.h"
#include "profile/profile_lists.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>
#include <optional>

class InboxApp;

// The profile page's state: who is signed in, the workspaces, the business's alert types, the
// registered devices, and the ways out (workspace switch, sign-out) that must not drop a reply
// still waiting in the outbox. Lives exactly as long as the page; every answer that arrives after
// the page closed is dropped.
class ProfileModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InboxApp *root READ root WRITE setRoot NOTIFY changed)
    Q_MOC_INCLUDE("inbox_app.h")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString phoneLine READ phoneLine NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString roleBadge READ roleBadge NOTIFY changed)
    Q_PROPERTY(QString roleAccess READ roleAccess NOTIFY changed)
    Q_PROPERTY(QString roleTitle READ roleTitle NOTIFY changed)
    Q_PROPERTY(QVariantList permissions READ permissions NOTIFY changed)
    Q_PROPERTY(FieldListModel *workspaces READ workspaces CONSTANT)
    Q_PROPERTY(QString currentWorkspace READ currentWorkspace NOTIFY changed)
    Q_PROPERTY(FieldListModel *alerts READ alerts CONSTANT)
    Q_PROPERTY(bool alertsEditable READ alertsEditable NOTIFY changed)
    Q_PROPERTY(FieldListModel *devices READ devices CONSTANT)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString privacyAddress READ privacyAddress NOTIFY changed)
    Q_PROPERTY(QString termsAddress READ termsAddress NOTIFY changed)
    Q_PROPERTY(int unsent READ unsent NOTIFY changed)
    Q_PROPERTY(bool leaving READ leaving NOTIFY changed)
public:
    explicit ProfileModel(QObject *parent = nullptr);

    InboxApp *root() const { return app; }
    // Setting the root loads the page once.
    void setRoot(InboxApp *root);

    bool loading() const { return isLoading; }
    bool uploading() const { return isUploading; }
    QString errorText() const { return error; }
    bool hasProfile() const { return profile.has_value(); }
    QString name() const;
    QString email() const;
    QString phoneLine() const;
    // The phone as stored, "" when there is none.
    QString phone() const { return profile && profile->phone ? *profile->phone : QString(); }
    QString avatarUrl() const;
    QString roleBadge() const;
    QString roleAccess() const;
    QString roleTitle() const;
    QVariantList permissions() const;
    FieldListModel *workspaces() const { return workspaceRows; }
    QString currentWorkspace() const { return current.value_or(QString()); }
    FieldListModel *alerts() const { return alertRows; }
    bool alertsEditable() const;
    FieldListModel *devices() const { return deviceRows; }
    QString version() const;
    QString privacyAddress() const;
    QString termsAddress() const;
    int unsent() const { return unsentCount; }
    bool leaving() const { return isLeaving; }

    // The rows of the page's lists call these with their own fields.
    Q_INVOKABLE void switchTo(const QString &slug);
    Q_INVOKABLE void toggleAlert(const QString &key, bool value);
    Q_INVOKABLE void revoke(const QString &id);
    // The picture change: the camera button begins it, the file dialog ends it either way.
    Q_INVOKABLE bool beginPicture();
    Q_INVOKABLE void changePicture(const QUrl &file);
    Q_INVOKABLE void cancelPicture();
    // Counts the replies still waiting in the outbox (the sign-out and switch dialogs show it).
    Q_INVOKABLE void countUnsent();
    // Tries to send the waiting replies; leaves (signs out, or switches to `slug`) only when none is
    // left, else says how many still wait.
    Q_INVOKABLE void sendThenSignOut();
    Q_INVOKABLE void sendThenSwitch(const QString &slug);
    // Switches even though replies wait: the person chose to drop them.
    Q_INVOKABLE void forceSwitch(const QString &slug);
    Q_INVOKABLE void signOut();

    // An editor saved the staff record; it becomes the page's profile.
    void takeProfile(const Staff &staff);

signals:
    void changed();
    // A switch was asked for while replies wait: the page asks before going on.
    void unsentBeforeSwitch(QString slug, int count);

private:
    QCoro::Task<void> _load();
    // One request of the load: its failure is noted, none is answered, and the rest still loads.
    template<typename T>
    QCoro::Task<std::optional<T>> _part(QCoro::Task<T> request);
    QCoro::Task<void> _switchTo(QString slug, bool checkOutbox);
    QCoro::Task<void> _toggleAlert(QString key, bool value);
    QCoro::Task<void> _revoke(QString id);
    QCoro::Task<void> _changePicture(QUrl file);
    QCoro::Task<int> _countUnsent();
    QCoro::Task<void> _flushThen(std::optional<QString> switchTo);
    void setAlertEnabled(const QString &key, bool value);

    QPointer<InboxApp> app;
    std::optional<Staff> profile;
    std::optional<QString> current;
    FieldListModel *workspaceRows;
    FieldListModel *alertRows;
    FieldListModel *deviceRows;
    bool isLoading = true;
    bool isUploading = false;
    bool isLeaving = false;
    QString error;
    int unsentCount = 0;
};
