/*
 * Exercises the contact and label calls of an API client against the fixture's service, checking
 * decoded values, request bodies and the text of failures. Each test builds its own
 * ServiceFixture, signs a client in with signedInAs, then either waits for a result or passes the
 * call to failureOf, which turns the outcome into comparable text. The table-driven tests queue
 * prepared answers with injectFault after signing in and before the call under test. Tests that
 * write read the contact back, so both the request and the stored effect are covered.
 */
#include "domain_test_support.h"

#include <QTest>

// Qt Test pairs a slot with the one named after it plus _data and runs the body once per row. The
// fixture is a local of the body, so contacts created or changed in one row don't reach the next.
class TestApiCustomers : public QObject
{
    Q_OBJECT
private slots:
    // Reads one contact in full, then two others for the opted-out flag and the missing-name
    // fallback. The expected values come from the fixture's data and must change together with it.
    void customerWithBookings()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        const CustomerProfile c = ServiceFixture::wait(api->customer("cus_001"));
        QCOMPARE(c.id, QStringLiteral("cus_001"));
        QCOMPARE(c.loyaltyTier, QStringLiteral("GOLD"));
        QCOMPARE(c.loyaltyPoints, 1840);
        // QCOMPARE on doubles is a fuzzy comparison, so the total need not match bit for bit.
        QCOMPARE(c.totalSpent, 612.5);
        // The extra parentheses keep the comma inside the braces from being read as another macro
        // argument.
        QCOMPARE(c.tags, (QStringList{"VIP", "Repeat guest"}));
        QVERIFY(!c.optedOut);
        QVERIFY(c.createdAt.has_value());
        // Collecting the numbers into a list makes one comparison check how many bookings there
        // are, which ones, and their order.
        QStringList numbers;
        for (const Order &o : c.orders)
            numbers << o.orderNumber;
        QCOMPARE(numbers, (QStringList{"DR-1042", "DR-1054"}));
        // The contact is the customer of the conversation with the same id.
        const QList<Conversation> inbox = ServiceFixture::wait(api->conversations());
        // One conversation must match on id, name and phone together; matches spread over several
        // conversations don't count, because && is evaluated before |=.
        bool found = false;
        for (const Conversation &conversation : inbox)
            found |= conversation.customerId == c.id && conversation.name == c.name && conversation.phone == c.phone;
        QVERIFY(found);

