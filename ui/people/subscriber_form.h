#pragma once

#include "models/customers.h"
#include "models/staff.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <optional>

class ApiClient;
class PeopleModel;

// The subscriber editor: a new contact or an existing one, its labels, and the save.
class SubscriberForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString name READ getName WRITE setName NOTIFY changed)
    Q_PROPERTY(QString phone READ getPhone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(QString email READ getEmail WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString newLabel READ getNewLabel WRITE setNewLabel NOTIFY changed)
    Q_PROPERTY(QString lang READ getLang WRITE setLang NOTIFY changed)
    Q_PROPERTY(bool whatsappOptIn READ getOptIn WRITE setOptIn NOTIFY changed)
    Q_PROPERTY(QStringList tags READ getTags NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY changed)
    Q_PROPERTY(bool saving READ isSaving NOTIFY changed)
    Q_PROPERTY(QString error READ getError NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString phoneHint READ phoneHint NOTIFY changed)
    Q_PROPERTY(QString optInText READ optInText NOTIFY changed)
    Q_PROPERTY(QString tagRefusal READ tagRefusal NOTIFY changed)
public:
    explicit SubscriberForm(QObject *parent = nullptr);

    // Fills the form for the contact `contactId` of `people` (empty: a new contact).
    Q_INVOKABLE void edit(PeopleModel *people, const QString &contactId);
    // The same without a screen (tests and the review screen).
    void start(ApiClient *api, std::optional<Subscriber> contact, QStringList knownLabels);

    bool isNew() const { return !contact.has_value(); }
    QString title() const;
    QString getName() const { return name; }
    void setName(const QString &v) { set(name, v); }
    QString getPhone() const { return phone; }
    void setPhone(const QString &v);
    QString getEmail() const { return email; }
    void setEmail(const QString &v) { set(email, v); }
    QString getNewLabel() const { return newLabel; }
    void setNewLabel(const QString &v) { set(newLabel, v); }
    QString getLang() const { return lang; }
    void setLang(const QString &v) { set(lang, v); }
    bool getOptIn() const { return whatsappOptIn; }
    void setOptIn(bool on);
    QStringList getTags() const { return tags; }
    QStringList suggestions() const;
    bool isSaving() const { return saving; }
    QString getError() const { return error.value_or(QString()); }
    bool valid() const { return _valid(name, phone); }
    QString buttonText() const;
    QString phoneHint() const;
    QString optInText() const;
    // "" when the signed-in member may change labels, else the sentence that refuses it.
    QString tagRefusal() const;

    Q_INVOKABLE void addLabel(const QString &text);
    Q_INVOKABLE void removeLabel(const QString &text);
    Q_INVOKABLE void save();

    // The phone text trimmed, with everything but digits and "+" left out.
    static QString _cleanPhone(const QString &text);
    // A name, and at least eight digits in the phone.
    static bool _valid(const QString &name, const QString &phone);

signals:
    void changed();
    // The service took the contact; the sheet closes and the list reloads.
    void saved();

private:
    void set(QString &field, const QString &value);
    QCoro::Task<void> _save();

    QPointer<ApiClient> api;
    std::optional<Subscriber> contact;
    std::optional<Staff> staff;
    QStringList known;
    QString name, phone, email, newLabel;
    QStringList tags;
    QString lang = QStringLiteral("en");
    bool whatsappOptIn = true;
    bool saving = false;
    std::optional<QString> error;
};
