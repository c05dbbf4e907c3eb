/*
 * Drives the signed-in window against the service fixture and checks the details column: what it
 * shows for the open conversation and what its quick actions write. Each test builds its own
 * Frame, signs in before using the other accessors, and then opens a conversation that has a
 * customer. Input goes in through clicks, typing or the panel's model. Results are read back from
 * the model, from the toast singleton, or from the service by a separate request. Answers arrive
 * through the event loop, so checks that depend on them poll instead of comparing once.
 */
#include "api_client.h"
#include "chat_store.h"
#include "details/details_panel_model.h"
#include "kit/toaster.h"
#include "shell/shell_state.h"
#include "ui_find.h"
#include "ui_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtQml/QQmlExtensionPlugin>

// Pulls the statically linked QML plugin into this executable; without the reference its QML types
// could be missing at run time.
Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

// The signed-in frame on a wide window, with the details column beside the open conversation.
struct Frame
{
    UiFixture ui;
    QTemporaryDir data;

    // Set before signIn, the path is a fresh temporary directory that belongs to this frame, so a
    // test starts with no stored files from another one.
    Frame() { ui.env.databaseDirectory = data.path(); }

    // True only if the sign-in worked and at least one conversation is listed within 8 seconds. A
    // failed sign-in returns at once, without the wait.
    bool signIn(const QString &who, QSize size = QSize(1280, 800))
    {
        return ui.signIn(size, who) && QTest::qWaitFor([&] { return chat() && !chat()->conversations().isEmpty(); }, 8000);
    }
    // Null while there is no root, so it can be polled during start and restart.
    ChatStore *chat() const { return ui.root ? ui.root->chat() : nullptr; }
    // Has no null check, unlike chat(): use it only after a sign-in that succeeded.
    ApiClient *api() const { return ui.root->api(); }
    ShellState *state() const { return ui.window->findChild<ShellState *>(QStringLiteral("shellState")); }
    QQuickItem *panel() const { return ui.find(QStringLiteral("detailsColumn")); }
    // Null when the column is not in the window or its property holds some other type, so callers
    // that poll must test it.
    DetailsPanelModel *model() const { return panel() ? panel()->property("model").value<DetailsPanelModel *>() : nullptr; }
    // Searches below the details column only, so an item of the same name elsewhere in the window
    // is not picked up.
    QQuickItem *item(const char *name) const { return itemUnder(panel(), QString::fromLatin1(name)); }
    // A Qt Quick popup is a QObject but not an item, so it needs the search over objects.
    QObject *popup(const char *name) const { return findUnder(panel(), QString::fromLatin1(name)); }
    // Conversations of the list that have a customer, in list order.
    QList<Conversation> withCustomer() const
    {
        QList<Conversation> out;
        for (const Conversation &c : chat()->conversations()) {
            // Callers dereference customerId without another check, so rows without one have to be
            // dropped here.
            if (c.customerId)
                out << c;
        }
        return out;
    }
    // Opens a conversation and waits until the panel holds its customer's record.
    bool open(const Conversation &c)
    {
        // Needs a conversation that has a customer, because the wait below dereferences
        // customerId.
        state()->open(c.id);
        return QTest::qWaitFor([&] {
            // Looked up again on each poll, since the column may not exist yet. The name and the
            // customer id are both compared: right after a switch the model may still hold the
            // previous customer, and "not loading" alone could then pass too early.
            DetailsPanelModel *m = model();
            // The thread brings the notes; the customer record the rest.
            return m && m->name() == c.name && m->heldProfile() && m->heldProfile()->id == *c.customerId && !m->isLoading()
                && chat()->openId() == c.id && !chat()->loadingThread();
        }, 8000);
    }
    QStringList serviceTags(const QString &customerId)
    {
        // Goes to the service and past the panel's model, so a test can tell what is stored from
        // what is merely shown.
        return ServiceFixture::wait(api()->customer(customerId)).tags;
    }
};

} // namespace

class TestDetails : public QObject
{
    Q_OBJECT
private slots:
    // The toaster is a singleton that outlives the Frame, so a toast from an earlier test would
    // otherwise still be up in the next.
    void init() { Toaster::instance()->hide(); }

