/*
 * Drives the account side of ApiClient against the service in ServiceFixture: calls, profile,
 * workspaces, alert preferences, devices and password. Each test builds its own fixture, signs in
 * as a seeded member, makes calls and then checks the returned value, the client's own copy or the
 * request the service recorded. Answers the seeded service would not give are produced by
 * injecting a fault just before the call. Failures are compared as text through failureOf, because
 * how a 401 is reported differs from one call to another.
 */
#include "domain_test_support.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

class TestApiAccount : public QObject
{
    Q_OBJECT
private slots:
    void callHistory()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        const CallHistory history = ServiceFixture::wait(api->calls());
        QVERIFY(history.calling.enabled);
        QCOMPARE(history.calls.size(), 11);
        // Neighbours are compared in pairs, so the list must run from newest to oldest. Equal
        // times pass.
        for (qsizetype i = 1; i < history.calls.size(); ++i)
            QVERIFY(history.calls.at(i - 1).at >= history.calls.at(i).at);
        // With 8 of the 11 calls inbound, 3 are outbound, so both directions are covered. The one
        // caller without a name reads "Unknown" but still has a phone number, since every call
        // must carry one.
        int inbound = 0, unknown = 0;
        for (const CallRecord &r : history.calls) {
            inbound += r.inbound ? 1 : 0;
            unknown += r.customerName == QLatin1String("Unknown") ? 1 : 0;
            QVERIFY(!r.customerPhone.isEmpty());
        }
        QCOMPARE(inbound, 8);
        QCOMPARE(unknown, 1);

