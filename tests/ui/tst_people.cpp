/*
 * Runs the Contacts section inside the signed-in app and checks it from three sides: the items on
 * screen, the PeopleModel and SubscriberForm behind them, and the requests the service received.
 * Contacts signs in with a chosen role, opens the section and waits for its first load, so tests
 * start from a filled list. Role rules are tested twice, once through the editor and once by
 * calling ApiClient directly, because the app and the service each refuse on their own.
 */
#include "api_client.h"
#include "chat_store.h"
#include "kit/toaster.h"
#include "people/people_model.h"
#include "people/subscriber_form.h"
#include "shell/shell_state.h"
#include "ui_find.h"
#include "ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

// The Contacts section of the signed-in frame.
struct Contacts
{
    UiFixture ui;
    // A fresh directory for each test keeps stored data from carrying over into the next one.
    QTemporaryDir data;
    // Declared last and so destroyed first, while the model it watches still exists. In Warning
    // mode a broken model rule is logged and does not fail the test by itself.
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Set at construction because the path has to be known before open() signs in.
    Contacts() { ui.env.databaseDirectory = data.path(); }

    // Goes step by step: sign in, wait for the shell, select the section, wait for its model,
    // attach the tester, wait for the load. The first step that fails or times out returns false.
    bool open(const QString &who, QSize size = QSize(1280, 800))
    {
        if (!ui.signIn(size, who))
            return false;
        if (!QTest::qWaitFor([&] { return ui.window->findChild<ShellState *>(QStringLiteral("shellState")); }, 8000))
            return false;
        // Section 2 holds peopleScreen; model() stays null until that screen has been created.
        ui.window->findChild<ShellState *>(QStringLiteral("shellState"))->select(2);
        if (!QTest::qWaitFor([&] { return model(); }, 8000))
            return false;
        // Attached as soon as the screen exists, before its first load has answered.
        tester = std::make_unique<QAbstractItemModelTester>(model()->contacts(), QAbstractItemModelTester::FailureReportingMode::Warning);
        // A first load that ends in an error never meets this condition, so it shows up as a
        // timeout and not as an empty list.
        return QTest::qWaitFor([&] { return !model()->isLoading() && model()->getError().isEmpty(); }, 8000);
    }
    QQuickItem *screen() const { return ui.find(QStringLiteral("peopleScreen")); }
    // Null while the screen does not exist yet, which is what open() polls for.
    PeopleModel *model() const { return screen() ? screen()->property("model").value<PeopleModel *>() : nullptr; }
    // Searches below the screen only, so an item of the same name elsewhere in the window is not
    // picked up.
    QQuickItem *item(const QString &name) const { return itemUnder(screen(), name); }
    QObject *editor() const { return findUnder(screen(), QStringLiteral("subscriberEditor")); }
    // Needs the editor to exist, so it may only be used after open() has succeeded.
    SubscriberForm *form() const { return editor()->property("form").value<SubscriberForm *>(); }
    QQuickItem *editorItem(const QString &name) const { return itemUnder(editor(), name); }
    // Calls the list's itemAtIndex by name, since the C++ class of a QML list view is not public
    // API. The result is null when the list is missing or the row has no delegate at the moment,
    // as views create them only around the visible part.
    QQuickItem *delegate(const char *list, int row) const
    {
        QQuickItem *view = item(QString::fromLatin1(list));
        QQuickItem *found = nullptr;
        if (view)
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, row));
        return found;
    }
    // Counts each request that is not a GET, including any sent while signing in. Only the
    // difference between two readings means something.
    int writes() const
    {
        int n = 0;
        for (const auto &r : ui.f.service->received)
            n += r.method != "GET";
        return n;
    }
};

} // namespace

