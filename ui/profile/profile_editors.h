#pragma once

#include "json.h"
#include "models/staff.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <optional>

class ApiClient;
class ProfileModel;
class InboxApp;

// What both profile sheets share: one save at a time through the profile endpoint, with the
// refusal shown as the sheet's error line. The sheet owns its editor, so an answer after the sheet
// closed changes nothing shown.
class ProfileEditor : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    using QObject::QObject;

    bool busy() const { return isBusy; }
    QString errorText() const { return error; }

signals:
    void changed();
    // Saved: the sheet closes.
    void saved();

protected:
    // Sends `fields`; the returned staff record on success, none on a refusal (then shown with
    // `fallback` where the service gave no sentence) or when the editor is gone.
    QCoro::Task<std::optional<Staff>> _submit(ApiClient *api, json::Fields fields, QString fallback);

private:
    bool isBusy = false;
    QString error;
};

// The "Your details" sheet: name, e-mail and phone, saved together; the service decides what it
// accepts.
class DetailsEditorModel : public ProfileEditor
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ProfileModel *page READ page WRITE setPage NOTIFY changed)
    Q_MOC_INCLUDE("profile/profile_model.h")
    Q_PROPERTY(QString name MEMBER nameText NOTIFY changed)
    Q_PROPERTY(QString email MEMBER emailText NOTIFY changed)
    Q_PROPERTY(QString phone MEMBER phoneText NOTIFY changed)
public:
    explicit DetailsEditorModel(QObject *parent = nullptr) : ProfileEditor(parent) {}

    ProfileModel *page() const { return profilePage; }
    // Taking the page fills the fields from its profile.
    void setPage(ProfileModel *page);

    Q_INVOKABLE void save();

private:
    QCoro::Task<void> _save();

    QPointer<ProfileModel> profilePage;
    QString nameText;
    QString emailText;
    QString phoneText;
};

// The "Change password" sheet.
class PasswordEditorModel : public ProfileEditor
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InboxApp *root MEMBER app NOTIFY changed)
    Q_MOC_INCLUDE("inbox_app.h")
    Q_PROPERTY(QString current MEMBER currentText NOTIFY changed)
    Q_PROPERTY(QString next MEMBER nextText NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
public:
    explicit PasswordEditorModel(QObject *parent = nullptr) : ProfileEditor(parent) {}

    bool valid() const;

    Q_INVOKABLE void save();

private:
    QCoro::Task<void> _save();

    QPointer<InboxApp> app;
    QString currentText;
    QString nextText;
};
