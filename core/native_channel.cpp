/*
 * Encodes calls, values and results as bytes and back, and runs method calls in both directions.
 * invokeMethod and invokeApp encode the call, deliver decodes it, awaits the handler and encodes
 * the answer, and decodeResult turns that answer into a value or an exception for the caller. put
 * and Reader mirror each other, so a change of layout in one needs the same change in the other.
 */
#include "native_channel.h"

#include <QtEndian>

// The base class is built first, so it reads code and message before they are moved into the
// members. what() gives for example "unavailable: no session bus", or just the code when the
// message is empty.
ChannelError::ChannelError(QString code, QString message, QVariant details)
    : std::runtime_error((code + (message.isEmpty() ? QString() : QStringLiteral(": ") + message)).toStdString()),
      code(std::move(code)), message(std::move(message)), details(std::move(details))
{
}

MissingPluginError::MissingPluginError(const QString &what) : std::runtime_error(what.toStdString()) {}

namespace {

// The byte that opens each value. True and False carry the value in the tag itself and have no
// payload.
enum Tag : char { Null = 0, True = 1, False = 2, Integer = 3, String = 4, List = 5, Map = 6 };
enum Envelope : char { Success = 0, Failure = 1, NotImplemented = 2 };

void putCount(QByteArray &out, quint32 n)
{
    char raw[4];
    qToLittleEndian(n, raw);
    out.append(raw, 4);
}

void putString(QByteArray &out, const QString &text)
{
    // The count is of UTF-8 bytes, not characters: "é" is written as the count 2 and then two
    // bytes.
    const QByteArray utf8 = text.toUtf8();
    putCount(out, quint32(utf8.size()));
    out.append(utf8);
}

void put(QByteArray &out, const QVariant &value, int depth)
{
    // The outermost value has depth 0, so depth 64 still passes and 65 throws. Reader::value has
    // the same limit, so a value encoded here is not refused there for its depth.
    if (depth > 64)
        throw std::invalid_argument("channel value nested too deeply");
    // A null QString has its own type id, so it goes on to the String case and arrives as an empty
    // string, not as null.
    if (!value.isValid() || (value.isNull() && value.typeId() == QMetaType::Nullptr)) {
        out.append(char(Null));
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.append(char(value.toBool() ? True : False));
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULongLong: {
        // Integers travel as signed 64 bits, so an unsigned value above 9223372036854775807 is
        // refused rather than turned negative. Smaller types widen without loss and come back as
        // qint64.
        if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw std::invalid_argument("channel integer out of range");
        out.append(char(Integer));
        char raw[8];
        qToLittleEndian(value.toLongLong(), raw);
        out.append(raw, 8);
        return;
    }
    case QMetaType::QString:
        out.append(char(String));
        putString(out, value.toString());
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // A QStringList takes this path too, and so comes back as a QVariantList.
        const QVariantList list = value.toList();
        out.append(char(List));
        putCount(out, quint32(list.size()));
        for (const QVariant &item : list)
            put(out, item, depth + 1);
        return;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        out.append(char(Map));
        putCount(out, quint32(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            putString(out, it.key());
            put(out, it.value(), depth + 1);
        }
        return;
    }
    default:
        throw std::invalid_argument(std::string("not a channel value: ") + value.typeName());
    }
}

// A cursor over one message. It holds a reference, so the bytes must outlive it.
struct Reader
{
    const QByteArray &bytes;
    qsizetype pos = 0;

    void need(qsizetype n)
    {
        // Subtracting from the size avoids the overflow that pos + n could have.
        if (n < 0 || bytes.size() - pos < n)
            throw std::invalid_argument("channel message cut short");
    }
    char tag()
    {
        need(1);
        return bytes.at(pos++);
    }
    quint32 count()
    {
        need(4);
        const quint32 n = qFromLittleEndian<quint32>(bytes.constData() + pos);
        pos += 4;
        return n;
    }
    QString string()
    {
        const quint32 n = count();
        need(qsizetype(n));
        const QString text = QString::fromUtf8(bytes.constData() + pos, qsizetype(n));
        pos += qsizetype(n);
        return text;
    }
    QVariant value(int depth)
    {
        if (depth > 64)
            throw std::invalid_argument("channel value nested too deeply");
        switch (tag()) {
        case Null: return QVariant();
        case True: return true;
        case False: return false;
        case Integer: {
            need(8);
            const qint64 n = qFromLittleEndian<qint64>(bytes.constData() + pos);
            pos += 8;
            return QVariant::fromValue(n);
        }
        case String: return string();
        case List: {
            const quint32 n = count();
            QVariantList list;
            // Nothing is reserved from the count: a message that claims more items than it holds
            // fails in need() once the bytes run out, since each item takes at least its tag byte.
            for (quint32 i = 0; i < n; ++i)
                list.append(value(depth + 1));
            return list;
        }
        case Map: {
            const quint32 n = count();
            QVariantMap map;
            for (quint32 i = 0; i < n; ++i) {
                // The key needs its own statement, because the order in which function arguments
                // are evaluated is not fixed. A repeated key keeps its last value.
                const QString key = string();
                map.insert(key, value(depth + 1));
            }
            return map;
        }
        default:
            throw std::invalid_argument("unknown channel value tag");
        }
    }
    void end() const
    {
        if (pos != bytes.size())
            throw std::invalid_argument("trailing bytes after channel message");
    }
};

} // namespace