    // The panel shows the open conversation's customer and follows a switch to another.
    void followsTheOpenConversation()
    {
        Frame f;
        QVERIFY(f.signIn(QStringLiteral("agent@tolvan.demo")));
        QVERIFY(f.model());
        // The column is there before a conversation is picked, and its model must then report
        // none.
        QVERIFY(!f.model()->hasConversation());
        const QList<Conversation> list = f.withCustomer();
        QVERIFY(list.size() >= 2);
        // The first round opens from nothing; the second switches while another customer is held.
        for (const Conversation &c : list.mid(0, 2)) {
            QVERIFY2(f.open(c), qPrintable(c.id));
            // Fetched straight from the service, so the model is compared with data it did not
            // supply itself.
            const CustomerProfile expected = ServiceFixture::wait(f.api()->customer(*c.customerId));
            QCOMPARE(f.model()->phone(), c.phone);
            // The loyalty tier is the first badge and is shown in lower case, so GOLD becomes
            // "gold".
            QCOMPARE(f.model()->badges().first().toMap().value("label").toString(), expected.loyaltyTier.toLower());
            QCOMPARE(f.model()->bookingCount(), expected.orders.size());
            QTRY_VERIFY(f.item("recordPanel") && f.item("recordPanel")->isVisible());
            QVERIFY(!f.item("noRecord")->isVisible());
            // The notes and the reply window are the store's.
            QTRY_COMPARE(f.model()->notes().size(), f.chat()->notes().size());
            QCOMPARE(f.model()->windowOpen(), f.chat()->sessionOpen());
        }
    }

    // A tag chosen in the sheet is stored when the sheet closes, and comes back after
    // reopening the conversation and after a restart.
    // On a phone-sized window the header's "Details" opens the sheet, and the sheet holds the
    // open conversation's customer.
    void narrowSheetShowsTheCustomer()
    {
        Frame f;
        QVERIFY(f.signIn(QStringLiteral("agent@tolvan.demo"), QSize(390, 844)));
        const QList<Conversation> list = f.withCustomer();
        QVERIFY(!list.isEmpty());
        // Frame::open() is not used here because it waits on the details column, while this layout
        // is checked through the sheet.
        f.state()->open(list.first().id);
        QTRY_VERIFY(f.chat()->openId() == list.first().id && !f.chat()->loadingThread());
        QQuickItem *button = nullptr;
        // The inner parentheses hold an assignment: each poll searches again, so a button created
        // late is found and the pointer is ready for the click.
        QTRY_VERIFY((button = f.ui.find(QStringLiteral("detailsButton"))) && button->isVisible());
        f.ui.click(button);
        QQuickItem *sheetPanel = nullptr;
        QTRY_VERIFY((sheetPanel = f.ui.find(QStringLiteral("detailsSheetPanel"))) && sheetPanel->isVisible());
        QQuickItem *name = nullptr;
        // Existence, visibility and text are one condition, so a label that is still blank or
        // shows someone else is waited out.
        QTRY_VERIFY_WITH_TIMEOUT((name = itemUnder(sheetPanel, QStringLiteral("detailsName"))) && name->isVisible()
                                     && name->property("text").toString() == list.first().name,
                                 8000);
        // An item can be visible and still be squeezed to nothing by its layout, hence the check
        // on height.
        QVERIFY(name->height() > 0);
    }

