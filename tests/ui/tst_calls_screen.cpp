/*
 * Drives the calls section against the fixture service, first through a CallsPage alone and then
 * through the whole signed-in window. A test injects an answer or a failure for /api/calls, runs a
 * load, and reads the result from the page's row model and its card properties. An injected fault
 * must be in place before the load it is meant for; the load after it reaches the service's own
 * history again. The Toaster is a process-wide singleton, so toasts are judged by comparing its
 * serial before and after, or by its current message.
 */
#include "api_client.h"
#include "calls/calls_page.h"
#include "kit/toaster.h"
#include "ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtQml/QQmlExtensionPlugin>

// Pulls the statically linked QML plugin into the test binary; without this reference the linker
// may drop it and the Tolvan.Ui import would fail at run time.
Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

// The next history answer of the service is `answer`, exactly.
void answerCallsWith(TolvanService &service, const QJsonObject &answer)
{
    // Matches GET requests whose path begins with /api/calls and serves the JSON with status 200,
    // so the page takes it for an ordinary answer and not for an error.
    service.injectFault(ServiceFault{.kind = ServiceFault::Respond, .pathPrefix = QStringLiteral("/api/calls"),
                                     .method = "GET", .status = 200,
                                     .body = QJsonDocument(answer).toJson(QJsonDocument::Compact)});
}

// Reads one role from the top-level rows, in order, as text. Bool roles come out as "true" or
// "false" through QVariant, which lets one helper compare names and directions alike.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

} // namespace