        // The second business is still waiting for calling.
        auto owner = signedInAs(f, "owner@tolvan.demo");
        // The switch has to finish before calls() is sent, because the same client then reads the
        // call list of the workspace it has just entered.
        ServiceFixture::wait(owner->useWorkspace("wadi-trails"));
        const CallHistory other = ServiceFixture::wait(owner->calls());
        QVERIFY(!other.calling.enabled);
        QVERIFY(other.calling.reason && other.calling.reason->contains("verifying"));
        QCOMPARE(other.calls.size(), 1);
    }

    void callAnswerShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // calls|enabled|reason, or the failure
        QTest::newRow("calling absent") << QByteArray(R"({"calls":[{"summary":"Missed"},7]})") << "1|off|<none>";
        QTest::newRow("enabled whatever the reason") << QByteArray(R"({"calling":{"enabled":true,"reason":"x"}})") << "0|on|x";
        QTest::newRow("reason not a text") << QByteArray(R"({"calling":{"reason":5}})") << "<type>";
        QTest::newRow("calling not an object") << QByteArray(R"({"calling":true})") << "<type>";
        QTest::newRow("calls not a list") << QByteArray(R"({"calls":{}})") << "<type>";
    }
    void callAnswerShapes()
    {
        QFETCH(QByteArray, body);
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        f.service->injectFault({ServiceFault::Respond, "/api/calls", "GET", 200, 0, 1, body});
        QString got;
        // A FormatError becomes the text "<type>", so that good and bad answers share one expected
        // column. Another kind of exception is not caught here and would not pass as a type error.
        try {
            const CallHistory h = ServiceFixture::wait(api->calls());
            got = QStringLiteral("%1|%2|%3").arg(h.calls.size()).arg(h.calling.enabled ? "on" : "off", h.calling.reason.value_or("<none>"));
        } catch (const FormatError &) {
            got = "<type>";
        }
        QTEST(got, "expected");
    }

    // The four reads follow one rule: 401 means the session has expired, and another bad status is
    // reported with its number.
    void readsExpire_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("calls") << "/api/calls";
        QTest::newRow("profile") << "/api/staff/me";
        QTest::newRow("alert types") << "/api/notification-prefs";
        QTest::newRow("devices") << "/api/notifications/devices";
    }
    void readsExpire()
    {
        QFETCH(QString, path);
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        // The calls return tasks of different types, so each branch wraps its own task in
        // failureOf and the lambda can return a QString for all of them. A path that matches no
        // branch reads the devices, so a new row needs a new branch.
        auto read = [&]() {
            if (path == QLatin1String("/api/calls"))
                return failureOf(api->calls());
            if (path == QLatin1String("/api/staff/me"))
                return failureOf(api->profile());
            if (path == QLatin1String("/api/notification-prefs"))
                return failureOf(api->notificationTypes());
            return failureOf(api->devices());
        };
        // A fault injected like this answers one request and is then used up. The three reads
        // therefore see 401, 404 and the real answer in turn, and the last one also shows that the
        // client can still read after an expired session was reported.
        f.service->injectFault({ServiceFault::Status, path, "GET", 401});
        QCOMPARE(read(), QStringLiteral("<session expired>"));
        f.service->injectFault({ServiceFault::Status, path, "GET", 404});
        QCOMPARE(read(), QStringLiteral("Request failed (404)"));
        QCOMPARE(read(), QStringLiteral("<no exception>"));
    }

    void profileIsTakenIn()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "admin@tolvan.demo");
        // Someone changed the name elsewhere; the profile read takes it in and stores it.
        ServiceFixture::wait(signedInAs(f, "admin@tolvan.demo")->updateProfile({{"name", "Salim B."}}));
        // The spy is created after signing in, so the count of 1 covers the profile read alone.
        QSignalSpy changed(api.get(), &ApiClient::credentialsChanged);
        const Staff me = ServiceFixture::wait(api->profile());
        QCOMPARE(me.name, QStringLiteral("Salim B."));
        QCOMPARE(api->staff->name, QStringLiteral("Salim B."));
        QCOMPARE(changed.size(), 1);
        // The preferences keep the staff member as JSON text under staffKey. It has to follow the
        // change as well, not just the copy in memory.
        const QJsonObject stored = QJsonDocument::fromJson(f.preferences.values.value(ApiClient::staffKey).toUtf8()).object();
        QCOMPARE(stored.value("name").toString(), QStringLiteral("Salim B."));

        // An answer without a staff object is accepted and yields the default name "Staff",
        // whereas a phone that is a number fails the read.
        f.service->injectFault({ServiceFault::Respond, "/api/staff/me", "GET", 200, 0, 1, "{}"});
        QCOMPARE(ServiceFixture::wait(api->profile()).name, QStringLiteral("Staff"));
        f.service->injectFault({ServiceFault::Respond, "/api/staff/me", "GET", 200, 0, 1, R"({"staff":{"phone":5}})"});
        // Only the first seven characters, "<other:", are compared; the rest is the exception's
        // own text, which this test does not pin down.
        QCOMPARE(failureOf(api->profile()).left(7), QStringLiteral("<other:"));
    }

    void workspaces()
    {
        ServiceFixture f;
        auto owner = signedInAs(f, "owner@tolvan.demo");
        const WorkspaceList list = ServiceFixture::wait(owner->workspaces());
        QCOMPARE(list.all.size(), 2);
        QCOMPARE(list.all.at(0).name, QStringLiteral("Desert Rose Tours"));
        QCOMPARE(list.all.at(1).slug, QStringLiteral("wadi-trails"));
        QCOMPARE(list.all.at(1).role, QStringLiteral("OWNER"));
        // The current workspace is reported as its slug and is optional, so value_or turns a
        // missing one into an empty text that fails the comparison.
        QCOMPARE(list.current.value_or(""), QStringLiteral("desert-rose"));
        ServiceFixture::wait(owner->useWorkspace("wadi-trails"));
        // Reading the list again on the same client shows that the switch moved the current
        // workspace.
        QCOMPARE(ServiceFixture::wait(owner->workspaces()).current.value_or(""), QStringLiteral("wadi-trails"));

        auto agent = signedInAs(f, "agent@tolvan.demo");
        QCOMPARE(ServiceFixture::wait(agent->workspaces()).all.size(), 1);
    }

    void workspacesNeverFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("current");
        QTest::newRow("500") << 500 << QByteArray(R"({"workspaces":[{"slug":"a"}]})") << 0 << "<none>";
        QTest::newRow("401") << 401 << QByteArray() << 0 << "<none>";
        QTest::newRow("201 is not 200") << 201 << QByteArray(R"({"workspaces":[{"slug":"a"}],"current":{"slug":"a"}})") << 0 << "<none>";
        QTest::newRow("no current") << 200 << QByteArray(R"({"workspaces":[{"slug":"a"},"x"]})") << 1 << "<none>";
        QTest::newRow("current without slug") << 200 << QByteArray(R"({"current":{"name":"A"}})") << 0 << "<none>";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << 0 << "<none>";
    }
    void workspacesNeverFail()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ServiceFixture f;
        auto api = signedInAs(f, "owner@tolvan.demo");
        f.service->injectFault({ServiceFault::Respond, "/api/workspaces", "GET", status, 0, 1, body});
        const WorkspaceList list = ServiceFixture::wait(api->workspaces());
        // QTEST needs the value to have the column's type, and size() returns a qsizetype, hence
        // the conversion to int.
        QTEST(int(list.all.size()), "count");
        QTEST(list.current.value_or("<none>"), "current");
    }

    void alertTypes()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "owner@tolvan.demo");
        QList<NotificationType> types = ServiceFixture::wait(api->notificationTypes());
        QCOMPARE(types.size(), 6);
        QCOMPARE(types.last().key, QStringLiteral("daily_summary"));
        QVERIFY(types.last().enabled);
        // Only the changed key is sent, so the other preferences can't be overwritten by values
        // this client read earlier.
        ServiceFixture::wait(api->setNotificationType("daily_summary", false));
        // Must come before the next notificationTypes(), which uses the same path and would become
        // the last request.
        QCOMPARE(lastRequest(*f.service, "/api/notification-prefs").body, QByteArray(R"({"daily_summary":false})"));
        QVERIFY(!ServiceFixture::wait(api->notificationTypes()).last().enabled);
        // Preferences are per person: the agent still has the default.
        QVERIFY(!ServiceFixture::wait(signedInAs(f, "agent@tolvan.demo")->notificationTypes()).last().enabled);
        // The agent's first alert is on while the last one is off, so the default is not simply
        // "everything off".
        QVERIFY(ServiceFixture::wait(signedInAs(f, "agent@tolvan.demo")->notificationTypes()).first().enabled);
    }

    // A filled injected column holds a status, a space and a body. An empty one lets the service
    // itself refuse. A 401 is reported as an expired session; the other refusals give one fixed
    // text, even when the answer has an error text of its own.
    void alertFailures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("injected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown alert") << "agent@tolvan.demo" << "weather" << QByteArray() << "That preference was not saved";
        QTest::newRow("viewer refused") << "viewer@tolvan.demo" << "new_message" << QByteArray() << "That preference was not saved";
        QTest::newRow("401") << "agent@tolvan.demo" << "new_message" << QByteArray(R"(401 {"error":"x"})") << "<session expired>";
        QTest::newRow("server text is not shown") << "agent@tolvan.demo" << "new_message" << QByteArray(R"(500 {"error":"x"})")
                                                  << "That preference was not saved";
    }
    void alertFailures()
    {
        QFETCH(QString, email);
        QFETCH(QString, key);
        QFETCH(QByteArray, injected);
        ServiceFixture f;
        auto api = signedInAs(f, email);
        if (!injected.isEmpty()) {
            // Splits at the first space, so the body may contain more of them. For 401
            // {"error":"x"} the space is at index 3: left(3) gives the status and mid(4) the body.
            const int space = injected.indexOf(' ');
            f.service->injectFault({ServiceFault::Respond, "/api/notification-prefs", "PUT", injected.left(space).toInt(), 0, 1,
                                    injected.mid(space + 1)});
        }
        QTEST(failureOf(api->setNotificationType(key, false)), "expected");
        // A refused change must leave the alerts on. daily_summary is exempt because it can be off
        // by default, as it is for the agent.
        for (const NotificationType &t : ServiceFixture::wait(api->notificationTypes()))
            QVERIFY(t.key == QLatin1String("daily_summary") || t.enabled);
    }

    void devices()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        QList<RegisteredDevice> list = ServiceFixture::wait(api->devices());
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1).kind, QStringLiteral("VOIP"));
        // The device the service never heard back from shows the current time.
        QCOMPARE(list.last().id, QStringLiteral("dev_agent_old"));
        QVERIFY(list.last().lastSeenAt.secsTo(QDateTime::currentDateTime()) < 60);
        ServiceFixture::wait(api->revokeDevice("dev_agent_old"));
        // Listing and removing devices share this path and differ in method, so the query has to
        // be checked before devices() is called again.
        QCOMPARE(lastRequest(*f.service, "/api/notifications/devices").rawQuery, QStringLiteral("id=dev_agent_old"));
        QCOMPARE(ServiceFixture::wait(api->devices()).size(), 2);
        // Someone else's device is not this member's to remove.
        QCOMPARE(failureOf(api->revokeDevice("dev_owner_android")), QStringLiteral("That device was not removed"));
        // The owner still has all three devices, so the refusal was not just a message after a
        // removal that took place.
        QCOMPARE(ServiceFixture::wait(signedInAs(f, "owner@tolvan.demo")->devices()).size(), 3);
    }

    // The id travels as a query value and has to be encoded. In "dev&token=x y" the "&" becomes
    // %26, "=" becomes %3D and the space %20; unencoded, the id would add a second parameter named
    // token. An empty id is still sent, as "id=", and refused.
    void revokeFailures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("query");
        QTest::newRow("viewer refused") << "viewer@tolvan.demo" << "dev_agent_old" << "id=dev_agent_old";
        QTest::newRow("query value encoded") << "agent@tolvan.demo" << "dev&token=x y" << "id=dev%26token%3Dx%20y";
        QTest::newRow("empty id") << "agent@tolvan.demo" << "" << "id=";
    }
    void revokeFailures()
    {
        QFETCH(QString, email);
        QFETCH(QString, id);
        ServiceFixture f;
        auto api = signedInAs(f, email);
        QCOMPARE(failureOf(api->revokeDevice(id)), QStringLiteral("That device was not removed"));
        QTEST(lastRequest(*f.service, "/api/notifications/devices").rawQuery, "query");
        // Counted through a fresh sign-in as the agent, who owns the device named in the first
        // row, since the viewer's own list would not show whether it was removed.
        QCOMPARE(ServiceFixture::wait(signedInAs(f, "agent@tolvan.demo")->devices()).size(), 3);
    }

    // Removing a device reports a 401 with the same fixed text as other refusals, while listing
    // devices reports it as an expired session.
    void revokeExpiredIsARefusal()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        f.service->injectFault({ServiceFault::Status, "/api/notifications/devices", "DELETE", 401});
        QCOMPARE(failureOf(api->revokeDevice("dev_agent_old")), QStringLiteral("That device was not removed"));
    }

    void details()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        QSignalSpy changed(api.get(), &ApiClient::credentialsChanged);
        const Staff me = ServiceFixture::wait(api->updateProfile({{"name", "Noor R."}, {"email", "noor@tolvan.demo"}, {"phone", "+96891119999"}}));
        // The comparison is byte for byte against the same fields run through encodeOrdered, so
        // the order of the keys counts as well as their values.
        QCOMPARE(lastRequest(*f.service, "/api/staff/me").body,
                 json::encodeOrdered({{"name", "Noor R."}, {"email", "noor@tolvan.demo"}, {"phone", "+96891119999"}}));
        QCOMPARE(me.name, QStringLiteral("Noor R."));
        // The client takes the new details from the answer to the change itself: its copy in
        // memory and the stored JSON are both up to date with no profile read in between, and one
        // signal announces it.
        QCOMPARE(api->staff->email, QStringLiteral("noor@tolvan.demo"));
        QCOMPARE(changed.size(), 1);
        const QJsonObject stored = QJsonDocument::fromJson(f.preferences.values.value(ApiClient::staffKey).toUtf8()).object();
        QCOMPARE(stored.value("phone").toString(), QStringLiteral("+96891119999"));
        // Signing in with the new address works.
        QCOMPARE(signedInAs(f, "noor@tolvan.demo")->staff->id, QStringLiteral("stf_agent"));

        // Changing a picture takes two steps: the upload returns the address, and only the profile
        // change that follows ties it to the member.
        const QString avatar = ServiceFixture::wait(api->uploadImage("me.png", "\x89PNG picture bytes", "image/png"));
        QCOMPARE(ServiceFixture::wait(api->updateProfile({{"avatar", avatar}})).avatar.value_or(""), avatar);
    }

    void password()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        // The password goes through updateProfile like the other details, and here the service's
        // own words reach the caller. "seven77" has seven characters, one fewer than the minimum.
        QCOMPARE(failureOf(api->updateProfile({{"currentPassword", "wrong one"}, {"newPassword", "a new secret 1"}})),
                 QStringLiteral("Your current password is not correct"));
        QCOMPARE(failureOf(api->updateProfile({{"currentPassword", ServiceFixture::password}, {"newPassword", "seven77"}})),
                 QStringLiteral("The new password needs eight characters or more"));
        // Still the old password.
        QCOMPARE(signedInAs(f, "agent@tolvan.demo")->staff->id, QStringLiteral("stf_agent"));
        // Eight spaces are accepted as a password, so the length is counted without trimming. A
        // name made of spaces is refused, as profileFailures shows.
        ServiceFixture::wait(api->updateProfile({{"currentPassword", ServiceFixture::password}, {"newPassword", "        "}}));
        // signedInAs signs in with the fixture's password, which is no longer valid for this
        // member, so a bare client is made and signs in by hand.
        auto fresh = f.makeClient();
        QCOMPARE(failureOf(fresh->signIn("agent@tolvan.demo", ServiceFixture::password)),
                 QStringLiteral("Incorrect e-mail, phone number or password"));
        ServiceFixture::wait(fresh->signIn("agent@tolvan.demo", "        "));
        QVERIFY(fresh->token.has_value());
    }

    // The error text of the answer is shown when there is one, and a fixed sentence when there is
    // not. This holds for a 401 too: "Sign in again" is shown as an ordinary refusal and the
    // session is not reported as expired.
    void profileFailures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("injected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("viewer refused") << "viewer@tolvan.demo" << "name" << "A" << QByteArray()
                                        << "Your role can view this workspace but not change it";
        QTest::newRow("e-mail of another account") << "agent@tolvan.demo" << "email" << "owner@tolvan.demo" << QByteArray()
                                                   << "That e-mail address belongs to another account";
        QTest::newRow("empty name") << "agent@tolvan.demo" << "name" << "  " << QByteArray() << "Enter your name";
        QTest::newRow("401 is a refusal with its text") << "agent@tolvan.demo" << "name" << "A"
                                                        << QByteArray(R"(401 {"error":"Sign in again"})") << "Sign in again";
        QTest::newRow("400 without text") << "agent@tolvan.demo" << "name" << "A" << QByteArray("400 {}")
                                          << "Those changes were not saved";
    }
    void profileFailures()
    {
        QFETCH(QString, email);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, injected);
        ServiceFixture f;
        auto api = signedInAs(f, email);
        // A copy, not a reference, because api->staff is the object whose unchanged state is
        // checked after the refusal.
        const Staff before = *api->staff;
        if (!injected.isEmpty()) {
            const int space = injected.indexOf(' ');
            f.service->injectFault({ServiceFault::Respond, "/api/staff/me", "PATCH", injected.left(space).toInt(), 0, 1,
                                    injected.mid(space + 1)});
        }
        QTEST(failureOf(api->updateProfile({{key, value}})), "expected");
        QCOMPARE(api->staff->name, before.name);
        // Reads the profile back from the service, which shows that the refused change was not
        // stored there either. The name was compared before this line because the read refreshes
        // api->staff.
        QCOMPARE(ServiceFixture::wait(api->profile()).email, before.email);
    }
};

QTEST_GUILESS_MAIN(TestApiAccount)
#include "tst_api_account.moc"