class TestPeople : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test. The toaster is one shared instance, so a toast from the
    // previous test would otherwise still be up.
    void init() { Toaster::instance()->hide(); }

    // Tapping a label shows the Subscribers tab with exactly the contacts that carry it, and
    // the chip clears the filter.
    void filterFromTheLabelsTab()
    {
        Contacts c;
        QVERIFY(c.open(QStringLiteral("agent@tolvan.demo")));
        // Fetched separately through the API, as a reference that does not depend on the model
        // under test.
        const QList<Subscriber> all = ServiceFixture::wait(c.ui.root->api()->subscribers());
        QCOMPARE(c.model()->shownCount(), all.size());

        c.ui.click(c.item(QStringLiteral("tabLabels")));
        QTRY_VERIFY(c.item(QStringLiteral("labelList"))->isVisible());
        QQuickItem *card = c.delegate("labelList", 0);
        QVERIFY(card);
        // The label is read from the card, so the test does not depend on which label comes first.
        const QString label = card->property("name").toString();
        c.ui.click(card);
        QTRY_COMPARE(c.model()->getLabelFilter(), label);
        QTRY_VERIFY(c.item(QStringLiteral("contactList"))->isVisible());
        const auto carrying = std::count_if(all.cbegin(), all.cend(), [&](const Subscriber &s) { return s.tags.contains(label); });
        // A label nobody carries would let the checks below pass on an empty list.
        QVERIFY(carrying > 0);
        QCOMPARE(c.model()->shownCount(), int(carrying));
        // The second number is the unfiltered total, so three carriers among twelve contacts read
        // "3 of 12".
        QCOMPARE(c.item(QStringLiteral("shownCount"))->property("text").toString(), QStringLiteral("%1 of %2").arg(carrying).arg(all.size()));
        // A matching count could still hide wrong rows, so each shown contact is looked at as
        // well.
        for (int row = 0; row < c.model()->shownCount(); ++row)
            QVERIFY(c.model()->contact(c.model()->idAt(row))->tags.contains(label));

        QQuickItem *chip = c.item(QStringLiteral("labelFilterChip"));
        QVERIFY(chip->isVisible());
        // The chip's remove button carries the label in its own name, which is why the name is put
        // together here.
        c.ui.click(itemUnder(chip, QStringLiteral("remove ") + label));
        QTRY_COMPARE(c.model()->getLabelFilter(), QString());
        QCOMPARE(c.model()->shownCount(), all.size());

        // The search runs as one types, over name, number and e-mail.
        c.ui.typeInto(c.item(QStringLiteral("contactSearch")), QStringLiteral("zzzz"));
        QTRY_COMPARE(c.model()->shownCount(), 0);
        QVERIFY(c.item(QStringLiteral("nobodyMatches"))->isVisible());
    }

    // A new contact is stored and appears in the list; a refusal keeps the sheet and its values.
    void newContact()
    {
        Contacts c;
        QVERIFY(c.open(QStringLiteral("agent@tolvan.demo")));
        const int before = c.model()->shownCount();
        c.ui.click(c.item(QStringLiteral("addSubscriber")));
        QTRY_VERIFY(c.editor()->property("opened").toBool());
        QCOMPARE(c.form()->title(), QStringLiteral("New subscriber"));
        QQuickItem *save = c.editorItem(QStringLiteral("saveSubscriber"));
        // Name and phone are still empty, so there is nothing valid to save.
        QVERIFY(!save->isEnabled());
        c.ui.typeInto(c.editorItem(QStringLiteral("nameFieldInput")), QStringLiteral("Rashid Test"));
        // Typed with blanks on purpose; the lookup below expects the number stored without them.
        c.ui.typeInto(c.editorItem(QStringLiteral("phoneFieldInput")), QStringLiteral("+968 9555 0101"));
        c.ui.typeInto(c.editorItem(QStringLiteral("newLabelField")), QStringLiteral("Walk-in"));
        // A typed label joins the tags only when it is added, so the form is checked before
        // saving.
        c.ui.click(c.editorItem(QStringLiteral("addLabel")));
        QTRY_COMPARE(c.form()->getTags(), QStringList{QStringLiteral("Walk-in")});
        QTRY_VERIFY(save->isEnabled());
        c.ui.click(save);
        // The sheet closes only after the service has accepted the contact; the second half of
        // this test shows it staying open on a refusal.
        QTRY_VERIFY(!c.editor()->property("visible").toBool());
        // Both conditions are needed: the list reloads after the save, and the count alone could
        // be read in the middle of that.
        QTRY_VERIFY(!c.model()->isLoading() && c.model()->shownCount() == before + 1);
        // Finds the contact by phone, since neither its id nor its row is known here. The last
        // return spells out the optional type because all returns of a lambda must deduce the same
        // one.
        const auto found = [&] {
            for (int row = 0; row < c.model()->shownCount(); ++row) {
                const auto s = c.model()->contact(c.model()->idAt(row));
                if (s && s->phone == QLatin1String("+96895550101"))
                    return s;
            }
            return std::optional<Subscriber>();
        }();
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("Rashid Test"));
        QCOMPARE(found->tags, QStringList{QStringLiteral("Walk-in")});

        // The same number again: the service's reason shows, the values stay, the button is back.
        c.ui.click(c.item(QStringLiteral("addSubscriber")));
        QTRY_VERIFY(c.editor()->property("opened").toBool());
        c.ui.typeInto(c.editorItem(QStringLiteral("nameFieldInput")), QStringLiteral("Rashid Again"));
        c.ui.typeInto(c.editorItem(QStringLiteral("phoneFieldInput")), QStringLiteral("+96895550101"));
        c.ui.click(c.editorItem(QStringLiteral("saveSubscriber")));
        QTRY_COMPARE(c.form()->getError(), QStringLiteral("A contact with this phone number already exists"));
        QVERIFY(c.editorItem(QStringLiteral("editorError"))->isVisible());
        QVERIFY(c.editor()->property("visible").toBool());
        QCOMPARE(c.form()->getName(), QStringLiteral("Rashid Again"));
        // Saving must be possible again after the refusal, or the user could not correct the
        // number and retry.
        QTRY_VERIFY(c.editorItem(QStringLiteral("saveSubscriber"))->isEnabled());
    }

    // An existing contact's number is fixed: the field is disabled, the change leaves it out,
    // and the service refuses one that carries it.
    void existingPhoneIsFixed()
    {
        Contacts c;
        QVERIFY(c.open(QStringLiteral("agent@tolvan.demo")));
        QQuickItem *card = c.delegate("contactList", 0);
        QVERIFY(card);
        const QString id = card->property("contactId").toString();
        // A copy, so the old name and phone are still at hand after the save has changed the
        // model.
        const Subscriber before = *c.model()->contact(id);
        c.ui.click(card);
        QTRY_VERIFY(c.editor()->property("opened").toBool());
        QCOMPARE(c.form()->title(), QStringLiteral("Edit subscriber"));
        QVERIFY(!c.editorItem(QStringLiteral("phoneFieldInput"))->isEnabled());
        // Typed after the existing name, so the expected result is the old name followed by " Jr".
        c.ui.typeInto(c.editorItem(QStringLiteral("nameFieldInput")), QStringLiteral(" Jr"));
        c.ui.click(c.editorItem(QStringLiteral("saveSubscriber")));
        QTRY_VERIFY(!c.editor()->property("visible").toBool());
        // Searches from the newest request backwards, so the match is the PATCH of this save.
        const auto patch = std::find_if(c.ui.f.service->received.crbegin(), c.ui.f.service->received.crend(),
                                        [](const auto &r) { return r.method == "PATCH"; });
        QVERIFY(patch != c.ui.f.service->received.crend());
        QCOMPARE(patch->path, QStringLiteral("/api/customers/") + id);
        const QJsonObject body = QJsonDocument::fromJson(patch->body).object();
        // QJsonObject returns its keys sorted, hence the alphabetical list. The editor sends these
        // five fields although only the name changed, and the phone is not among them.
        QCOMPARE(body.keys(), (QStringList{"email", "name", "preferredLang", "tags", "whatsappOptIn"}));
        QCOMPARE(body.value("name").toString(), before.name + QStringLiteral(" Jr"));
        QTRY_VERIFY(!c.model()->isLoading());
        QCOMPARE(c.model()->contact(id)->phone, before.phone);

        // Bypasses the editor, which would never send a phone, to show that the service enforces
        // the rule itself.
        const QString refused = exceptionText(c.ui.root->api()->updateCustomer(id, {{QStringLiteral("phone"), QStringLiteral("+96890000000")}}));
        QCOMPARE(refused, QStringLiteral("The phone number of a contact cannot be changed"));
    }

    // A viewer is refused at every write, in the app and by the service.
    void viewerIsRefused()
    {
        Contacts c;
        QVERIFY(c.open(QStringLiteral("viewer@tolvan.demo")));
        // The baseline for the check below that neither refused action sent a request.
        const int before = c.writes();
        c.ui.click(c.item(QStringLiteral("addSubscriber")));
        QTRY_COMPARE(Toaster::instance()->message(), QStringLiteral("Contact changes are restricted for your role (viewer)"));
        QVERIFY(!c.editor()->property("visible").toBool());

        // A viewer may open a contact and even type into it; the refusal comes on saving.
        c.ui.click(c.delegate("contactList", 0));
        QTRY_VERIFY(c.editor()->property("opened").toBool());
        // Labels cannot be changed either.
        QVERIFY(c.editorItem(QStringLiteral("tagRefusal"))->isVisible());
        c.ui.typeInto(c.editorItem(QStringLiteral("nameFieldInput")), QStringLiteral("x"));
        c.ui.click(c.editorItem(QStringLiteral("saveSubscriber")));
        QTRY_COMPARE(c.form()->getError(), QStringLiteral("Contact changes are restricted for your role (viewer)"));
        QCOMPARE(c.writes(), before);

        ApiClient *api = c.ui.root->api();
        const QString id = c.model()->idAt(0);
        const QString readOnly = QStringLiteral("Your role can view this workspace but not change it");
        // The service words its refusal differently from the app, so the text tells which side
        // refused.
        QCOMPARE(exceptionText(api->updateCustomer(id, {{QStringLiteral("name"), QStringLiteral("Changed")}})), readOnly);
        // The wrapper discards the result of createCustomer to get a Task<void>. The client is
        // passed as a parameter because a coroutine copies its parameters into its frame, while
        // captures stay in the lambda object.
        QCOMPARE(exceptionText([](ApiClient *a) -> QCoro::Task<void> {
                     co_await a->createCustomer(QStringLiteral("New"), QStringLiteral("+96895550199"), QString(), QStringLiteral("en"), QStringList());
                 }(api)),
                 readOnly);
    }

    // Finance may change a contact but not its labels: the editor leaves them out, and the
    // service refuses a change that carries different ones.
    void financeKeepsLabels()
    {
        Contacts c;
        QVERIFY(c.open(QStringLiteral("finance@tolvan.demo")));
        QQuickItem *card = c.delegate("contactList", 0);
        const QString id = card->property("contactId").toString();
        c.ui.click(card);
        QTRY_VERIFY(c.editor()->property("opened").toBool());
        QCOMPARE(c.form()->tagRefusal(), QStringLiteral("Tag management is restricted for your role (finance)"));
        QVERIFY(!c.editorItem(QStringLiteral("newLabelField"))->isVisible());
        // Saved without an edit; the editor still sends a PATCH, and that request is what the test
        // needs.
        c.ui.click(c.editorItem(QStringLiteral("saveSubscriber")));
        QTRY_VERIFY(!c.editor()->property("visible").toBool());
        const auto patch = std::find_if(c.ui.f.service->received.crbegin(), c.ui.f.service->received.crend(),
                                        [](const auto &r) { return r.method == "PATCH"; });
        QVERIFY(patch != c.ui.f.service->received.crend());
        // The key has to be missing altogether, not merely hold the old list.
        QVERIFY(!QJsonDocument::fromJson(patch->body).object().contains(QStringLiteral("tags")));

        ApiClient *api = c.ui.root->api();
        const QStringList tags = c.model()->contact(id)->tags;
        // One added label makes the list differ from the stored one, which is what the service
        // refuses for this role.
        QCOMPARE(exceptionText(api->updateCustomer(id, {{QStringLiteral("tags"), QJsonArray::fromStringList(tags + QStringList{"New"})}})),
                 QStringLiteral("Your role cannot change tags"));
        // The same list back is no change.
        QCOMPARE(exceptionText(api->updateCustomer(id, {{QStringLiteral("tags"), QJsonArray::fromStringList(tags)}})), QStringLiteral("<no exception>"));
    }

    // A failed load shows the error state; "Try again" loads again.
    void loadFailure()
    {
        Contacts c;
        QVERIFY(c.open(QStringLiteral("agent@tolvan.demo")));
        // Only the labels request fails, yet the whole load counts as failed. The fault is set
        // after open(), whose first load has to succeed.
        c.ui.f.service->injectFault({.kind = ServiceFault::Status, .pathPrefix = QStringLiteral("/api/labels"), .status = 500});
        c.model()->load();
        QTRY_COMPARE(c.model()->getError(), QStringLiteral("Could not load contacts"));
        QTRY_VERIFY(c.item(QStringLiteral("peopleError"))->isVisible());
        // The fault is not removed by hand; the test counts on the failed load having used it up.
        c.ui.click(itemUnder(c.item(QStringLiteral("peopleError")), QStringLiteral("emptyAction")));
        QTRY_VERIFY(!c.model()->isLoading() && c.model()->getError().isEmpty());
        QVERIFY(c.model()->shownCount() > 0);
    }
};

QTEST_MAIN(TestPeople)
#include "tst_people.moc"
