/*
 * Tests the notifier against a scripted native side on a real MethodChannel. Native plays the
 * other end: it records each call, answers "register" with a chosen value and can be told to fail.
 * Permission requests are awaited, while show and badge return nothing, so the tests wait until
 * their calls have been recorded before looking at the arguments. Each test declares channel,
 * native side and notifier in that order, so they are destroyed in reverse and the channel
 * outlives both users.
 */
#include "native_channel.h"
#include "notifier_io.h"
#include "wait.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The native side: answers "register" as told, fails when asked to, and records every call.
struct Native
{
    explicit Native(MethodChannel &channel) : channel(channel)
    {
        // The handler captures this, so the destructor has to remove it; otherwise the channel
        // could call into a destroyed object.
        channel.setNativeHandler([this](QString method, QVariant argument) -> QCoro::Task<QVariant> {
            return answer(this, method, argument);
        });
    }
    ~Native() { channel.setNativeHandler({}); }
    // Static, with the object passed as a parameter: parameters are kept in the coroutine frame,
    // whereas the captures of a lambda coroutine would vanish with the lambda.
    static QCoro::Task<QVariant> answer(Native *self, QString method, QVariant argument)
    {
        // Recorded before the failure check, so calls that are answered with an error are counted
        // as well.
        self->calls.append({method, argument});
        if (self->fail)
            throw ChannelError(QStringLiteral("unavailable"));
        co_return method == QLatin1String("register") ? self->registerAnswer : QVariant();
    }
    MethodChannel &channel;
    QVariant registerAnswer;
    bool fail = false;
    QList<std::pair<QString, QVariant>> calls;
};

} // namespace

