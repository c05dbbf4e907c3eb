/*
 * Decides whether this process runs the app or hands its request to a copy already running, with
 * ownership of a D-Bus name as the test. claim() exports the object, tries to take the name, and
 * otherwise calls the holder. In the holder that call arrives at ApplicationAdaptor, which passes
 * it to receive(), and receive() turns it into signals. The role found by claim() also tells the
 * destructor whether there is a name to give back.
 */
#include "single_instance.h"

#include "desktop_identity.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInstance, "tolvan.instance", QtInfoMsg)

// The application interface as launchers and other copies of the app call it.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // The owner is also the QObject parent, so it deletes the adaptor and the plain pointer stays
    // valid for the adaptor's life.
    explicit ApplicationAdaptor(SingleInstance *owner) : QDBusAbstractAdaptor(owner), owner(owner) {}

public slots:
    void Activate(const QVariantMap &) { owner->receive(QString()); }
    // The app opens no files or links: being asked to is being asked to come forward.
    void Open(const QStringList &, const QVariantMap &) { owner->receive(QString()); }
    void ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &)
    {
        // An unknown action still brings the window forward; only its parameters are ignored.
        if (name != SingleInstance::openAction) {
            owner->receive(QString());
            return;
        }
        // value(0) gives an invalid QVariant for an empty list. That ends as an empty id below,
        // which activates the app without opening a conversation.
        QVariant value = parameter.value(0);
        // An element of a D-Bus variant list may still be wrapped, as forward() sends it, so the
        // inner value is taken out before its type is tested.
        if (value.canConvert<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        owner->receive(value.typeId() == QMetaType::QString ? value.toString() : QString());
    }

private:
    SingleInstance *owner;
};

SingleInstance::SingleInstance(QDBusConnection connection, QString name, QObject *parent)
    : QObject(parent), bus(std::move(connection)), busName(name.isEmpty() ? desktop::appId() : std::move(name)),
      path(desktop::objectPath())
{
    // ExportAdaptors publishes the adaptors that are children of this object, so the adaptor has
    // to exist before claim() registers the object.
    adaptor = new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    // The name goes before the object. In the other order a new launch could find the name held
    // with nothing behind it to answer.
    if (current == Role::Primary) {
        bus.unregisterService(busName);
    }
    if (exported)
        bus.unregisterObject(path);
}

// Tries in turn to take the name, to forward, and to take the name once more. Each outcome is
// stored in current, which role() returns and the destructor relies on. A repeated call does not
// export the object a second time.
SingleInstance::Role SingleInstance::claim(const QString &conversationId)
{
    if (!bus.isConnected()) {
        qCInfo(lcInstance) << "no session bus; another copy of the app cannot be found";
        return current = Role::Alone;
    }
    // The object answers before the name is ours, so a launch right behind this one is heard.
    if (!exported)
        exported = bus.registerObject(path, this, QDBusConnection::ExportAdaptors);
    if (takeName())
        return current = Role::Primary;
    if (forward(conversationId))
        return current = Role::Forwarded;
    // The holder quit between the two steps: the name is free again.
    if (takeName())
        return current = Role::Primary;
    qCWarning(lcInstance) << "the running copy does not answer; going on alone";
    return current = Role::Alone;
}

bool SingleInstance::takeName()
{
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return false;
    // Without queueing, a taken name is refused at once; a queued request could make this process
    // the owner later, after it had forwarded its request. Disallowing replacement keeps another
    // copy from taking the name over while this one runs.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        names->registerService(busName, QDBusConnectionInterface::DontQueueService,
                               QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool SingleInstance::forward(const QString &conversationId)
{
    QDBusMessage call;
    if (conversationId.isEmpty()) {
        // The signatures must match the freedesktop interface: Activate takes one map of platform
        // data, ActivateAction takes a name, a list of variants and that map. Both maps are sent
        // empty.
        call = QDBusMessage::createMethodCall(busName, path, interfaceName, QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(busName, path, interfaceName, QStringLiteral("ActivateAction"));
        call << openAction << QVariantList{QVariant::fromValue(QDBusVariant(conversationId))} << QVariantMap();
    }
    // Events keep flowing while waiting, so a copy in this same process could answer too.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, 5000);
    // An error reply and the 5000 ms timeout both end here. A normal reply shows only that the
    // call was taken, since receive() may still ignore the id.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcInstance) << "the running copy did not take the request:" << reply.errorMessage();
        return false;
    }
    return true;
}

void SingleInstance::receive(const QString &conversationId)
{
    // Emitted for every request, even one whose id is rejected below, so the window comes forward
    // in any case.
    emit activated();
    if (conversationId.isEmpty())
        return;
    if (!plausibleConversationId(conversationId)) {
        qCInfo(lcInstance) << "a request for an unusable conversation id was ignored";
        return;
    }
    qCInfo(lcInstance) << "asked to open a conversation";
    emit conversationRequested(conversationId);
}

// Starts at 1 to skip the program path and returns at the first match. An option standing last
// without a value is passed over.
QString SingleInstance::conversationArgument(const QStringList &arguments)
{
    const QString option = QStringLiteral("--conversation");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == option && i + 1 < arguments.size())
            return arguments.at(i + 1).trimmed();
        if (a.startsWith(option + QLatin1Char('=')))
            return a.mid(option.size() + 1).trimmed();
    }
    return QString();
}

// Checks form only: 1 to 200 UTF-16 units without spaces or control characters. "abc" passes and
// "a b" does not; whether such a conversation exists is not tested.
bool SingleInstance::plausibleConversationId(const QString &id)
{
    if (id.isEmpty() || id.size() > 200)
        return false;
    for (const QChar c : id) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

#include "single_instance.moc"
