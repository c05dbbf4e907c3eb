#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

// A two-way channel of asynchronous method calls between the app and its native side. Each call
// is a method name and one value: null, bool, integer, string, list or string-keyed map of these.
// Calls and results cross the channel in the encoding of `ChannelCodec`, so both sides only ever
// see those value types.

// The other side answered with an error.
class ChannelError : public std::runtime_error
{
public:
    ChannelError(QString code, QString message = {}, QVariant details = {});
    QString code;
    QString message;
    QVariant details;
};

// Nobody on the other side handles the channel (or that method).
class MissingPluginError : public std::runtime_error
{
public:
    explicit MissingPluginError(const QString &what);
};

// The standard encoding of method calls, values and results.
namespace ChannelCodec {
// Throws std::invalid_argument for a value outside the channel's types.
QByteArray encodeValue(const QVariant &value);
// Throws std::invalid_argument for malformed bytes.
QVariant decodeValue(const QByteArray &bytes);
QByteArray encodeCall(const QString &method, const QVariant &argument);
std::pair<QString, QVariant> decodeCall(const QByteArray &bytes);
QByteArray encodeSuccess(const QVariant &result);
QByteArray encodeError(const QString &code, const QString &message, const QVariant &details);
// Returns the result, or throws the ChannelError the envelope holds.
QVariant decodeResult(const QByteArray &bytes);
} // namespace ChannelCodec

class MethodChannel : public QObject
{
    Q_OBJECT
public:
    // Handles one call and answers its result; throws ChannelError to answer an error and
    // MissingPluginError for a method it does not know.
    using Handler = std::function<QCoro::Task<QVariant>(QString method, QVariant argument)>;

    explicit MethodChannel(QString name, QObject *parent = nullptr);

    const QString name;

    // App side: calls the native side. Throws MissingPluginError when no native side is attached
    // or it does not know the method, ChannelError when it answers an error.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant argument = QVariant());
    // App side: the handler of calls from the native side; an empty handler removes it.
    // `owner` lets a later removal tell whether the handler is still the one it installed.
    void setMethodCallHandler(Handler handler, const void *owner = nullptr);
    // Removes the handler only when `owner` installed the current one.
    void removeMethodCallHandler(const void *owner);
    bool hasMethodCallHandler() const { return bool(appHandler); }

    // Native side: attaches (or, with an empty handler, detaches) the native implementation.
    void setNativeHandler(Handler handler);
    // Native side: calls the app. Throws MissingPluginError when the app installed no handler.
    QCoro::Task<QVariant> invokeApp(QString method, QVariant argument = QVariant());

    // The app's channel to its push and notification code.
    static MethodChannel &push();

private:
    static QCoro::Task<QByteArray> deliver(Handler handler, QByteArray call);
    Handler appHandler;
    const void *appHandlerOwner = nullptr;
    Handler nativeHandler;
};