        QVERIFY(ServiceFixture::wait(api->customer("cus_017")).optedOut);
        const CustomerProfile nameless = ServiceFixture::wait(api->customer("cus_006"));
        // A contact without a name shows its phone number instead. The check after this one is
        // needed because two empty texts would also compare equal.
        QCOMPARE(nameless.name, nameless.phone);
        QVERIFY(!nameless.phone.isEmpty());
    }

    // An empty injected column lets the fixture's service answer by itself; otherwise the column
    // holds a status, a space and a body.
    void customerFailures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("injected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown id") << "cus_999" << QByteArray() << "Request failed (404)";
        // A contact of another workspace gives the same text as an id that doesn't exist, so the
        // answer doesn't reveal that the contact is there.
        QTest::newRow("other workspace's customer") << "cus_031" << QByteArray() << "Request failed (404)";
        // Here and in the two rows below the status is 200, but null, an absent key and a list all
        // fail to yield a customer object and are reported as not found.
        QTest::newRow("customer null") << "cus_001" << QByteArray(R"(200 {"customer":null})") << "That customer was not found";
        QTest::newRow("customer missing") << "cus_001" << QByteArray("200 {}") << "That customer was not found";
        QTest::newRow("customer a list") << "cus_001" << QByteArray(R"(200 {"customer":[]})") << "That customer was not found";
        // The space after the status must stay even with no body, because the test finds the end
        // of the status by looking for it.
        QTest::newRow("401") << "cus_001" << QByteArray("401 ") << "<session expired>";
        QTest::newRow("403") << "cus_001" << QByteArray("403 ") << "Request failed (403)";
    }
    void customerFailures()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, injected);
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        if (!injected.isEmpty()) {
            // Only the first space divides the text, so a body may contain spaces. For '200
            // {"customer":null}' the index is 3, giving status 200 and the body from position 4
            // on.
            const int space = injected.indexOf(' ');
            f.service->injectFault({ServiceFault::Respond, "/api/customers/", "GET", injected.left(space).toInt(), 0, 1,
                                    injected.mid(space + 1)});
        }
        // QTEST compares with the named column of the current row. An expired session has its own
        // marker text, which keeps it apart from an ordinary refused request.
        QTEST(failureOf(api->customer(id)), "expected");
    }

    // The totals describe the fixture's contacts and labels: 30 contacts of whom one is opted out,
    // and a VIP label counted separately for customers and conversations.
    void subscribersAndLabels()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        const QList<Subscriber> contacts = ServiceFixture::wait(api->subscribers());
        QCOMPARE(contacts.size(), 30);
        int optedOut = 0;
        // The flag is stored as opted in, so it is inverted while counting: 29 contacts add 0 and
        // one adds 1.
        for (const Subscriber &s : contacts)
            optedOut += s.whatsappOptIn ? 0 : 1;
        QCOMPARE(optedOut, 1);
        const QList<Label> labels = ServiceFixture::wait(api->labels());
        QVERIFY(labels.size() > 5);
        for (const Label &l : labels) {
            if (l.name == QLatin1String("VIP")) {
                QCOMPARE(l.customers, 3);
                QCOMPARE(l.conversations, 9);
            }
        }
    }

    // Pins how list answers are decoded when keys are null, absent, empty or of the wrong type.
    // Each body is sent with status 200, so differences come from decoding alone.
    void listAnswerShapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // names, or the failure
        // Null subscribers make the reader fall back to customers. There the 5 is skipped as a
        // non-object, and the entry without a name takes its phone, giving A and +1.
        QTest::newRow("subscribers null, customers list") << "/api/subscribers"
            << QByteArray(R"({"subscribers":null,"customers":[{"name":"A"},5,{"phone":"+1"}]})") << "A,+1";
        QTest::newRow("subscribers wins") << "/api/subscribers"
            << QByteArray(R"({"subscribers":[{"name":"S"}],"customers":[{"name":"C"}]})") << "S";
        QTest::newRow("neither") << "/api/subscribers" << QByteArray("{}") << "";
        // An empty list is still an answer, so the customers beside it are ignored and the result
        // is empty.
        QTest::newRow("subscribers empty list wins") << "/api/subscribers"
            << QByteArray(R"({"subscribers":[],"customers":[{"name":"C"}]})") << "";
        // A value that is present but not a list raises FormatError, unlike a missing one, which
        // counts as an empty list.
        QTest::newRow("subscribers not a list") << "/api/subscribers" << QByteArray(R"({"subscribers":"x"})") << "<type>";
        QTest::newRow("labels") << "/api/labels" << QByteArray(R"({"labels":[{"name":"VIP"},null,{"name":"New"}]})") << "VIP,New";
        QTest::newRow("labels missing") << "/api/labels" << QByteArray(R"({"other":1})") << "";
        QTest::newRow("labels not a list") << "/api/labels" << QByteArray(R"({"labels":{}})") << "<type>";
    }
    void listAnswerShapes()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        f.service->injectFault({ServiceFault::Respond, path, "GET", 200, 0, 1, body});
        QStringList names;
        // Decoding errors surface while waiting, so the waits must be inside the try. The catch
        // replaces the whole list, leaving just the marker to compare.
        try {
            if (path == QLatin1String("/api/labels")) {
                for (const Label &l : ServiceFixture::wait(api->labels()))
                    names << l.name;
            } else {
                for (const Subscriber &s : ServiceFixture::wait(api->subscribers()))
                    names << s.name;
            }
        } catch (const FormatError &) {
            names = QStringList{"<type>"};
        }
        QTEST(names.join(','), "expected");
    }

    void readsExpire_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("subscribers") << "/api/subscribers";
        QTest::newRow("labels") << "/api/labels";
    }
    void readsExpire()
    {
        QFETCH(QString, path);
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        // Two faults are queued for the same path and method and are used up in the order they
        // were added: the first call gets 401, the second 502.
        f.service->injectFault({ServiceFault::Status, path, "GET", 401});
        f.service->injectFault({ServiceFault::Status, path, "GET", 502});
        const bool labels = path == QLatin1String("/api/labels");
        // The choice is made between the two failure texts because the two calls return different
        // list types. The same client is used for both lines, so it must still be able to send a
        // request after its session was reported expired.
        QCOMPARE(labels ? failureOf(api->labels()) : failureOf(api->subscribers()), QStringLiteral("<session expired>"));
        QCOMPARE(labels ? failureOf(api->labels()) : failureOf(api->subscribers()), QStringLiteral("Request failed (502)"));
    }

    // Checks creation from both ends: the exact body sent, then the contact as returned, listed
    // and fetched by its new id.
    void createContact()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        const Subscriber created = ServiceFixture::wait(api->createCustomer("Mona Saleh", "+96893334444", "", "ar", {"Family", "New"}));
        // No e-mail typed: the key is left out.
        QCOMPARE(lastRequest(*f.service, "/api/customers").body,
                 json::encodeOrdered({{"name", "Mona Saleh"},
                                      {"phone", "+96893334444"},
                                      {"preferredLang", "ar"},
                                      {"tags", QJsonArray{"Family", "New"}}}));
        QCOMPARE(created.name, QStringLiteral("Mona Saleh"));
        QCOMPARE(created.tags, (QStringList{"Family", "New"}));
        QVERIFY(!created.email);
        QVERIFY(!created.id.isEmpty());

        ServiceFixture::wait(api->createCustomer("Ali", "+96893335555", "ali@example.om", "en", {}));
        // With an e-mail given, its key sits between phone and preferredLang. No tags are sent as
        // an empty array, whereas an empty e-mail drops its key.
        QCOMPARE(lastRequest(*f.service, "/api/customers").body,
                 json::encodeOrdered({{"name", "Ali"}, {"phone", "+96893335555"}, {"email", "ali@example.om"},
                                      {"preferredLang", "en"}, {"tags", QJsonArray{}}}));

        QStringList names;
        for (const Subscriber &s : ServiceFixture::wait(api->subscribers()))
            names << s.name;
        QVERIFY(names.contains("Mona Saleh") && names.contains("Ali"));
        QCOMPARE(ServiceFixture::wait(api->customer(created.id)).preferredLang, QStringLiteral("ar"));
    }

    // The email column is the account that signs in, not the address of the new contact, which is
    // left empty in every row.
    void createFailures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QByteArray>("injected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("phone already a contact") << "agent@tolvan.demo" << "+96899120001" << QByteArray()
                                                 << "A contact with this phone number already exists";
        QTest::newRow("phone without country code") << "agent@tolvan.demo" << "93334444" << QByteArray()
                                                    << "Enter the phone number with its country code, like +968 9123 4567";
        QTest::newRow("viewer refused") << "viewer@tolvan.demo" << "+96893336666" << QByteArray()
                                        << "Your role can view this workspace but not change it";
        QTest::newRow("401") << "agent@tolvan.demo" << "+96893336666" << QByteArray(R"(401 {"error":"x"})") << "<session expired>";
        QTest::newRow("409 with text") << "agent@tolvan.demo" << "+96893336666" << QByteArray(R"(409 {"error":"Already there"})")
                                       << "Already there";
        // With no error text to show, the client falls back to its own message; the row above
        // shows that a text from the service is preferred.
        QTest::newRow("500 empty") << "agent@tolvan.demo" << "+96893336666" << QByteArray("500 ") << "That subscriber was not saved";
        // A success status is not enough: without a customer in the answer the contact counts as
        // not saved.
        QTest::newRow("success without customer") << "agent@tolvan.demo" << "+96893336666" << QByteArray(R"(201 {"ok":true})")
                                                  << "That subscriber was not saved";
        QTest::newRow("success not json") << "agent@tolvan.demo" << "+96893336666" << QByteArray("200 <html>")
                                          << "That subscriber was not saved";
    }
    void createFailures()
    {
        QFETCH(QString, email);
        QFETCH(QString, phone);
        QFETCH(QByteArray, injected);
        ServiceFixture f;
        auto api = signedInAs(f, email);
        if (!injected.isEmpty()) {
            const int space = injected.indexOf(' ');
            // The fault is limited to POST on this path and added after sign-in, so the create
            // call is what receives it.
            f.service->injectFault({ServiceFault::Respond, "/api/customers", "POST", injected.left(space).toInt(), 0, 1,
                                    injected.mid(space + 1)});
        }
        QTEST(failureOf(api->createCustomer("Someone", phone, "", "en", {})), "expected");
    }

    // Writes several fields at once, then just one, and fetches the contact after each write.
    // whatsappOptIn and optedOut are opposites: sending false must read back as opted out, and
    // true must clear it.
    void updateContact()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        ServiceFixture::wait(api->updateCustomer("cus_003", {{"name", "James W."},
                                                             {"email", "jw@example.co.uk"},
                                                             {"preferredLang", "en"},
                                                             {"tags", QJsonArray{"Cruise ship"}},
                                                             {"whatsappOptIn", false}}));
        const CustomerProfile c = ServiceFixture::wait(api->customer("cus_003"));
        QCOMPARE(c.name, QStringLiteral("James W."));
        QCOMPARE(c.email.value_or(""), QStringLiteral("jw@example.co.uk"));
        QCOMPARE(c.tags, QStringList{"Cruise ship"});
        QVERIFY(c.optedOut);
        ServiceFixture::wait(api->updateCustomer("cus_003", {{"whatsappOptIn", true}}));
        QVERIFY(!ServiceFixture::wait(api->customer("cus_003")).optedOut);
    }

    // The key column names the single field to change; the value sent is the same text in every
    // row.
    void updateFailures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("injected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("phone cannot change") << "agent@tolvan.demo" << "cus_003" << "phone" << QByteArray()
                                             << "The phone number of a contact cannot be changed";
        QTest::newRow("viewer refused") << "viewer@tolvan.demo" << "cus_003" << "name" << QByteArray()
                                        << "Your role can view this workspace but not change it";
        QTest::newRow("unknown contact") << "agent@tolvan.demo" << "cus_999" << "name" << QByteArray() << "That customer was not found";
        // The slash must be encoded as part of the id. Otherwise the request would address
        // something below cus_003 instead of looking up a contact that doesn't exist.
        QTest::newRow("id with a slash stays one segment") << "agent@tolvan.demo" << "cus_003/x" << "name" << QByteArray()
                                                          << "That customer was not found";
        QTest::newRow("401") << "agent@tolvan.demo" << "cus_003" << "name" << QByteArray("401 ") << "<session expired>";
        QTest::newRow("500 empty") << "agent@tolvan.demo" << "cus_003" << "name" << QByteArray("500 ") << "That change was not saved";
    }
    void updateFailures()
    {
        QFETCH(QString, email);
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(QByteArray, injected);
        ServiceFixture f;
        auto api = signedInAs(f, email);
        if (!injected.isEmpty()) {
            const int space = injected.indexOf(' ');
            f.service->injectFault({ServiceFault::Respond, "/api/customers/", "PATCH", injected.left(space).toInt(), 0, 1,
                                    injected.mid(space + 1)});
        }
        QTEST(failureOf(api->updateCustomer(id, {{key, "+96800000000"}})), "expected");
        // A refused update must leave the contact untouched. Rows try to change either phone or
        // name, so both are compared. A new agent session does the reading, which keeps the check
        // independent of the row's account and of a 401 it may just have received.
        QCOMPARE(ServiceFixture::wait(signedInAs(f, "agent@tolvan.demo")->customer("cus_003")).phone, QStringLiteral("+447700900101"));
        QCOMPARE(ServiceFixture::wait(signedInAs(f, "agent@tolvan.demo")->customer("cus_003")).name, QStringLiteral("James Whitaker"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestApiCustomers)
#include "tst_api_customers.moc"