// Each test builds its own fixture and client, so a fault left over in one cannot reach the next.
class TestCallsScreen : public QObject
{
    Q_OBJECT
private slots:
    // The rows as the service sends them, in its order, with their direction and their line.
    void historyRows()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        // The page holds a raw pointer to the client. It is declared after the client and is
        // therefore destroyed before it.
        CallsPage page(api.get());
        // Stays attached through all the loads below, so a reset or insert that breaks the model
        // rules fails the test at the moment it happens.
        QAbstractItemModelTester tester(page.getCalls(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A page counts as loading from construction, before any answer, so an empty list is not
        // mistaken for an empty history.
        QVERIFY(page.isLoading());

        // The rows cover the gaps an answer may have: no name, no phone, no summary, no time, a
        // direction in other letter cases, an unknown direction and none at all.
        const QJsonArray calls{
            QJsonObject{{"customerName", "Salma"}, {"customerPhone", "+96899001122"}, {"summary", "Missed"},
                        {"direction", "INBOUND"}, {"at", "2026-03-05T17:08:00"}},
            QJsonObject{{"customerName", "Huda"}, {"customerPhone", "+96891112222"}, {"summary", "Called back · 2 min 03 s"},
                        {"direction", "OUTBOUND"}, {"at", "2026-12-01T09:03:00"}},
            QJsonObject{{"customerPhone", "+96890000001"}, {"summary", "Answered"}, {"direction", "inbound"}},
            QJsonObject{{"customerName", "Ali"}, {"direction", "Outbound"}},
            QJsonObject{{"customerName", "Noor"}, {"direction", "sideways"}},
            QJsonObject{{"customerName", "Zaid"}},
        };
        answerCallsWith(*f.service, QJsonObject{{"calls", calls}, {"calling", QJsonObject{{"enabled", true}}}});
        ServiceFixture::wait(page._load());
        QVERIFY(!page.isLoading());
        const QAbstractItemModel &rows = *page.getCalls();
        // The third row has a phone but no name and shows "Unknown", not its number.
        QCOMPARE(column(rows, CallHistoryModel::NameRole), (QStringList{"Salma", "Huda", "Unknown", "Ali", "Noor", "Zaid"}));
        // Letter case does not matter: "inbound" gives true and "Outbound" gives false. An unknown
        // word such as "sideways" counts as outgoing, while a missing direction counts as
        // incoming.
        QCOMPARE(column(rows, CallHistoryModel::InboundRole), (QStringList{"true", "false", "true", "false", "false", "true"}));
        // The line is the summary, a middle dot and the time in 12-hour form: 17:08 on 5 March
        // becomes "Mar 5 5:08 PM", with no leading zeros on day or hour.
        QCOMPARE(rows.index(0, 0).data(CallHistoryModel::LineRole).toString(), QStringLiteral("Missed · Mar 5 5:08 PM"));
        QCOMPARE(rows.index(1, 0).data(CallHistoryModel::LineRole).toString(),
                 QStringLiteral("Called back · 2 min 03 s · Dec 1 9:03 AM"));
        QCOMPARE(rows.index(1, 0).data(CallHistoryModel::PhoneRole).toString(), QStringLiteral("+96891112222"));

        // A failed refresh keeps the list and the status, and says nothing.
        const int toasts = Toaster::instance()->serial();
        f.service->injectFault(ServiceFault{.kind = ServiceFault::Status, .pathPrefix = QStringLiteral("/api/calls"),
                                            .method = "GET", .status = 500});
        ServiceFixture::wait(page._load());
        QVERIFY(!page.isLoading());
        QCOMPARE(rows.rowCount(), 6);
        // Still on from the first answer, which had enabled set to true; a failure must not fall
        // back to the card's starting state.
        QVERIFY(page.isCallingOn());
        QCOMPARE(Toaster::instance()->serial(), toasts);

        // The service's own history replaces it.
        ServiceFixture::wait(page._load());
        // More than six rows proves that the list is no longer the injected one, which had exactly
        // six.
        QVERIFY(rows.rowCount() > 6);
        QCOMPARE(rows.index(0, 0).data(CallHistoryModel::NameRole).toString().isEmpty(), false);
    }

    // The column holds a QJsonValue and not an object, so that a row can also stand for a missing
    // key or for a value of the wrong type.
    void callingCard_data()
    {
        QTest::addColumn<QJsonValue>("calling");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("text");
        const QString on = QStringLiteral("Customers can call this number, and their calls appear here. Calling a customer needs "
                                          "their permission first — they grant it by tapping call in the chat.");
        const QString unverified = QStringLiteral("The number needs to be verified with calling enabled.");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false << unverified;
        // When calling is on, the reason is ignored and the fixed text is shown.
        QTest::newRow("on, whatever the reason") << QJsonValue(QJsonObject{{"enabled", true}, {"reason", "Ignored"}}) << true << on;
        // When calling is off, a reason from the service takes the place of the default text.
        QTest::newRow("off with a reason") << QJsonValue(QJsonObject{{"enabled", false}, {"reason", "Meta is verifying the number."}})
                                           << false << "Meta is verifying the number.";
        // The flag must be a JSON bool. The string "true" leaves calling off, and with no reason
        // given the default text appears.
        QTest::newRow("enabled as text is off") << QJsonValue(QJsonObject{{"enabled", "true"}}) << false << unverified;
    }
    void callingCard()
    {
        QFETCH(QJsonValue, calling);
        QFETCH(bool, on);
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        CallsPage page(api.get());
        QJsonObject answer{{"calls", QJsonArray()}};
        // The Undefined row leaves the key out altogether, so the page sees an answer with calls
        // alone.
        if (!calling.isUndefined())
            answer.insert(QStringLiteral("calling"), calling);
        answerCallsWith(*f.service, answer);
        ServiceFixture::wait(page._load());
        QCOMPARE(page.isCallingOn(), on);
        QCOMPARE(page.cardTitle(), on ? QStringLiteral("Calling is switched on") : QStringLiteral("Calling is not available yet"));
        // QTEST compares with the "text" column of the current data row, which is why that column
        // is not fetched above.
        QTEST(page.cardText(), "text");
    }

    // A failed first load shows calling as unavailable and no calls.
    void failedFirstLoad()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        CallsPage page(api.get());
        // Injected before the first load, so the page has no earlier list or status to keep,
        // unlike the failed refresh in historyRows.
        f.service->injectFault(ServiceFault{.kind = ServiceFault::Status, .pathPrefix = QStringLiteral("/api/calls"),
                                            .method = "GET", .status = 503});
        ServiceFixture::wait(page._load());
        QVERIFY(!page.isLoading());
        QCOMPARE(page.count(), 0);
        QCOMPARE(page.cardTitle(), QStringLiteral("Calling is not available yet"));
        QCOMPARE(page.cardText(), QStringLiteral("The number needs to be verified with calling enabled."));
    }

