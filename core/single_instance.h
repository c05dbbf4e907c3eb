#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class ApplicationAdaptor;

// One running app per desktop session. The first launch takes the app's name on the session bus
// and answers the freedesktop application interface there; a later launch finds the name taken,
// asks the running app to come forward (and to open a conversation, when it was given one) and
// then has nothing more to do.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process holds the name and runs the app
        Forwarded, // the running app was asked to come forward; this process should exit
        Alone,     // no session bus: run without the guarantee
    };

    explicit SingleInstance(QDBusConnection bus, QString busName = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name, or hands `conversationId` (may be empty) to whoever holds it.
    Role claim(const QString &conversationId = QString());
    Role role() const { return current; }

    // The conversation asked for on the command line ("--conversation ID"); empty when none.
    static QString conversationArgument(const QStringList &arguments);
    // Whether an id coming from outside is worth handing to the store.
    static bool plausibleConversationId(const QString &id);

    // The action that opens a conversation, named on the bus as the interface asks.
    static inline const QString openAction = QStringLiteral("open-conversation");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Application");

signals:
    // Another launch (or the launcher) asked the app to show its window.
    void activated();
    // Another launch asked for this conversation; `activated` has been sent just before.
    void conversationRequested(QString conversationId);

private:
    friend class ApplicationAdaptor;
    bool takeName();
    bool forward(const QString &conversationId);
    void receive(const QString &conversationId);

    QDBusConnection bus;
    QString busName;
    QString path;
    ApplicationAdaptor *adaptor = nullptr;
    bool exported = false;
    Role current = Role::Alone;
};
