/*
 * Exercises the reply tools of a conversation: message templates, canned responses, suggested
 * replies and the sending of a template. Each test starts a fresh ServiceFixture, signs a client
 * in, and then compares decoded answers, the request the service recorded, or the text failureOf
 * gives for the outcome. The reads are tested first for normal data, then with injected statuses
 * and odd bodies. The send tests pin the exact JSON body and the rules that decide whether an
 * accepted request really counts as sent.
 */
#include "domain_test_support.h"

#include <QTest>

// Reads and sends treat failures differently here: a read reports 401 as an expired session and
// other refusals by status number, while a send reports the service's error text or a fixed
// sentence.
class TestApiReplies : public QObject
{
    Q_OBJECT
private slots:
    // Checks the list by name and order first, because the later checks pick templates by their
    // position in it.
    void templatesAreTheApprovedOnes()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        const QList<MessageTemplate> list = ServiceFixture::wait(api->templates());
        QStringList names;
        for (const MessageTemplate &t : list) {
            names << t.name;
            // new_year_offer, which the send tests use as an unapproved template, must therefore
            // not appear among the names below.
            QVERIFY(t.approved());
        }
        QCOMPARE(names, (QStringList{"booking_confirmation", "payment_reminder", "season_opening", "itinerary_attached",
                                     "welcome_video", "weekend_ideas", "family_packages", "feedback_request",
                                     "guide_contact", "cancellation_received"}));
        const auto sent = lastRequest(*f.service, "/api/templates");
        QCOMPARE(sent.rawQuery, QStringLiteral("channel=WHATSAPP"));
        // This client has not called useWorkspace, so the workspace header is expected to be empty
        // while the authorization header is still sent.
        QCOMPARE(sent.headers.value("x-tolvan-workspace"), QByteArray());
        QVERIFY(sent.headers.value("authorization").startsWith("Bearer "));
        // Cards that arrive as a text holding a list still make a carousel.
        QCOMPARE(list.at(6).cards.size(), 2);
        // Position 5 is weekend_ideas. Its three cards are also what the carousel send tests
        // depend on: one supplies three and succeeds, another supplies two and is refused.
        QCOMPARE(list.at(5).cards.size(), 3);
        QCOMPARE(list.at(3).placeholders(), (QList<int>{1, 2, 3}));
        // The placeholders are the numbers found in the template, not a count from 1:
        // guide_contact, at position 8, starts at 2.
        QCOMPARE(list.at(8).placeholders(), (QList<int>{2, 3}));
        QVERIFY(list.at(2).needsHeaderMedia());
    }

    // Compares two workspaces: the agent's has 12 saved responses and three suggestions, the one
    // chosen by the owner has two responses and no suggestions.
    void cannedResponsesAndSuggestions()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        const QList<CannedResponse> saved = ServiceFixture::wait(api->cannedResponses());
        QCOMPARE(saved.size(), 12);
        QCOMPARE(saved.first().title, QStringLiteral("Welcome"));
        QCOMPARE(saved.first().category, QStringLiteral("Greetings"));
        const QStringList replies = ServiceFixture::wait(api->smartReplies("conv_17"));
        QCOMPARE(replies.size(), 3);
        for (const QString &r : replies)
            QVERIFY(!r.isEmpty());
        // Another business without an AI key gives none.
        auto owner = signedInAs(f, "owner@tolvan.demo");
        // The switch must finish before the next reads, since it decides which workspace this
        // client's later calls are answered for.
        ServiceFixture::wait(owner->useWorkspace("wadi-trails"));
        QVERIFY(ServiceFixture::wait(owner->smartReplies("conv_17")).isEmpty());
        QCOMPARE(ServiceFixture::wait(owner->cannedResponses()).size(), 2);
    }

    void idsInPathsAreEncoded()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        // The slashes, the space and the question mark must each be escaped, giving %2F, %20 and
        // %3F. Left raw, the slashes would split the id into several segments and the question
        // mark would start a query.
        ServiceFixture::wait(api->smartReplies("a/../b c?d"));
        QCOMPARE(f.service->received.last().path, QStringLiteral("/api/conversations/a%2F..%2Fb%20c%3Fd/smart-replies"));
    }

    // Crosses three read calls with three statuses, giving nine rows, to show that they share the
    // same failure handling.
    void readPattern_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        // std::pair deduces plain character pointers from the literals, so entries of different
        // lengths still have one common type and can share the list.
        for (const auto &[endpoint, path] : {std::pair{"templates", "/api/templates"}, std::pair{"canned", "/api/canned-responses"},
                                             std::pair{"smart", "/api/conversations/c1/smart-replies"}}) {
            // The row name is built at run time, and qPrintable's pointer is valid just until the
            // end of the statement, so it is passed on directly.
            QTest::newRow(qPrintable(QStringLiteral("%1 401").arg(endpoint))) << endpoint << path << 401 << "<session expired>";
            QTest::newRow(qPrintable(QStringLiteral("%1 403").arg(endpoint))) << endpoint << path << 403 << "Request failed (403)";
            QTest::newRow(qPrintable(QStringLiteral("%1 500").arg(endpoint))) << endpoint << path << 500 << "Request failed (500)";
        }
    }
    void readPattern()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, path);
        QFETCH(int, status);
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        f.service->injectFault({ServiceFault::Status, path, "GET", status});
        QString text;
        // The endpoint name selects the call and must agree with the path the fault was set on.
        // The suggestions call uses c1 because that id is part of the path in the table.
        if (endpoint == "templates")
            text = failureOf(api->templates());
        else if (endpoint == "canned")
            text = failureOf(api->cannedResponses());
        else
            text = failureOf(api->smartReplies("c1"));
        QTEST(text, "expected");
    }

    // For templates and canned responses the expected text is a number of entries; for suggestions
    // it is the entries themselves joined by commas.
    void answerShapes_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // the count, or the failure
        QTest::newRow("templates missing") << "templates" << QByteArray("{}") << "0";
        QTest::newRow("templates not a list") << "templates" << QByteArray(R"({"templates":{"a":1}})") << "<other>";
        // An array at the top level has no templates key, so it is read as an empty answer; its
        // elements are not taken for templates.
        QTest::newRow("templates array answer") << "templates" << QByteArray("[1,2]") << "0";
        // The 3 and the null are dropped, while the empty object still counts as a response, which
        // leaves 2.
        QTest::newRow("canned skips non-objects") << "canned" << QByteArray(R"({"responses":[{"title":"A"},3,null,{}]})") << "2";
        QTest::newRow("smart missing") << "smart" << QByteArray(R"({"replies":null})") << "";
        // Numbers and booleans in the list are turned into text and kept, so 2 and true become
        // suggestions.
        QTest::newRow("smart text forms") << "smart" << QByteArray(R"({"replies":["a",2,true]})") << "a,2,true";
        QTest::newRow("smart not a list") << "smart" << QByteArray(R"({"replies":"a"})") << "<other>";
    }
    void answerShapes()
    {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        const QString path = endpoint == "templates" ? "/api/templates" : endpoint == "canned" ? "/api/canned-responses"
                                                                                              : "/api/conversations/c1/smart-replies";
        f.service->injectFault({ServiceFault::Respond, path, "GET", 200, 0, 1, body});
        QString got;
        // FormatError is the one exception turned into a marker, and it is raised while waiting,
        // so the waits stay inside this block.
        try {
            if (endpoint == "templates")
                got = QString::number(ServiceFixture::wait(api->templates()).size());
            else if (endpoint == "canned")
                got = QString::number(ServiceFixture::wait(api->cannedResponses()).size());
            else
                got = ServiceFixture::wait(api->smartReplies("c1")).join(',');
        } catch (const FormatError &) {
            got = "<other>";
        }
        QTEST(got, "expected");
    }

    // Sends a template without media or cards, then reads the conversation to see that the message
    // was added to it.
    void sendTemplateBodyKeepsItsOrder()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        ServiceFixture::wait(api->sendTemplate({}, "cnv_001", std::nullopt, std::nullopt, std::nullopt, "en_US",
                                               "payment_reminder", "Hi Sara, a friendly reminder ...",
                                               {"Sara", "12.500", "DR-1", "https://pay"}));
        const auto sent = lastRequest(*f.service, "/api/conversations/cnv_001/messages");
        // No header keys and no cards: optional keys are left out, not sent as null.
        QCOMPARE(sent.body, json::encodeOrdered({{"type", "TEMPLATE"},
                                                 {"templateName", "payment_reminder"},
                                                 {"templateVariables", QJsonArray{"Sara", "12.500", "DR-1", "https://pay"}},
                                                 {"language", "en_US"},
                                                 {"content", "Hi Sara, a friendly reminder ..."}}));
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        // The accepted template is now a message of the thread.
        const ConversationDetail thread = ServiceFixture::wait(api->conversationDetail("cnv_001"));
        // Guards the calls to last() below, which need at least one message.
        QVERIFY(!thread.messages.isEmpty());
        QCOMPARE(thread.messages.last().kind(), QStringLiteral("TEMPLATE"));
        QCOMPARE(thread.messages.last().content, QStringLiteral("Hi Sara, a friendly reminder ..."));
    }

    // Covers the optional parts of the body: first the three header keys, then the carousel cards.
    void sendTemplateWithMediaAndCards()
    {
        ServiceFixture f;
        auto api = signedInAs(f, "agent@tolvan.demo");
        // The upload has to come first, because the text it returns is sent as headerMediaUrl.
        const QString file = ServiceFixture::wait(api->uploadImage("itinerary.pdf", "%PDF-1.4 demo", "application/pdf"));
        // The three optional texts are the document name, the media type and the media address,
        // the reverse of their order in the body. Two of them swapped would still compile, so the
        // body check below is what catches it.
        ServiceFixture::wait(api->sendTemplate({}, "cnv_002", QString("itinerary.pdf"), QString("document"), file, "en_US",
                                               "itinerary_attached", "Dear Sara ...", {"Sara", "Wadi Shab", "07:15"}));
        QCOMPARE(lastRequest(*f.service, "/api/conversations/cnv_002/messages").body,
                 json::encodeOrdered({{"type", "TEMPLATE"},
                                      {"templateName", "itinerary_attached"},
                                      {"templateVariables", QJsonArray{"Sara", "Wadi Shab", "07:15"}},
                                      {"language", "en_US"},
                                      {"headerMediaUrl", file},
                                      {"headerMediaType", "document"},
                                      {"headerDocumentName", "itinerary.pdf"},
                                      {"content", "Dear Sara ..."}}));

        // Each entry pairs an image address with the values for that card; the main text has its
        // own values in the last argument.
        const QList<TemplateCardValues> cards{{"https://img/1.jpg", {"85"}}, {"https://img/2.jpg", {"45"}}, {"https://img/3.jpg", {"4"}}};
        ServiceFixture::wait(api->sendTemplate(cards, "cnv_003", std::nullopt, std::nullopt, std::nullopt, "en_US",
                                               "weekend_ideas", "Three ways to spend your weekend, Sara:", {"Sara"}));
        // The expected cards are built from the same list that was sent. Inside a card the keys
        // are sorted by name, so imageUrl comes before variables.
        QJsonArray cardList;
        for (const TemplateCardValues &c : cards)
            cardList.append(QJsonObject{{"imageUrl", c.imageUrl}, {"variables", QJsonArray::fromStringList(c.variables)}});
        QCOMPARE(lastRequest(*f.service, "/api/conversations/cnv_003/messages").body,
                 json::encodeOrdered({{"type", "TEMPLATE"},
                                      {"templateName", "weekend_ideas"},
                                      {"templateVariables", QJsonArray{"Sara"}},
                                      {"language", "en_US"},
                                      {"cards", cardList},
                                      {"content", "Three ways to spend your weekend, Sara:"}}));
    }

    // Covers refusals by the service, answers that deny delivery, and odd answers that still count
    // as success, for which failureOf gives its no-exception text.
    void sendTemplateFailures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<int>("cards"); // how many carousel cards to send
        QTest::addColumn<QByteArray>("injected"); // "status body" answered instead of the service, or empty
        QTest::addColumn<QString>("expected");
        QTest::newRow("viewer refused") << "viewer@tolvan.demo" << "cancellation_received" << 0 << QByteArray()
                                        << "Your role can view this workspace but not change it";
        QTest::newRow("not approved") << "agent@tolvan.demo" << "new_year_offer" << 0 << QByteArray()
                                      << "Only templates Meta has approved can be sent";
        // weekend_ideas has three cards and this row sends two, so the message names the number
        // required, not the number sent.
        QTest::newRow("carousel missing a card: not delivered") << "agent@tolvan.demo" << "weekend_ideas" << 2 << QByteArray()
            << "Meta rejected the carousel: each of its 3 cards needs its image and values";
        // Even with status 200, a delivered value of false means failure, and a fixed sentence is
        // used when no error text comes with it.
        QTest::newRow("delivered false without error") << "agent@tolvan.demo" << "cancellation_received" << 0
                                                       << QByteArray(R"(200 {"delivered":false})") << "Meta rejected that template";
        QTest::newRow("delivered true") << "agent@tolvan.demo" << "cancellation_received" << 0
                                        << QByteArray(R"(200 {"delivered":true})") << "<no exception>";
        // Only the boolean false denies delivery. The text "false" is a different JSON type and is
        // taken as success.
        QTest::newRow("delivered text false is success") << "agent@tolvan.demo" << "cancellation_received" << 0
                                                         << QByteArray(R"(200 {"delivered":"false"})") << "<no exception>";
        // The body is consulted just for signs of refusal, so one that can't be parsed leaves the
        // success status standing.
        QTest::newRow("unreadable success body") << "agent@tolvan.demo" << "cancellation_received" << 0
                                                 << QByteArray("200 not json") << "<no exception>";
        // Unlike the reads, a send does not turn 401 into an expired session; with an empty body
        // it gives the general sentence.
        QTest::newRow("401 is a plain refusal") << "agent@tolvan.demo" << "cancellation_received" << 0 << QByteArray("401 ")
                                                << "The template was not sent";
        QTest::newRow("500 with an error") << "agent@tolvan.demo" << "cancellation_received" << 0
                                           << QByteArray(R"(500 {"error":"Meta is down"})") << "Meta is down";
        // An error that is a number is shown as its digits and not replaced by the general
        // sentence.
        QTest::newRow("400 numeric error") << "agent@tolvan.demo" << "cancellation_received" << 0
                                           << QByteArray(R"(400 {"error":42})") << "42";
    }
    void sendTemplateFailures()
    {
        QFETCH(QString, email);
        QFETCH(QString, templateName);
        QFETCH(int, cards);
        QFETCH(QByteArray, injected);
        ServiceFixture f;
        auto api = signedInAs(f, email);
        if (!injected.isEmpty()) {
            const int space = injected.indexOf(' ');
            // The fault names the full message path of cnv_009, so it must stay in step with the
            // conversation id passed to sendTemplate below.
            f.service->injectFault({ServiceFault::Respond, "/api/conversations/cnv_009/messages", "POST",
                                    injected.left(space).toInt(), 0, 1, injected.mid(space + 1)});
        }
        // A count of 0 leaves the list empty, which sends an ordinary template; a count of 2
        // produces two identical cards.
        QList<TemplateCardValues> list;
        for (int i = 0; i < cards; ++i)
            list.append(TemplateCardValues{"https://img/x.jpg", {"1"}});
        // A main text value is passed only with cards, since weekend_ideas takes one; the other
        // rows send no values.
        QTEST(failureOf(api->sendTemplate(list, "cnv_009", std::nullopt, std::nullopt, std::nullopt, "en_US", templateName,
                                          "text", cards ? QStringList{"Sara"} : QStringList{})),
              "expected");
    }
};

// As these tests need no window system, the generated main uses a QCoreApplication. The moc
// include has to follow the class because it refers to its full definition.
QTEST_GUILESS_MAIN(TestApiReplies)
#include "tst_api_replies.moc"
