/*
 * Runs the profile page's models, without a window, against a test service that records requests
 * and can be told to fail them. Session boots the app and signs in, Page puts a ProfileModel on
 * it, and the tests then look in three places: the model's own state, the toaster's last message
 * and the requests the service received. A test must see ready() succeed before it builds a Page,
 * and loaded() before it reads the lists. Sessions are built per test, while the toaster is
 * reached through one shared instance.
 */
#include "api_client.h"
#include "chat_store.h"
#include "kit/toaster.h"
#include "local_store.h"
#include "profile/profile_editors.h"
#include "profile/profile_model.h"
#include "ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

// A signed-in root without a window: the page's models run against it as the page would run them.
struct Session
{
    // Members are destroyed in reverse order, so the app goes first, while the service and the
    // database directory it works with still exist.
    ServiceFixture f;
    QTemporaryDir data;
    std::unique_ptr<InboxApp> app;

    explicit Session(const QString &who = QStringLiteral("owner@tolvan.demo"))
    {
        InboxApp::Environment env = f.environment();
        env.databaseDirectory = data.path();
        app = std::make_unique<InboxApp>(env);
        app->start();
        // A constructor cannot hand a failed wait to Qt Test, so after five seconds of booting it
        // returns without signing in. Tests therefore check ready() before they go on.
        if (!QTest::qWaitFor([&] { return !app->isBooting(); }, 5000))
            return;
        ServiceFixture::wait(app->api()->signIn(who, ServiceFixture::password));
        // The sign-in above goes straight to the API client, so the app's own step after it is
        // called by hand.
        app->_onSignedIn();
    }
    // The local store opens after sign-in, on its own thread.
    bool ready() { return app && QTest::qWaitFor([&] { return app->chat() && app->api()->store; }, 8000); }
    TolvanService &service() { return *f.service; }
    void fail(const QByteArray &method, const QString &path, int status = 500, int count = 1)
    {
        // The path is matched as a prefix. With the default count of 1 the next matching request
        // is refused and the one after it goes through, which the device test relies on.
        service().injectFault({.kind = ServiceFault::Status, .pathPrefix = path, .method = method, .status = status, .count = count});
    }
};

