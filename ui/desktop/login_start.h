#pragma once

#include <QObject>
#include <QQmlEngine>

// The profile page's "Start when I log in" switch: the app's autostart entry, read afresh each
// time the page asks.
class LoginStart : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LoginStart)
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
public:
    static LoginStart *create(QQmlEngine *, QJSEngine *);

    bool enabled() const;
    // Writes or removes the entry; a folder that cannot be changed leaves the switch as it was
    // and says so in a toast.
    Q_INVOKABLE void setEnabled(bool on);
    // The entry may have been changed outside the app.
    Q_INVOKABLE void reload() { emit changed(); }

    static inline const QString failure = QStringLiteral("Starting at log-in could not be changed");

signals:
    void changed();

private:
    explicit LoginStart(QObject *parent = nullptr) : QObject(parent) {}
};
