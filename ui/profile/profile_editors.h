#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class ProfileModel;
class InboxApp;

// The "Your details" sheet: name, e-mail and phone, saved together; the service decides what it
// accepts. The sheet owns the editor, so an answer after the sheet closed changes nothing shown.
class DetailsEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ProfileModel *page READ page WRITE setPage NOTIFY changed)
    Q_MOC_INCLUDE("profile/profile_model.h")
    Q_PROPERTY(QString name MEMBER nameText NOTIFY changed)
    Q_PROPERTY(QString email MEMBER emailText NOTIFY changed)
    Q_PROPERTY(QString phone MEMBER phoneText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    explicit DetailsEditorModel(QObject *parent = nullptr) : QObject(parent) {}

    ProfileModel *page() const { return profilePage; }
    // Taking the page fills the fields from its profile.
    void setPage(ProfileModel *page);
    bool busy() const { return isBusy; }
    QString errorText() const { return error; }

    Q_INVOKABLE void save();

signals:
    void changed();
    // Saved: the sheet closes.
    void saved();

private:
    QCoro::Task<void> _save();

    QPointer<ProfileModel> profilePage;
    QString nameText;
    QString emailText;
    QString phoneText;
    bool isBusy = false;
    QString error;
};

// The "Change password" sheet.
class PasswordEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InboxApp *root MEMBER app NOTIFY changed)
    Q_MOC_INCLUDE("inbox_app.h")
    Q_PROPERTY(QString current MEMBER currentText NOTIFY changed)
    Q_PROPERTY(QString next MEMBER nextText NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    explicit PasswordEditorModel(QObject *parent = nullptr) : QObject(parent) {}

    bool valid() const;
    bool busy() const { return isBusy; }
    QString errorText() const { return error; }

    Q_INVOKABLE void save();

signals:
    void changed();
    void saved();

private:
    QCoro::Task<void> _save();

    QPointer<InboxApp> app;
    QString currentText;
    QString nextText;
    bool isBusy = false;
    QString error;
};