class TestNotifier : public QObject
{
    Q_OBJECT
private slots:
    // A string answer grants permission, even "pending", where the token is still to come. Null,
    // false and an error do not; in the last row the answer would grant, but the error takes
    // precedence.
    void requestPermission_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("granted");
        QTest::newRow("token") << QVariant(QStringLiteral("abc")) << false << true;
        QTest::newRow("pending") << QVariant(QStringLiteral("pending")) << false << true;
        QTest::newRow("nothing") << QVariant() << false << false;
        QTest::newRow("false") << QVariant(false) << false << false;
        QTest::newRow("native error") << QVariant(QStringLiteral("abc")) << true << false;
    }
    void requestPermission()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, fails);
        MethodChannel channel(QStringLiteral("test"));
        Native native(channel);
        native.registerAnswer = answer;
        native.fail = fails;
        _IoNotifier notifier(channel);
        QSignalSpy changed(&notifier, &Notifier::changed);
        waitTask(notifier.requestPermission());
        QTEST(notifier.isPermissionGranted(), "granted");
        // The signal marks a change of state: once when permission goes from absent to granted,
        // and not at all when it stays absent.
        QCOMPARE(changed.count(), notifier.isPermissionGranted() ? 1 : 0);
        QCOMPARE(native.calls.size(), 1);
        QCOMPARE(native.calls.first().first, QStringLiteral("register"));
    }

    // Once granted, permission stays granted in this object: neither a later refusal nor a native
    // error takes it back.
    void permissionNeverFallsBack()
    {
        MethodChannel channel(QStringLiteral("test"));
        Native native(channel);
        _IoNotifier notifier(channel);
        native.registerAnswer = QStringLiteral("pending");
        waitTask(notifier.requestPermission());
        native.registerAnswer = QVariant(false);
        waitTask(notifier.requestPermission());
        QVERIFY(notifier.isPermissionGranted());
        native.fail = true;
        waitTask(notifier.requestPermission());
        QVERIFY(notifier.isPermissionGranted());
    }

    // With no handler on the channel the calls fail inside the notifier. None of that may reach
    // the caller, and permission simply stays absent.
    void noNativeSide()
    {
        MethodChannel channel(QStringLiteral("test"));
        _IoNotifier notifier(channel);
        waitTask(notifier.requestPermission());
        notifier.show(QStringLiteral("body"), QStringLiteral("c1"), QStringLiteral("title"));
        notifier.badge(3);
        QVERIFY(!notifier.isPermissionGranted());
    }

    void showAndBadgeSendTheirMaps_data()
    {
        QTest::addColumn<bool>("withValues");
        QTest::newRow("all values") << true;
        QTest::newRow("absent values are null") << false;
    }
    void showAndBadgeSendTheirMaps()
    {
        QFETCH(bool, withValues);
        MethodChannel channel(QStringLiteral("test"));
        Native native(channel);
        _IoNotifier notifier(channel);
        if (withValues)
            notifier.show(QStringLiteral("Is the 9am tour full?"), QStringLiteral("conv7"), QStringLiteral("Salma"));
        else
            notifier.show(std::nullopt, std::nullopt, std::nullopt);
        notifier.badge(12);
        // show and badge give no task to wait on, so the event loop is run until both calls have
        // arrived. Their order is checked as well, by position in the list.
        QTRY_COMPARE(native.calls.size(), 2);
        QCOMPARE(native.calls.at(0).first, QStringLiteral("showNotification"));
        const QVariantMap shown = native.calls.at(0).second.toMap();
        // QVariantMap keeps its keys sorted, so this list is alphabetical. All three keys must be
        // present even when their values are absent.
        QCOMPARE(shown.keys(), (QStringList{"body", "conversationId", "title"}));
        if (withValues) {
            QCOMPARE(shown.value("title").toString(), QStringLiteral("Salma"));
            QCOMPARE(shown.value("body").toString(), QStringLiteral("Is the 9am tour full?"));
            QCOMPARE(shown.value("conversationId").toString(), QStringLiteral("conv7"));
        } else {
            for (const QVariant &v : shown)
                QVERIFY(!v.isValid());
        }
        QCOMPARE(native.calls.at(1).first, QStringLiteral("badge"));
        // The count arrives as a 64-bit integer, the integer type the channel carries.
        QCOMPARE(native.calls.at(1).second.toMap(), (QVariantMap{{"count", qint64(12)}}));
    }

    // A split emoji reaches the desktop as the same U+FFFD the inbox tile shows.
    void shownTextsAreCleaned()
    {
        MethodChannel channel(QStringLiteral("test"));
        Native native(channel);
        _IoNotifier notifier(channel);
        // Strings are UTF-16, where an emoji takes two units. This is the first half alone, as
        // left when a text is cut in the middle; the title below starts with a second half alone.
        const QString lone = QStringLiteral("see you ") + QChar(0xD83D);
        // Both halves in the right order form one valid character, which must pass through
        // unchanged.
        const QString pair = QStringLiteral("ok ") + QChar(0xD83D) + QChar(0xDE00);
        notifier.show(lone, QStringLiteral("conv7"), QString(QChar(0xDE00)) + QStringLiteral("Salma"));
        notifier.show(pair, QStringLiteral("conv7"), QStringLiteral("Salma"));
        QTRY_COMPARE(native.calls.size(), 2);
        const QVariantMap first = native.calls.at(0).second.toMap();
        QCOMPARE(first.value("body").toString(), QStringLiteral("see you \uFFFD"));
        QCOMPARE(first.value("title").toString(), QStringLiteral("\uFFFDSalma"));
        QCOMPARE(native.calls.at(1).second.toMap().value("body").toString(), pair);
    }

    void failuresAreSwallowed()
    {
        MethodChannel channel(QStringLiteral("test"));
        Native native(channel);
        native.fail = true;
        _IoNotifier notifier(channel);
        notifier.show(QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("t"));
        notifier.badge(0);
        // Both calls were made and both failed. Reaching this point without an exception is the
        // result being tested.
        QTRY_COMPARE(native.calls.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
