/*
 * Checks the byte encoding that carries values between the app and the native side, and the
 * MethodChannel built on it. The codec tests are pure round trips and refusals: what encodes must
 * come back equal, and unsupported types or damaged bytes must throw std::invalid_argument. The
 * channel test then installs a small handler and checks that results, errors and missing handlers
 * reach the caller as distinct outcomes.
 */
#include "native_channel.h"
#include "wait.h"

#include <QDateTime>
#include <QTest>

class TestNativeChannel : public QObject
{
    Q_OBJECT
private slots:
    void valuesSurviveTheEncoding_data()
    {
        QTest::addColumn<QVariant>("value");
        // Null is a value of its own here, alone as well as inside a list or map, and must not
        // turn into an empty string or zero.
        QTest::newRow("null") << QVariant();
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("zero") << QVariant(qint64(0));
        QTest::newRow("negative") << QVariant(qint64(-42));
        // The largest 64-bit integer would lose digits if numbers passed through a double on the
        // way.
        QTest::newRow("large") << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("empty string") << QVariant(QString(""));
        QTest::newRow("arabic and emoji") << QVariant(QStringLiteral("مرحبا 👋"));
        QTest::newRow("list") << QVariant(QVariantList{qint64(1), QStringLiteral("two"), QVariant(), true});
        QTest::newRow("nested map") << QVariant(QVariantMap{
            {"callId", "c1"}, {"count", qint64(3)}, {"inner", QVariantMap{{"list", QVariantList{false}}}}, {"none", QVariant()}});
    }
    void valuesSurviveTheEncoding()
    {
        QFETCH(QVariant, value);
        const QVariant back = ChannelCodec::decodeValue(ChannelCodec::encodeValue(value));
        QCOMPARE(back, value);
        // A call carries the method name in front of the same value encoding, so each value is
        // also tried as an argument to show that the two parts are separated correctly.
        const auto [method, argument] = ChannelCodec::decodeCall(ChannelCodec::encodeCall(QStringLiteral("m"), value));
        QCOMPARE(method, QStringLiteral("m"));
        QCOMPARE(argument, value);
    }

    void otherTypesAreRefused_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("double") << QVariant(1.5);
        QTest::newRow("date") << QVariant(QDateTime::currentDateTime());
        QTest::newRow("bytes") << QVariant(QByteArray("x"));
        // The refusal has to reach into containers: the map itself is a supported type, but one
        // unsupported element makes the whole value invalid.
        QTest::newRow("double inside a map") << QVariant(QVariantMap{{"a", 2.5}});
    }
    void otherTypesAreRefused()
    {
        QFETCH(QVariant, value);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ChannelCodec::encodeValue(value));
    }

    void brokenBytesAreRefused()
    {
        const QByteArray whole = ChannelCodec::encodeValue(QVariantMap{{"title", "Salma"}, {"count", qint64(2)}});
        // Tries every truncation, from no bytes at all to one byte short of the whole. Each must
        // throw instead of yielding a partial map.
        for (qsizetype cut = 0; cut < whole.size(); ++cut)
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ChannelCodec::decodeValue(whole.left(cut)));
        // Surplus bytes count as an error too, so a decoded value has always used up its whole
        // input.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ChannelCodec::decodeValue(whole + 'x'));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ChannelCodec::decodeValue(QByteArray(1, char(99))));
    }

    void resultsAndErrorsCrossTheChannel()
    {
        MethodChannel channel(QStringLiteral("test"));
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, waitTask(channel.invokeMethod(QStringLiteral("register"))));
        // The outer lambda is no coroutine; it calls an inner one that captures nothing and takes
        // both arguments by value. They live in the coroutine's frame, so nothing dangles if it
        // outlasts the call.
        channel.setNativeHandler([](QString method, QVariant argument) -> QCoro::Task<QVariant> {
            return [](QString m, QVariant a) -> QCoro::Task<QVariant> {
                if (m == QLatin1String("echo"))
                    co_return a;
                if (m == QLatin1String("fail"))
                    throw ChannelError(QStringLiteral("denied"), QStringLiteral("no permission"), qint64(7));
                throw MissingPluginError(m);
            }(method, argument);
        });
        QCOMPARE(waitTask(channel.invokeMethod(QStringLiteral("echo"), QStringLiteral("hi"))), QVariant(QStringLiteral("hi")));
        // A try block is used instead of the macro because the fields of the error are compared,
        // not just its type.
        try {
            waitTask(channel.invokeMethod(QStringLiteral("fail")));
            QFAIL("no error");
        } catch (const ChannelError &e) {
            QCOMPARE(e.code, QStringLiteral("denied"));
            QCOMPARE(e.message, QStringLiteral("no permission"));
            QCOMPARE(e.details, QVariant(qint64(7)));
        }
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, waitTask(channel.invokeMethod(QStringLiteral("unknown"))));
        // A value outside the channel's types never reaches the other side.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, waitTask(channel.invokeMethod(QStringLiteral("echo"), 2.5)));
        // The two directions have separate handlers: one is set for calls to the native side, but
        // none for calls to the app.
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, waitTask(channel.invokeApp(QStringLiteral("apnsToken"), QStringLiteral("t"))));
    }
};

QTEST_GUILESS_MAIN(TestNativeChannel)
#include "tst_native_channel.moc"