    void tagChangeIsKept()
    {
        Frame f;
        QVERIFY(f.signIn(QStringLiteral("agent@tolvan.demo")));
        const QList<Conversation> list = f.withCustomer();
        // The test switches to list.at(1) later, so the demo data must hold two conversations with
        // a customer.
        const Conversation first = list.at(0);
        QVERIFY(f.open(first));
        const QStringList before = f.serviceTags(*first.customerId);
        // Picks a preset the customer does not have yet, since clicking a tag already held would
        // not add one. With "Hot Deal" in the list, "Tour Lead" is used.
        const QString added = before.contains(QStringLiteral("Hot Deal")) ? QStringLiteral("Tour Lead") : QStringLiteral("Hot Deal");

        f.ui.click(f.item("actionTags"));
        QObject *sheet = f.popup("tagSheet");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // A chip's object name is the prefix plus its tag, for example "preset Hot Deal".
        QQuickItem *chip = itemUnder(sheet, QStringLiteral("preset ") + added);
        QVERIFY(chip);
        f.ui.click(chip);
        // The held profile changes with the click, ahead of any write, so at this point the panel
        // and the service differ.
        QVERIFY(f.model()->heldProfile()->tags.contains(added));
        // Nothing is sent before "Done".
        QCOMPARE(f.serviceTags(*first.customerId), before);
        f.ui.click(itemUnder(sheet, QStringLiteral("tagsDone")));
        // Each poll asks the service again. The old tags must keep their order, with the new one
        // at the end.
        QTRY_COMPARE(f.serviceTags(*first.customerId), before + QStringList{added});

        // Makes the panel hold another customer in between, so the tags checked next are not just
        // the profile left over from the edit.
        QVERIFY(f.open(list.at(1)));
        QVERIFY(f.open(first));
        QCOMPARE(f.model()->heldProfile()->tags, before + QStringList{added});

        f.ui.restart();
        // The test does not sign in again after the restart. It waits for the store, its list and
        // the shell state, because open() uses them without checks.
        QTRY_VERIFY_WITH_TIMEOUT(f.chat() && !f.chat()->conversations().isEmpty() && f.state(), 8000);
        QVERIFY(f.open(first));
        QCOMPARE(f.model()->heldProfile()->tags, before + QStringList{added});
    }

    // A refused tag change is told, and the panel shows the tags the service holds.
    void refusedTagChange()
    {
        Frame f;
        QVERIFY(f.signIn(QStringLiteral("agent@tolvan.demo")));
        const Conversation first = f.withCustomer().at(0);
        QVERIFY(f.open(first));
        const QStringList before = f.serviceTags(*first.customerId);
        // Matches only PATCH, so the GET that fetches the customer again is still answered
        // normally.
        f.ui.f.service->injectFault({.kind = ServiceFault::Respond, .pathPrefix = QStringLiteral("/api/customers/"), .method = "PATCH",
                                     .status = 409, .body = R"({"error":"Someone else changed this customer"})"});
        // Makes the change on the model, without the sheet: begin, set, finish. The order matters,
        // as finishTags is what leads to the write.
        QVERIFY(f.model()->openTags());
        const QString added = before.contains(QStringLiteral("VIP")) ? QStringLiteral("Tour Lead") : QStringLiteral("VIP");
        f.model()->setTag(added, true);
        f.model()->finishTags();
        QTRY_COMPARE(Toaster::instance()->message(), QStringLiteral("Someone else changed this customer"));
        // The refused tag may sit in the held profile until the service's copy replaces it, so the
        // end of loading and the tags are polled together.
        QTRY_VERIFY(!f.model()->isLoading() && f.model()->heldProfile() && f.model()->heldProfile()->tags == before);
    }

