/*
 * Drives the booking and payment side of ApiClient against the service in ServiceFixture, with a
 * LocalStore in a temporary directory where caching matters. An unfiltered list sends the stored
 * cursor, merges or replaces the cached bookings according to the answer, and then keeps the new
 * cursor. The cache and the cursor have to move together, so most list tests check both after each
 * answer. The remaining tests cover booking details, payment proofs and the actions that change a
 * booking, reading the booking again to see what the service really did.
 */
#include "domain_test_support.h"
#include "local_store.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps the order of the list, so comparisons made with it check the sequence of the bookings as
// well as which ones are there.
QStringList numbersOf(const QList<Order> &list)
{
    QStringList out;
    for (const Order &o : list)
        out << o.orderNumber;
    return out;
}

// The 21 bookings seeded for the first workspace, in the order in which orders() returns them.
// Tests compare against this list as a whole, so a change to the seed data has to be repeated
// here.
const QStringList desertRoseNumbers{"DR-1042", "DR-1043", "DR-1044", "DR-1045", "DR-1046", "DR-1047", "DR-1048",
                                    "DR-1049", "DR-1050", "DR-1051", "DR-1052", "DR-1053", "DR-1054", "DR-1055",
                                    "DR-1056", "DR-1057", "DR-1058", "DR-1059", "DR-1060", "DR-1061", "DR-1062"};

} // namespace

class TestApiBookings : public QObject
{
    Q_OBJECT
private slots:
    void fullThenIncremental()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        auto api = signedInAs(f, "agent@tolvan.demo");
        // The store is opened for the signed-in member's id, so signing in has to come first. dir
        // is declared before api and therefore outlives it: the directory is removed only once the
        // client is gone.
        api->store = waitTask(LocalStore::open(api->staff->id, dir.path()));

        // First start: no cursor, a full answer replaces the cache and leaves its cursor.
        QCOMPARE(numbersOf(ServiceFixture::wait(api->orders())), desertRoseNumbers);
        // No query at all, neither a filter nor an empty "since".
        QCOMPARE(lastRequest(*f.service, "/api/orders").rawQuery, QString());
        QCOMPARE(numbersOf(ServiceFixture::wait(api->cachedOrders())), desertRoseNumbers);
        const std::optional<QString> cursor = waitTask(api->store->cursor(LocalStore::bookingsCursor));
        QVERIFY(cursor && !cursor->isEmpty());

        // A booking changes on the service; the next list asks only for what changed.
        ServiceFixture::wait(api->setOrderStatus("ord_1042", "COMPLETE_ORDER"));
        const QList<Order> after = ServiceFixture::wait(api->orders());
        // The cursor is sent back just as it was stored. This has to be checked before another
        // orders() call replaces the last request.
        QCOMPARE(lastRequest(*f.service, "/api/orders").rawQuery, QStringLiteral("since=") + *cursor);
        // The caller gets the merged set of 21, not just the part that changed, and DR-1042 keeps
        // its place at the front although its status is new.
        QCOMPARE(numbersOf(after), desertRoseNumbers);
        QCOMPARE(after.first().orderStatus, QStringLiteral("COMPLETED"));
        QCOMPARE(after.at(1).orderStatus, QStringLiteral("PAYMENT_SUBMITTED"));
        QCOMPARE(ServiceFixture::wait(api->cachedOrders()).first().orderStatus, QStringLiteral("COMPLETED"));
        const std::optional<QString> next = waitTask(api->store->cursor(LocalStore::bookingsCursor));
        // The cursor has to move on after a merge; with the old one, the next request would ask
        // for the same change again.
        QVERIFY(next && *next != *cursor);