QByteArray ChannelCodec::encodeValue(const QVariant &value)
{
    QByteArray out;
    put(out, value, 0);
    return out;
}

QVariant ChannelCodec::decodeValue(const QByteArray &bytes)
{
    Reader r{bytes};
    QVariant v = r.value(0);
    // Leftover bytes are an error, so two values in a row do not pass as one.
    r.end();
    return v;
}

QByteArray ChannelCodec::encodeCall(const QString &method, const QVariant &argument)
{
    QByteArray out;
    putString(out, method);
    put(out, argument, 0);
    return out;
}

std::pair<QString, QVariant> ChannelCodec::decodeCall(const QByteArray &bytes)
{
    Reader r{bytes};
    QString method = r.string();
    QVariant argument = r.value(0);
    r.end();
    return {method, argument};
}

QByteArray ChannelCodec::encodeSuccess(const QVariant &result)
{
    QByteArray out(1, char(Success));
    put(out, result, 0);
    return out;
}

QByteArray ChannelCodec::encodeError(const QString &code, const QString &message, const QVariant &details)
{
    QByteArray out(1, char(Failure));
    putString(out, code);
    putString(out, message);
    put(out, details, 0);
    return out;
}

QVariant ChannelCodec::decodeResult(const QByteArray &bytes)
{
    Reader r{bytes};
    switch (r.tag()) {
    case Success: {
        QVariant v = r.value(0);
        r.end();
        return v;
    }
    case Failure: {
        const QString code = r.string();
        const QString message = r.string();
        QVariant details = r.value(0);
        r.end();
        throw ChannelError(code, message, details);
    }
    case NotImplemented:
        throw MissingPluginError(QStringLiteral("method not implemented"));
    default:
        throw std::invalid_argument("unknown channel result");
    }
}

MethodChannel::MethodChannel(QString channelName, QObject *parent) : QObject(parent), name(std::move(channelName)) {}

MethodChannel &MethodChannel::push()
{
    static MethodChannel channel(QStringLiteral("app.tolvan.inbox/push"));
    return channel;
}

void MethodChannel::setMethodCallHandler(Handler handler, const void *owner)
{
    // The owner is chosen by testing appHandler, since the parameter has been moved from by then.
    // An empty handler clears the owner too.
    appHandler = std::move(handler);
    appHandlerOwner = appHandler ? owner : nullptr;
}

void MethodChannel::removeMethodCallHandler(const void *owner)
{
    // When B has replaced A's handler, a late removal by A finds another owner and leaves B's in
    // place.
    if (appHandler && appHandlerOwner == owner)
        setMethodCallHandler({});
}
void MethodChannel::setNativeHandler(Handler handler) { nativeHandler = std::move(handler); }

// Static and with parameters by value, so the coroutine keeps its own handler and call across the
// await and does not depend on the channel.
QCoro::Task<QByteArray> MethodChannel::deliver(Handler handler, QByteArray call)
{
    QByteArray answer;
    try {
        const auto [method, argument] = ChannelCodec::decodeCall(call);
        answer = ChannelCodec::encodeSuccess(co_await handler(method, argument));
    } catch (const ChannelError &e) {
        // The two channel errors derive from std::exception, so they must be caught before it. The
        // last catch also takes calls that cannot be decoded and results that cannot be encoded,
        // and answers them with the code "error".
        answer = ChannelCodec::encodeError(e.code, e.message, e.details);
    } catch (const MissingPluginError &) {
        answer = QByteArray(1, char(NotImplemented));
    } catch (const std::exception &e) {
        answer = ChannelCodec::encodeError(QStringLiteral("error"), QString::fromUtf8(e.what()), QVariant());
    }
    co_return answer;
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant argument)
{
    if (!nativeHandler)
        throw MissingPluginError(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, name));
    const QByteArray call = ChannelCodec::encodeCall(method, argument);
    // The handler is copied: the native side may detach itself while the call runs.
    const QByteArray answer = co_await deliver(nativeHandler, call);
    co_return ChannelCodec::decodeResult(answer);
}

QCoro::Task<QVariant> MethodChannel::invokeApp(QString method, QVariant argument)
{
    if (!appHandler)
        throw MissingPluginError(QStringLiteral("No handler for method %1 on channel %2").arg(method, name));
    const QByteArray call = ChannelCodec::encodeCall(method, argument);
    // As in invokeMethod, deliver gets a copy, so the app may replace or remove its handler during
    // the await.
    const QByteArray answer = co_await deliver(appHandler, call);
    co_return ChannelCodec::decodeResult(answer);
}