    // A note saved shows in the panel; a refused one says why and keeps its text in the dialog.
    void notes()
    {
        Frame f;
        QVERIFY(f.signIn(QStringLiteral("agent@tolvan.demo")));
        const Conversation first = f.withCustomer().at(0);
        QVERIFY(f.open(first));
        // Later counts are relative to this, because the demo conversation may already have notes.
        const qsizetype before = f.model()->notes().size();

        f.ui.click(f.item("actionNote"));
        QObject *dialog = f.popup("noteDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        f.ui.typeInto(itemUnder(dialog, QStringLiteral("noteField")), QStringLiteral("Prefers a window seat"));
        f.ui.click(itemUnder(dialog, QStringLiteral("noteSave")));
        QTRY_COMPARE(f.model()->notes().size(), before + 1);
        // Reads the notes afresh on each call and looks at the content alone, so their order does
        // not matter.
        const auto hasNote = [&](const QString &text) {
            const QVariantList notes = f.model()->notes();
            return std::any_of(notes.cbegin(), notes.cend(), [&](const QVariant &n) { return n.toMap().value("content").toString() == text; });
        };
        QVERIFY(hasNote(QStringLiteral("Prefers a window seat")));

        // Set after the first note is stored, or it would refuse that one. Being limited to POST,
        // it leaves the reading of notes alone.
        f.ui.f.service->injectFault({.kind = ServiceFault::Respond, .pathPrefix = QStringLiteral("/api/conversations/") + first.id + "/notes",
                                     .method = "POST", .status = 403, .body = R"({"error":"Notes are switched off here"})"});
        // The dialog of the first save has to be gone, otherwise "opened" could still be true from
        // then and the next wait would prove nothing.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        f.ui.click(f.item("actionNote"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        f.ui.typeInto(itemUnder(dialog, QStringLiteral("noteField")), QStringLiteral("Call back at noon"));
        f.ui.click(itemUnder(dialog, QStringLiteral("noteSave")));
        // The dialog comes back with the text and the reason.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(itemUnder(dialog, QStringLiteral("noteField"))->property("text").toString(), QStringLiteral("Call back at noon"));
        // The note endpoint answers every refusal with its own sentence.
        QCOMPARE(dialog->property("problem").toString(), QStringLiteral("The note was not saved"));
        QCOMPARE(Toaster::instance()->message(), QStringLiteral("The note was not saved"));
        // Still one more than at the start: the first note stays and the refused one adds nothing.
        QCOMPARE(f.model()->notes().size(), before + 1);
        QVERIFY(!hasNote(QStringLiteral("Call back at noon")));
    }

    // Each quick action asks the role at tap time; a refusal is a toast and nothing is sent.
    void roleRefusals_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("toast");
        // A viewer is refused all three actions. Finance may write notes, so it has no note row,
        // and an agent is refused only the bot.
        QTest::newRow("viewer, bot") << "viewer@tolvan.demo" << "actionBot" << "Bot toggle requires Admin or Owner role";
        QTest::newRow("viewer, tags") << "viewer@tolvan.demo" << "actionTags" << "Tag management is restricted for your role (viewer)";
        QTest::newRow("viewer, note") << "viewer@tolvan.demo" << "actionNote" << "Note creation is restricted for your role (viewer)";
        QTest::newRow("finance, bot") << "finance@tolvan.demo" << "actionBot" << "Bot toggle requires Admin or Owner role";
        QTest::newRow("finance, tags") << "finance@tolvan.demo" << "actionTags" << "Tag management is restricted for your role (finance)";
        QTest::newRow("agent, bot") << "agent@tolvan.demo" << "actionBot" << "Bot toggle requires Admin or Owner role";
    }
    void roleRefusals()
    {
        QFETCH(QString, who);
        QFETCH(QString, action);
        QFETCH(QString, toast);
        Frame f;
        QVERIFY(f.signIn(who));
        QVERIFY(f.open(f.withCustomer().at(0)));
        // Counts requests of any method but GET, whatever the path, so a write to an unexpected
        // address would show up too.
        const auto writes = [&] {
            int n = 0;
            for (const auto &r : f.ui.f.service->received)
                n += r.method != "GET";
            return n;
        };
        // Taken after signing in and opening, as those steps may send writes of their own.
        const int before = writes();
        f.ui.click(f.item(action.toLatin1().constData()));
        // Waiting for the toast shows that the tap was handled; before that, the checks below
        // would pass without meaning anything.
        QTRY_COMPARE(Toaster::instance()->message(), toast);
        // A popup is "visible" from the moment it starts to open and "opened" only after its
        // transition, so this also catches one on its way in.
        QVERIFY(!f.popup("tagSheet")->property("visible").toBool());
        QVERIFY(!f.popup("noteDialog")->property("visible").toBool());
        QCOMPARE(writes(), before);
    }

    // An admin may switch the bot; the label follows once the list is reloaded.
    void adminSwitchesTheBot()
    {
        Frame f;
        QVERIFY(f.signIn(QStringLiteral("admin@tolvan.demo")));
        const Conversation first = f.withCustomer().at(0);
        QVERIFY(f.open(first));
        // Read, not assumed, so the test works from either state of the bot.
        const bool was = f.model()->botActive();
        f.ui.click(f.item("actionBot"));
        QTRY_COMPARE(f.model()->botActive(), !was);
        // From on to off the label becomes "You reply"; from off to on it becomes "Bot on".
        QCOMPARE(f.item("actionBot")->property("label").toString(), was ? QStringLiteral("You reply") : QStringLiteral("Bot on"));
    }
};

// The test class is declared in a source file, so the moc output must be included after it to
// supply its meta-object.
QTEST_MAIN(TestDetails)
#include "tst_details.moc"