    // The section in the signed-in frame: the service's history, the card, copying a number,
    // F5 and the empty state.
    void screenInTheShell()
    {
        UiFixture ui;
        QTemporaryDir data;
        ui.env.databaseDirectory = data.path();
        QVERIFY(ui.signIn(QSize(1280, 800)));
        QObject *shellState = nullptr;
        // Polled, since the frame may appear some time after sign-in returns. The extra
        // parentheses hold an assignment that is repeated at each try.
        QTRY_VERIFY((shellState = ui.window->findChild<QObject *>(QStringLiteral("shellState"))));
        shellState->setProperty("section", 3);

        CallsPage *page = nullptr;
        QTRY_VERIFY((page = ui.window->findChild<CallsPage *>(QStringLiteral("callsPage"))));
        // The page must have its first answer before the checks below; otherwise they could see
        // the empty starting state.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 8000);
        // The item may not exist yet, so the null test comes before isVisible in the same polled
        // expression.
        QTRY_VERIFY(ui.find(QStringLiteral("callsList")) && ui.find(QStringLiteral("callsList"))->isVisible());
        QCOMPARE(ui.find(QStringLiteral("callingTitle"))->property("text").toString(), QStringLiteral("Calling is switched on"));
        QVERIFY(page->count() > 0);
        // Row buttons are created with their rows, so the first one can come later than the list
        // itself.
        QTRY_VERIFY(ui.find(QStringLiteral("copyNumber-0")));

        const QString phone = page->getCalls()->index(0, 0).data(CallHistoryModel::PhoneRole).toString();
        QVERIFY(!phone.isEmpty());
        // A known other text goes in first, so a number left on the clipboard by something else
        // cannot make the check pass.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        ui.click(ui.find(QStringLiteral("copyNumber-0")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), phone);
        QVERIFY(Toaster::instance()->showing());
        QCOMPARE(Toaster::instance()->message(), QStringLiteral("Number copied"));
        // This toast must have more than the standard showMs left, so it was given a longer
        // showing time.
        QVERIFY(Toaster::instance()->remainingMs() > Toaster::showMs);

        // F5 loads again; this time the service has no calls and calling is off.
        answerCallsWith(*ui.f.service, QJsonObject{{"calls", QJsonArray()}});
        // Counted just before the key press, so the comparison below proves that F5 caused exactly
        // one more request.
        const int loads = ui.f.service->count("GET", QStringLiteral("/api/calls"));
        QTest::keyClick(ui.window, Qt::Key_F5);
        QTRY_COMPARE(ui.f.service->count("GET", QStringLiteral("/api/calls")), loads + 1);
        QTRY_VERIFY(!page->isLoading() && page->count() == 0);
        QTRY_VERIFY(ui.find(QStringLiteral("callsEmpty")) && ui.find(QStringLiteral("callsEmpty"))->isVisible());
        // The injected answer has no "calling" key, so the reload also turns the card off,
        // although it was on before.
        QCOMPARE(ui.find(QStringLiteral("callingTitle"))->property("text").toString(), QStringLiteral("Calling is not available yet"));

        // The refresh button brings the calls back.
        ui.click(ui.find(QStringLiteral("refreshCalls")));
        // The count was 0 until now, so a count above 0 can come only from the new load and not
        // from a check made too early.
        QTRY_VERIFY(!page->isLoading() && page->count() > 0);
    }
};

// The window, the key events and the clipboard need a GUI application, which this macro creates
// before it runs the tests.
QTEST_MAIN(TestCallsScreen)
#include "tst_calls_screen.moc"