// A page model on the session, its lists watched by model testers from the start.
struct Page
{
    // Must stay the first member: the testers below are built from its lists, and they are gone
    // again before the model is.
    ProfileModel model;
    QAbstractItemModelTester workspaces{model.workspaces(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester alerts{model.alerts(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester devices{model.devices(), QAbstractItemModelTester::FailureReportingMode::QtTest};

    // The body runs after the testers are in place, so they see the rows arrive. Nothing else
    // starts the load, so a fault meant for it has to be injected before the Page is built.
    explicit Page(InboxApp *app) { model.setRoot(app); }
    // Loaded once the last list (workspaces) has come, or the load gave up with an error.
    bool loaded() { return QTest::qWaitFor([&] { return !model.loading() && (model.workspaces()->rowCount() > 0 || !model.errorText().isEmpty()); }, 8000); }
    // An unknown key gives an empty map, whose "enabled" reads as false, so a missing row looks
    // like a switch that is off.
    QVariantMap alert(const QString &key) const
    {
        const int row = model.alerts()->find("key", key);
        return row < 0 ? QVariantMap{} : model.alerts()->rows().at(row);
    }
};

// Walks the requests from newest to oldest and returns the JSON body of the first whose method and
// full path match. With no match the object is empty, so a retrying caller must compare with
// something an empty object cannot give.
QJsonObject lastBody(TolvanService &s, const QByteArray &method, const QString &path)
{
    for (auto it = s.received.crbegin(); it != s.received.crend(); ++it)
        if (it->method == method && it->path == path)
            return QJsonDocument::fromJson(it->body).object();
    return {};
}

} // namespace

class ProfileTest : public QObject
{
    Q_OBJECT
private slots:
    void loadsEverySection()
    {
        Session s;
        QVERIFY(s.ready());
        Page page(s.app.get());
        QVERIFY(page.loaded());
        QCOMPARE(page.model.errorText(), QString());
        QVERIFY(page.model.hasProfile());
        QCOMPARE(page.model.email(), QStringLiteral("owner@tolvan.demo"));
        QCOMPARE(page.model.roleAccess(), QStringLiteral("OWNER Access"));
        QCOMPARE(page.model.workspaces()->rowCount(), 2);
        QCOMPARE(page.model.currentWorkspace(), QStringLiteral("desert-rose"));
        QVERIFY(page.model.alerts()->rowCount() > 0);
        QVERIFY(page.model.alertsEditable());
        // The running build, not a fixed text.
        QCOMPARE(page.model.version(), QStringLiteral("1.0.0 (100)"));
        QVERIFY(page.model.privacyAddress().endsWith(QLatin1String("/privacy")));
        QVERIFY(!page.model.privacyAddress().contains(QLatin1String("://")));
    }

    // A refused alert-types request shows its error but hides neither devices nor workspaces.
    void listsLoadIndependently()
    {
        Session s;
        QVERIFY(s.ready());
        s.fail("GET", "/api/notification-prefs");
        Page page(s.app.get());
        QVERIFY(page.loaded());
        // loaded() also returns once an error text is set, which can be before the workspaces have
        // come, so this count is retried instead of compared once.
        QTRY_COMPARE(page.model.workspaces()->rowCount(), 2);
        QVERIFY(!page.model.errorText().isEmpty());
        QCOMPARE(page.model.alerts()->rowCount(), 0);
        QVERIFY(page.model.hasProfile());
    }

    // Takes the first alert type, whatever it is, and switches it twice. If it starts on, the
    // accepted call turns it off; the refused one then shows it on for a moment and falls back to
    // off.
    void alertSwitchIsOptimisticAndSpringsBack()
    {
        Session s;
        QVERIFY(s.ready());
        Page page(s.app.get());
        QVERIFY(page.loaded());
        QVERIFY(page.model.alerts()->rowCount() > 0);
        const QString key = page.model.alerts()->rows().first().value("key").toString();
        const bool was = page.alert(key).value("enabled").toBool();

        // Accepted: the switch moves at once and stays.
        page.model.toggleAlert(key, !was);
        // Compared at once, without running the event loop, so the model must have changed the row
        // inside toggleAlert() and not on the answer.
        QCOMPARE(page.alert(key).value("enabled").toBool(), !was);
        // The default given to toBool() works out to the old value: with was true, !was is false,
        // and false == false gives true. Until the PUT has arrived the lookup therefore differs
        // from !was and the comparison keeps retrying.
        QTRY_COMPARE(lastBody(s.service(), "PUT", "/api/notification-prefs").value(key).toBool(!was == false), !was);
        QCOMPARE(page.alert(key).value("enabled").toBool(), !was);

        // Refused: it moves, then springs back with the toast.
        s.fail("PUT", "/api/notification-prefs");
        page.model.toggleAlert(key, was);
        // No retry here: a refusal can only be handled once events run, which happens in the
        // QTRY_COMPARE that follows.
        QCOMPARE(page.alert(key).value("enabled").toBool(), was);
        QTRY_COMPARE(page.alert(key).value("enabled").toBool(), !was);
        QCOMPARE(Toaster::instance()->message(), QStringLiteral("That preference was not saved"));
        QCOMPARE(Toaster::instance()->tone(), int(Tones::Danger));
    }

    void viewerGetsNoAlertSwitches()
    {
        Session s(QStringLiteral("viewer@tolvan.demo"));
        QVERIFY(s.ready());
        Page page(s.app.get());
        QVERIFY(page.loaded());
        QVERIFY(!page.model.alertsEditable());
        const int puts = s.service().count("PUT", "/api/notification-prefs");
        // The viewer may have no alert rows; the switch attempt is then skipped and the request
        // count still has to be unchanged.
        if (page.model.alerts()->rowCount() > 0) {
            const QString key = page.model.alerts()->rows().first().value("key").toString();
            const QVariantMap before = page.alert(key);
            page.model.toggleAlert(key, !before.value("enabled").toBool());
            QCOMPARE(page.alert(key), before);
        }
        QCOMPARE(s.service().count("PUT", "/api/notification-prefs"), puts);
        QCOMPARE(page.model.permissions().first().toMap().value("allowed").toBool(), false);
    }

    void removesADeviceOrKeepsItWithAToast()
    {
        Session s;
        QVERIFY(s.ready());
        Page page(s.app.get());
        QVERIFY(page.loaded());
        const int before = page.model.devices()->rowCount();
        QVERIFY2(before >= 2, "the demo data registers devices for the owner");
        const QString first = page.model.devices()->rows().at(0).value("id").toString();
        const QString second = page.model.devices()->rows().at(1).value("id").toString();

        s.fail("DELETE", "/api/notifications/devices");
        page.model.revoke(first);
        QTRY_COMPARE(Toaster::instance()->message(), QStringLiteral("That device was not removed"));
        QCOMPARE(page.model.devices()->rowCount(), before);

        page.model.revoke(second);
        QTRY_COMPARE(page.model.devices()->rowCount(), before - 1);
        QCOMPARE(page.model.devices()->find("id", second), -1);
        // The id travels in the query as one value.
        const auto &last = s.service().received.last();
        // This looks at the newest request of all, so it holds only while the model sends nothing
        // further after a removal, such as a fresh load of the list.
        QCOMPARE(last.method, QByteArray("DELETE"));
        QVERIFY(last.rawQuery.contains(second));
    }

    // The editor keeps the raw text in its properties and cleans it in what save() sends, so a
    // refused attempt leaves the fields exactly as typed.
    void detailsEditorSendsTrimmedValuesAndShowsRefusals()
    {
        Session s;
        QVERIFY(s.ready());
        Page page(s.app.get());
        QVERIFY(page.loaded());

        DetailsEditorModel editor;
        QSignalSpy saved(&editor, &DetailsEditorModel::saved);
        editor.setPage(&page.model);
        QCOMPARE(editor.property("email").toString(), QStringLiteral("owner@tolvan.demo"));

        // A refusal without its own text, and the typed values stay.
        s.service().injectFault({.kind = ServiceFault::Respond, .pathPrefix = "/api/staff/me", .method = "PATCH", .status = 400, .body = "{}"});
        editor.setProperty("name", "  Salma Al Harthy  ");
        editor.save();
        QTRY_COMPARE(editor.errorText(), QStringLiteral("Those changes were not saved"));
        QVERIFY(!editor.busy());
        QCOMPARE(editor.property("name").toString(), QStringLiteral("  Salma Al Harthy  "));
        QCOMPARE(saved.count(), 0);

        // The blanks around the number go and the leading 00 becomes a plus, so " 0096891110001 "
        // is sent as +96891110001. The name still has its own blanks from the first try.
        editor.setProperty("phone", " 0096891110001 ");
        editor.save();
        // The spy has counted from the start, so 1 also means that the refused try did not emit
        // the signal.
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(lastBody(s.service(), "PATCH", "/api/staff/me").value("name").toString(), QStringLiteral("Salma Al Harthy"));
        QCOMPARE(lastBody(s.service(), "PATCH", "/api/staff/me").value("phone").toString(), QStringLiteral("+96891110001"));
        QCOMPARE(page.model.name(), QStringLiteral("Salma Al Harthy"));
    }

    // An answer after the sheet closed changes nothing on the page.
    void lateDetailsAnswerIsDropped()
    {
        Session s;
        QVERIFY(s.ready());
        Page page(s.app.get());
        QVERIFY(page.loaded());
        const QString shown = page.model.name();
        s.service().injectFault({.kind = ServiceFault::Delay, .pathPrefix = "/api/staff/me", .method = "PATCH", .delayMs = ServiceFault::untilReleased});
        auto editor = std::make_unique<DetailsEditorModel>();
        editor->setPage(&page.model);
        editor->setProperty("name", "Someone Else");
        editor->save();
        editor.reset(); // the sheet is dragged away
        // The request must be at the service before the release, or there might be nothing held to
        // let go.
        QTRY_VERIFY(s.service().count("PATCH", "/api/staff/me") == 1);
        QVERIFY(s.f.release());
        // The API client still takes the new name, and waiting for that proves the answer has been
        // handled. Without it the check below could pass just because nothing had arrived yet.
        QTRY_COMPARE(s.app->api()->staff->name, QStringLiteral("Someone Else"));
        QCOMPARE(page.model.name(), shown);
    }

    // Length is judged before anything is sent: 1234567 has seven characters and is not valid,
    // 12345678 has eight and is. A wrong current password still counts as valid here and fails
    // only on save().
    void passwordEditor()
    {
        Session s;
        QVERIFY(s.ready());
        PasswordEditorModel editor;
        QSignalSpy saved(&editor, &PasswordEditorModel::saved);
        // This editor takes the app directly instead of a page. The pointer is wrapped with
        // fromValue() to fit a property set by name.
        editor.setProperty("root", QVariant::fromValue(s.app.get()));
        editor.setProperty("current", "wrong-password");
        editor.setProperty("next", "1234567");
        QVERIFY(!editor.valid());
        editor.setProperty("next", "12345678");
        QVERIFY(editor.valid());
        editor.save();
        QTRY_VERIFY(!editor.busy());
        QTRY_VERIFY(!editor.errorText().isEmpty());
        QCOMPARE(saved.count(), 0);
        // Kept as typed for another try.
        QCOMPARE(editor.property("current").toString(), QStringLiteral("wrong-password"));

        editor.setProperty("current", ServiceFixture::password);
        editor.save();
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(Toaster::instance()->message(), QStringLiteral("Password changed"));
        QCOMPARE(lastBody(s.service(), "PATCH", "/api/staff/me").value("newPassword").toString(), QStringLiteral("12345678"));
    }

    // beginPicture() claims the page for one picture, and changePicture() or cancelPicture() ends
    // the claim. The later calls that return true show that it was given up, after a success and
    // after a refusal alike.
    void newPictureIsUploadedAndShown()
    {
        Session s;
        QVERIFY(s.ready());
        Page page(s.app.get());
        QVERIFY(page.loaded());
        QTemporaryFile file(QDir::tempPath() + "/pictureXXXXXX.png");
        QVERIFY(file.open());
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(&file, "PNG"));
        // Closing writes out the data, and the file stays on disk until the QTemporaryFile is
        // destroyed, so the model can open it by name.
        file.close();

        QVERIFY(page.model.beginPicture());
        QVERIFY(!page.model.beginPicture()); // a second tap while uploading does nothing
        page.model.changePicture(QUrl::fromLocalFile(file.fileName()));
        QTRY_VERIFY(!page.model.uploading());
        QVERIFY2(!page.model.avatarUrl().isEmpty(), qPrintable(Toaster::instance()->message()));
        QCOMPARE(lastBody(s.service(), "PATCH", "/api/staff/me").value("avatar").toString(), page.model.avatarUrl());

        // Something that is not a picture is refused before any upload.
        const int uploads = s.service().count("POST", "/api/media/upload");
        QTemporaryFile text(QDir::tempPath() + "/notesXXXXXX.txt");
        QVERIFY(text.open());
        text.write("not a picture");
        text.close();
        QVERIFY(page.model.beginPicture());
        page.model.changePicture(QUrl::fromLocalFile(text.fileName()));
        QTRY_VERIFY(!page.model.uploading());
        QCOMPARE(Toaster::instance()->message(), QStringLiteral("That picture was not saved"));
        QCOMPARE(s.service().count("POST", "/api/media/upload"), uploads);

        // A cancelled picker changes nothing.
        const QString avatar = page.model.avatarUrl();
        QVERIFY(page.model.beginPicture());
        page.model.cancelPicture();
        QVERIFY(!page.model.uploading());
        QCOMPARE(page.model.avatarUrl(), avatar);
    }

    // A reply still in the outbox is not dropped silently by signing out.
    void unsentRepliesAreCountedAndSentBeforeSignOut()
    {
        Session s;
        QVERIFY(s.ready());
        ChatStore *chat = s.app->chat();
        // Without a window nothing starts the inbox: load it as the shell would.
        ServiceFixture::wait(chat->loadConversations());
        QVERIFY(!chat->conversations().isEmpty());
        const QString id = chat->conversations().first().id;
        // send() takes only the text, so the conversation it belongs to has to be opened first.
        ServiceFixture::wait(chat->open(id));
        // The high count keeps the connection failing through repeated tries, until clearFaults()
        // ends it.
        s.service().injectFault({.kind = ServiceFault::Drop, .pathPrefix = "/api/conversations/", .method = "POST", .count = 1000});
        ServiceFixture::wait(chat->send(QStringLiteral("See you at the harbour")));
        Page page(s.app.get());
        QVERIFY(page.loaded());
        page.model.countUnsent();
        QTRY_COMPARE(page.model.unsent(), 1);

        // Still refused: nobody is signed out, and the page says how many wait.
        page.model.sendThenSignOut();
        QTRY_VERIFY(!page.model.leaving());
        QVERIFY(s.app->isSignedIn());
        QCOMPARE(page.model.unsent(), 1);

        s.service().clearFaults();
        page.model.sendThenSignOut();
        // The waiting reply has to go out before the sign-out, so this gets 8 seconds instead of
        // the default five.
        QTRY_VERIFY_WITH_TIMEOUT(!s.app->isSignedIn(), 8000);
        QVERIFY(s.service().count("POST", QStringLiteral("/api/conversations/%1/messages").arg(id)) >= 1);
    }
};

QTEST_MAIN(ProfileTest)
#include "tst_profile.moc"