        // Nothing changed: an empty incremental answer keeps the whole cached set.
        QCOMPARE(numbersOf(ServiceFixture::wait(api->orders())), desertRoseNumbers);
        QCOMPARE(lastRequest(*f.service, "/api/orders").rawQuery, QStringLiteral("since=") + *next);
    }

    void filteredListLeavesCacheAndCursorAlone()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        auto api = signedInAs(f, "agent@tolvan.demo");
        api->store = waitTask(LocalStore::open(api->staff->id, dir.path()));
        ServiceFixture::wait(api->orders());
        // Taken after a full read, so there is a filled cache and a real cursor that the filtered
        // reads below could damage.
        const auto cursor = waitTask(api->store->cursor(LocalStore::bookingsCursor));

        const QList<Order> confirmed = ServiceFixture::wait(api->orders("CONFIRMED"));
        // A filtered request carries no "since". With a cursor it would return only the confirmed
        // bookings that changed lately, and this list is not merged with the cache that could
        // supply the rest.
        QCOMPARE(lastRequest(*f.service, "/api/orders").rawQuery, QStringLiteral("status=CONFIRMED"));
        QCOMPARE(numbersOf(confirmed), (QStringList{"DR-1042", "DR-1048", "DR-1050", "DR-1060"}));
        QCOMPARE(ServiceFixture::wait(api->cachedOrders()).size(), desertRoseNumbers.size());
        QCOMPARE(waitTask(api->store->cursor(LocalStore::bookingsCursor)), cursor);

        // An empty full answer would empty the cache; a filtered one must not.
        f.service->injectFault({ServiceFault::Respond, "/api/orders", "GET", 200, 0, 1, R"({"orders":[],"syncedAt":"zzz"})"});
        // Had this answer been treated as a full list, the cache would hold 0 bookings instead of
        // 21 and the cursor would be "zzz".
        QVERIFY(ServiceFixture::wait(api->orders("NO_SHOW")).isEmpty());
        QCOMPARE(ServiceFixture::wait(api->cachedOrders()).size(), desertRoseNumbers.size());
        QCOMPARE(waitTask(api->store->cursor(LocalStore::bookingsCursor)), cursor);
    }

    // The result column is what orders() returns and the cached column is what cachedOrders()
    // gives afterwards. They differ in the malformed row alone, where the caller gets an error but
    // the cache must stay whole.
    void cacheRules_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<QStringList>("cached");
        QTest::addColumn<QString>("cursor");
        // The cache starts as {a, b} with the cursor "c1".
        QTest::newRow("full replaces") << QByteArray(R"({"orders":[{"id":"x","orderNumber":"X"}],"syncedAt":"c2"})")
                                       << QStringList{"X"} << QStringList{"X"} << "c2";
        QTest::newRow("empty full empties") << QByteArray(R"({"orders":[],"incremental":false,"syncedAt":"c2"})")
                                            << QStringList{} << QStringList{} << "c2";
        // Merging goes by id: b is in the cache already and is replaced where it stands, n is new
        // and comes last, and a is not mentioned and stays. {a, b} with {b, n} gives A, B2, N.
        QTest::newRow("incremental merges")
            << QByteArray(R"({"orders":[{"id":"b","orderNumber":"B2"},{"id":"n","orderNumber":"N"}],"incremental":true,"syncedAt":"c2"})")
            << QStringList{"A", "B2", "N"} << QStringList{"A", "B2", "N"} << "c2";
        QTest::newRow("empty incremental changes nothing") << QByteArray(R"({"orders":[],"incremental":true})")
                                                           << QStringList{"A", "B"} << QStringList{"A", "B"} << "c1";
        // Only the JSON value true makes an answer incremental. The text "true" counts as a full
        // list, so a and b are dropped; there is no syncedAt, so the cursor stays at "c1".
        QTest::newRow("incremental as text is full") << QByteArray(R"({"orders":[{"id":"x","orderNumber":"X"}],"incremental":"true"})")
                                                     << QStringList{"X"} << QStringList{"X"} << "c1";
        // An empty syncedAt is treated like a missing one. Storing it would lose the position from
        // which the next incremental request has to start.
        QTest::newRow("empty syncedAt keeps the cursor") << QByteArray(R"({"orders":[{"id":"a","orderNumber":"A"}],"syncedAt":""})")
                                                         << QStringList{"A"} << QStringList{"A"} << "c1";
        QTest::newRow("numeric syncedAt stored as text") << QByteArray(R"({"orders":[],"incremental":true,"syncedAt":42})")
                                                         << QStringList{"A", "B"} << QStringList{"A", "B"} << "42";
        // The amount can't be read, so the whole answer is rejected before anything is written.
        // Storing "c2" without its bookings would make later requests skip them for good.
        QTest::newRow("malformed answer stores nothing") << QByteArray(R"({"orders":[{"id":"x","totalAmount":"ten"}],"syncedAt":"c2"})")
                                                         << QStringList{"<failed>"} << QStringList{"A", "B"} << "c1";
    }
    void cacheRules()
    {
        QFETCH(QByteArray, answer);
        ServiceFixture f;
        QTemporaryDir dir;
        auto api = signedInAs(f, "agent@tolvan.demo");
        api->store = waitTask(LocalStore::open(api->staff->id, dir.path()));
        // Fills the store directly, without the service, so each row starts from the same two
        // bookings and a known cursor.
        waitTask(api->store->saveBookings({QJsonObject{{"id", "a"}, {"orderNumber", "A"}}, QJsonObject{{"id", "b"}, {"orderNumber", "B"}}}, true));
        waitTask(api->store->setCursor(LocalStore::bookingsCursor, "c1"));
        f.service->injectFault({ServiceFault::Respond, "/api/orders", "GET", 200, 0, 1, answer});
        QStringList result;
        try {
            result = numbersOf(ServiceFixture::wait(api->orders()));
        } catch (const FormatError &) {
            // Stands for a failed read, so that the malformed row can use the same result column
            // as the others.
            result = QStringList{"<failed>"};
        }
        // Holds for every row, since the request is built from the stored cursor before the answer
        // is known.
        QCOMPARE(lastRequest(*f.service, "/api/orders").rawQuery, QStringLiteral("since=c1"));
        QTEST(result, "result");
        QTEST(numbersOf(ServiceFixture::wait(api->cachedOrders())), "cached");
        QTEST(waitTask(api->store->cursor(LocalStore::bookingsCursor)).value_or("<none>"), "cursor");
    }

    // Without a store there is nowhere to keep a cursor, so the second list is again a full one
    // with no query. Reading the cache then gives an empty list instead of an error.
    void noStoreNoCursor()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        QCOMPARE(ServiceFixture::wait(api->orders()).size(), desertRoseNumbers.size());
        ServiceFixture::wait(api->orders());
        QCOMPARE(lastRequest(*f.service, "/api/orders").rawQuery, QString());
        QVERIFY(ServiceFixture::wait(api->cachedOrders()).isEmpty());
    }

    void filterValueIsEncoded()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        // The filter is one query value, whatever it contains. Unencoded, "A&since=1 b" would add
        // a "since" parameter of its own; encoded, it is just a status that no booking has, and
        // the list is empty.
        QVERIFY(ServiceFixture::wait(api->orders("A&since=1 b")).isEmpty());
        QCOMPARE(lastRequest(*f.service, "/api/orders").rawQuery, QStringLiteral("status=A%26since%3D1%20b"));
    }

    // A 401 is reported as an expired session, while other statuses share one fixed sentence
    // without the number.
    void ordersFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("401") << 401 << "<session expired>";
        QTest::newRow("403") << 403 << "Could not load bookings";
        QTest::newRow("500") << 500 << "Could not load bookings";
    }
    void ordersFailures()
    {
        QFETCH(int, status);
        ServiceFixture f;
        QTemporaryDir dir;
        auto api = signedInAs(f, "agent@tolvan.demo");
        api->store = waitTask(LocalStore::open(api->staff->id, dir.path()));
        // A successful read first, so that the failing one has a cache and a cursor to leave
        // untouched.
        ServiceFixture::wait(api->orders());
        const auto cursor = waitTask(api->store->cursor(LocalStore::bookingsCursor));
        f.service->injectFault({ServiceFault::Status, "/api/orders", "GET", status});
        QTEST(failureOf(api->orders()), "expected");
        QCOMPARE(ServiceFixture::wait(api->cachedOrders()).size(), desertRoseNumbers.size());
        QCOMPARE(waitTask(api->store->cursor(LocalStore::bookingsCursor)), cursor);
    }

    // A list that arrives after the workspace was switched is shown to its caller but not stored.
    void lateListAfterASwitchIsNotCached()
    {
        ServiceFixture f;
        QTemporaryDir dir;
        auto api = signedInAs(f, "agent@tolvan.demo");
        api->store = waitTask(LocalStore::open(api->staff->id, dir.path()));
        // Holds the answer back until f.release(), which gives the test a moment when the request
        // is under way and the store can be changed.
        f.service->injectFault({ServiceFault::Delay, "/api/orders", "GET", 0, ServiceFault::untilReleased, 1});
        auto pending = api->orders();
        // Runs the event loop until the service has received the request. Without this wait the
        // store could be cleared before the list was even asked for, and the late answer would not
        // be tested.
        QTRY_COMPARE(f.service->count("GET", QStringLiteral("/api/orders")), 1);
        // Clearing the store is the part of a workspace switch that matters here; the pending list
        // was requested before it and belongs to the earlier contents.
        waitTask(api->store->clear());
        QVERIFY(f.release());
        // A QCoro task can be moved but not copied, so it is handed over to wait with std::move.
        QCOMPARE(numbersOf(ServiceFixture::wait(std::move(pending))), desertRoseNumbers);
        QCOMPARE(ServiceFixture::wait(api->cachedOrders()).size(), 0);
        // The cursor must stay unset as well. A cursor beside an empty cache would make the next
        // list incremental, and bookings that had not changed since would not arrive.
        QCOMPARE(waitTask(api->store->cursor(LocalStore::bookingsCursor)), std::optional<QString>());
    }

    // Unlike the booking list, this read reports a bad status with its number and leaves out the
    // error text of the answer. A missing list counts as an empty one, and entries that are not
    // objects are skipped, so of the four in the last row only pay_9 remains.
    void pendingPaymentsAnswers_data()
    {
        QTest::addColumn<QByteArray>("injected");
        QTest::addColumn<QString>("expected"); // the failure, or the ids read
        QTest::newRow("401") << QByteArray("401 ") << "<session expired>";
        QTest::newRow("500 with an error") << QByteArray(R"(500 {"error":"down"})") << "Request failed (500)";
        QTest::newRow("no list") << QByteArray("200 {}") << "ids:";
        QTest::newRow("only objects are read")
            << QByteArray(R"(200 {"payments":[1,"x",null,{"id":"pay_9","amount":5,"proofUrl":"receipts/9.png"}]})") << "ids:pay_9";
    }
    void pendingPaymentsAnswers()
    {
        QFETCH(QByteArray, injected);
        QFETCH(QString, expected);
        ServiceFixture f;
        auto api = signedInAs(f, "finance@tolvan.demo");
        // The rows have a space even when there is no body: "401 " splits into the status 401 and
        // an empty body.
        const int space = injected.indexOf(' ');
        f.service->injectFault({ServiceFault::Respond, "/api/payments", "GET", injected.left(space).toInt(), 0, 1,
                                injected.mid(space + 1)});
        // The prefix tells the two kinds of row apart. A row expecting a failure ends here; the
        // others go on to compare the ids, where "ids:" alone means an empty list.
        if (!expected.startsWith(QLatin1String("ids:"))) {
            QCOMPARE(failureOf(api->pendingPayments()), expected);
            return;
        }
        QStringList ids;
        for (const PendingPayment &p : ServiceFixture::wait(api->pendingPayments()))
            ids << p.id;
        QCOMPARE(QStringLiteral("ids:") + ids.join(QLatin1Char(',')), expected);
    }

    void orderDetail()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "finance@tolvan.demo");
        const OrderDetail rejectedThenSent = ServiceFixture::wait(api->order("ord_1046"));
        QCOMPARE(rejectedThenSent.orderStatus, QStringLiteral("PAYMENT_SUBMITTED"));
        QCOMPARE(rejectedThenSent.payments.size(), 2);
        QCOMPARE(rejectedThenSent.payments.at(0).status, QStringLiteral("REJECTED"));
        QVERIFY(rejectedThenSent.payments.at(0).rejectionReason.has_value());
        // Neither a rejected payment nor one still waiting to be checked counts as paid, so two
        // payments give 0.0 and the whole total is outstanding.
        QCOMPARE(rejectedThenSent.paid(), 0.0);
        QCOMPARE(rejectedThenSent.outstanding(), rejectedThenSent.totalAmount);
        QCOMPARE(rejectedThenSent.party(), QStringLiteral("2 adults, 1 child, 1 infant"));
        // Subtotal less discount plus 5 % tax.
        QCOMPARE(rejectedThenSent.totalAmount, rejectedThenSent.subtotal - rejectedThenSent.discount + rejectedThenSent.taxAmount);

        // An older booking names its customer only in the nested object.
        const OrderDetail nested = ServiceFixture::wait(api->order("ord_1053"));
        QVERIFY(!nested.customerName.isEmpty() && nested.customerName != QLatin1String("Guest"));
        QCOMPARE(nested.orderStatus, QStringLiteral("COMPLETED"));
        QVERIFY(nested.completedAt.has_value());
        QVERIFY(!nested.vouchers.isEmpty());
        QCOMPARE(nested.vouchers.first().status, QStringLiteral("USED"));
        QVERIFY(nested.vouchers.first().checkedInAt.has_value());
        QCOMPARE(nested.outstanding(), 0.0);

        QCOMPARE(failureOf(api->order("ord_9999")), QStringLiteral("Request failed (404)"));
        // A 200 whose "order" is a text and not an object is reported as a booking that was not
        // found, so the caller never gets a detail filled with defaults.
        f.service->injectFault({ServiceFault::Respond, "/api/orders/ord_1042", "GET", 200, 0, 1, R"({"order":"DR-1042"})"});
        QCOMPARE(failureOf(api->order("ord_1042")), QStringLiteral("That booking was not found"));
        f.service->injectFault({ServiceFault::Status, "/api/orders/ord_1042", "GET", 401});
        QCOMPARE(failureOf(api->order("ord_1042")), QStringLiteral("<session expired>"));
    }

    void detailIdIsEncoded()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        // The "/" in the id has to become %2F. Left as it is, "ord_1042/../x" would be several
        // path segments and could be shortened to the address of another resource.
        QCOMPARE(failureOf(api->order("ord_1042/../x")), QStringLiteral("Request failed (404)"));
        QCOMPARE(f.service->received.last().path, QStringLiteral("/api/orders/ord_1042%2F..%2Fx"));
    }

    // Ids go into one path segment whatever they hold, on every endpoint that names one.
    void idsStayInOneSegment()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "finance@tolvan.demo");
        // Holds the characters that would end the segment: "/" starts a new one, "?" starts the
        // query and "#" the fragment.
        const QString id = QStringLiteral("x/../y?z=1#w");
        const QString encoded = QStringLiteral("x%2F..%2Fy%3Fz%3D1%23w");
        // The outcome is ignored, as only the request matters. failureOf still has a use: it waits
        // for the call to finish and absorbs the refusal, so that received.last() is this request.
        failureOf(api->verifyPayment(id, true));
        QCOMPARE(f.service->received.last().path, QStringLiteral("/api/payments/") + encoded + QStringLiteral("/verify"));
        QCOMPARE(f.service->received.last().rawQuery, QString());
        failureOf(api->setOrderStatus(id, QStringLiteral("CONFIRM_PAYMENT")));
        QCOMPARE(f.service->received.last().path, QStringLiteral("/api/orders/") + encoded);
        failureOf(api->customer(id));
        QCOMPARE(f.service->received.last().path, QStringLiteral("/api/customers/") + encoded);
    }

    void proofsResolveAgainstTheService()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "finance@tolvan.demo");
        const QList<PendingPayment> proofs = ServiceFixture::wait(api->pendingPayments());
        // The pending list is the payments filtered by SUBMITTED, so a payment leaves it as soon
        // as it is approved or rejected.
        QCOMPARE(lastRequest(*f.service, "/api/payments").rawQuery, QStringLiteral("status=SUBMITTED"));
        QStringList numbers;
        for (const PendingPayment &p : proofs)
            numbers << p.orderNumber;
        QCOMPARE(numbers, (QStringList{"DR-1043", "DR-1045", "DR-1046", "DR-1047"}));
        // Makes sure the seeded proofs still include an address without a leading "/"; otherwise
        // the loop could pass without having tried that form.
        bool sawBareRelative = false;
        for (const PendingPayment &p : proofs) {
            QVERIFY(p.proofUrl.has_value());
            sawBareRelative |= !p.proofUrl->startsWith('/');
            // Relative addresses, with or without a leading "/", are joined with one "/".
            const QString address = api->resolve(*p.proofUrl);
            QVERIFY2(!address.contains("//media") && address.startsWith(f.service->url().toString() + "/media/"), qPrintable(address));
            // Fetches the picture through the client's own network manager, which shows that the
            // resolved address leads to a real file and is not just well formed. The unique_ptr
            // deletes the reply at the end of each round.
            std::unique_ptr<QNetworkReply> reply(api->client.get(QNetworkRequest(QUrl(address))));
            // The spy is connected before the event loop runs again, so the finished signal can't
            // be missed.
            QSignalSpy done(reply.get(), &QNetworkReply::finished);
            QVERIFY(done.wait(5000));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
            QVERIFY(reply->readAll().startsWith("\x89PNG"));
        }
        QVERIFY(sawBareRelative);
    }

    void verifyApproveAndReject()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "finance@tolvan.demo");
        // Approving the full amount confirms the booking, leaves nothing outstanding and issues
        // vouchers. The booking is read again each time because verifyPayment is only awaited here
        // and its outcome has to be seen on the service.
        ServiceFixture::wait(api->verifyPayment("pay_1043s", true));
        QCOMPARE(lastRequest(*f.service, "/api/payments/pay_1043s/verify").body, QByteArray(R"({"approved":true})"));
        const OrderDetail approved = ServiceFixture::wait(api->order("ord_1043"));
        QCOMPARE(approved.orderStatus, QStringLiteral("CONFIRMED"));
        QCOMPARE(approved.outstanding(), 0.0);
        QVERIFY(!approved.vouchers.isEmpty());
        QCOMPARE(approved.events.last().staffName.value_or(""), QStringLiteral("Hassan Al-Lawati"));

        ServiceFixture::wait(api->verifyPayment("pay_1047s", false));
        QCOMPARE(lastRequest(*f.service, "/api/payments/pay_1047s/verify").body, QByteArray(R"({"approved":false})"));
        const OrderDetail rejected = ServiceFixture::wait(api->order("ord_1047"));
        // After a rejection the booking goes back to waiting for payment, so the customer's next
        // proof starts from the same state as the first.
        QCOMPARE(rejected.orderStatus, QStringLiteral("PENDING_PAYMENT"));
        QCOMPARE(rejected.payments.last().status, QStringLiteral("REJECTED"));

        // A half-paid deposit leaves the rest open.
        ServiceFixture::wait(api->verifyPayment("pay_1045s", true));
        const OrderDetail deposit = ServiceFixture::wait(api->order("ord_1045"));
        QCOMPARE(deposit.orderStatus, QStringLiteral("PENDING_PAYMENT"));
        QVERIFY(deposit.paid() > 0 && deposit.outstanding() > 0);

        // Four proofs were pending and three have been checked, two approved and one rejected, so
        // the one for DR-1046 is left. A payment that was already checked is refused a second
        // time.
        QCOMPARE(ServiceFixture::wait(api->pendingPayments()).size(), 1);
        QCOMPARE(failureOf(api->verifyPayment("pay_1043s", true)), QStringLiteral("That payment was already checked"));
    }

    // Checking a payment shows the error text of the answer if there is one and a fixed sentence
    // otherwise. A 401 follows the same rule and is not reported as an expired session, unlike in
    // setOrderStatus.
    void verifyFailures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("injected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("viewer refused") << "viewer@tolvan.demo" << QByteArray() << "Your role can view this workspace but not change it";
        QTest::newRow("401 is an ordinary refusal") << "finance@tolvan.demo" << QByteArray(R"(401 {"error":"Sign in again"})")
                                                    << "Sign in again";
        QTest::newRow("401 without text") << "finance@tolvan.demo" << QByteArray("401 ") << "Could not verify the payment";
        QTest::newRow("422 with text") << "finance@tolvan.demo" << QByteArray(R"(422 {"error":"The receipt is unreadable"})")
                                       << "The receipt is unreadable";
        QTest::newRow("500 empty") << "finance@tolvan.demo" << QByteArray("500 ") << "Could not verify the payment";
    }
    void verifyFailures()
    {
        QFETCH(QString, email);
        QFETCH(QByteArray, injected);
        ServiceFixture f;
        auto api = signedInAs(f, email);
        if (!injected.isEmpty()) {
            const int space = injected.indexOf(' ');
            // The fault names only the start of the path, and the request for
            // /api/payments/pay_1043s/verify below it gets the injected answer.
            f.service->injectFault({ServiceFault::Respond, "/api/payments/", "POST", injected.left(space).toInt(), 0, 1,
                                    injected.mid(space + 1)});
        }
        QTEST(failureOf(api->verifyPayment("pay_1043s", true)), "expected");
        // Nothing changed on the service.
        QCOMPARE(ServiceFixture::wait(api->order("ord_1043")).orderStatus, QStringLiteral("PAYMENT_SUBMITTED"));
    }

    // The last column is the status read back afterwards, so a refused action has to leave the
    // booking as it was. The service decides which action fits which status: completing needs a
    // confirmed booking, and confirming needs a submitted payment.
    void bookingActions_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("statusAfter");
        QTest::newRow("confirm a submitted payment") << "agent@tolvan.demo" << "ord_1043" << "CONFIRM_PAYMENT" << "<no exception>" << "CONFIRMED";
        QTest::newRow("complete a confirmed booking") << "agent@tolvan.demo" << "ord_1042" << "COMPLETE_ORDER" << "<no exception>" << "COMPLETED";
        QTest::newRow("complete an unpaid booking") << "agent@tolvan.demo" << "ord_1044" << "COMPLETE_ORDER"
                                                    << "Only a confirmed booking can be marked done" << "PENDING_PAYMENT";
        QTest::newRow("confirm without a proof") << "agent@tolvan.demo" << "ord_1049" << "CONFIRM_PAYMENT"
                                                 << "Only a booking whose payment was submitted can be confirmed" << "PENDING_PAYMENT";
        QTest::newRow("unknown action") << "agent@tolvan.demo" << "ord_1042" << "DELETE" << "Unknown booking action" << "CONFIRMED";
        QTest::newRow("viewer refused") << "viewer@tolvan.demo" << "ord_1043" << "CONFIRM_PAYMENT"
                                        << "Your role can view this workspace but not change it" << "PAYMENT_SUBMITTED";
    }
    void bookingActions()
    {
        QFETCH(QString, email);
        QFETCH(QString, id);
        QFETCH(QString, action);
        ServiceFixture f;
        auto api = signedInAs(f, email);
        QTEST(failureOf(api->setOrderStatus(id, action)), "expected");
        // The client passes the action on without checking it, so even "DELETE" reaches the
        // service. This has to be compared before order(id) below, which adds a newer request.
        QCOMPARE(f.service->received.last().body, json::encodeOrdered({{"action", action}}));
        // Reading is open to the viewer even though changing is not, so the same client can be
        // used to look at the booking in every row.
        QTEST(ServiceFixture::wait(api->order(id)).orderStatus, "statusAfter");
    }

    // Covers the two answers the seeded service does not give by itself: a 401 counts as an
    // expired session in spite of its error text, and a body that is not JSON leads to the fixed
    // sentence, not to a parsing error.
    void bookingActionPatterns()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        f.service->injectFault({ServiceFault::Respond, "/api/orders/ord_1042", "PATCH", 401, 0, 1, R"({"error":"x"})"});
        QCOMPARE(failureOf(api->setOrderStatus("ord_1042", "COMPLETE_ORDER")), QStringLiteral("<session expired>"));
        f.service->injectFault({ServiceFault::Respond, "/api/orders/ord_1042", "PATCH", 500, 0, 1, "oops"});
        QCOMPARE(failureOf(api->setOrderStatus("ord_1042", "COMPLETE_ORDER")), QStringLiteral("That change was not saved"));
    }
};

QTEST_GUILESS_MAIN(TestApiBookings)
#include "tst_api_bookings.moc"
