#include "chat_session.h"
#include "kit/toaster.h"
#include "replies/reply_library.h"
#include "replies/template_composer.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Collects one role of every row as text, in row order. It works on the source models and the
// filtered ones alike, so the two can be compared directly, and a change of order shows up as a
// difference.
QStringList column(const QAbstractItemModel *model, int role)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, 0).data(role).toString();
    return out;
}

// Every list of the library runs under the tester, attached before anything is loaded.
struct Testers
{
    // Must be declared after the library, as the tests do. Locals are destroyed in reverse order,
    // so the testers are gone before the models they watch.
    explicit Testers(ReplyLibrary &l)
    {
        for (QAbstractItemModel *m : std::initializer_list<QAbstractItemModel *>{l.savedModel(), l.templateModel(), l.savedRows(), l.templateRows()})
            list.emplace_back(std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
    // Held by pointer because a QObject can be neither copied nor moved, which a vector of plain
    // testers would need when it grows.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> list;
};

} // namespace

// The library and the composer against the stand-in service, without a window.
class TestReplyLibrary : public QObject
{
    Q_OBJECT
private slots:
    void searchAcrossTheTabs_data();
    void searchAcrossTheTabs();
    void failedLoadAndTryAgain();
    void noConversationMeansNothingToSuggest();
    void lateAnswersAfterClosingAreDropped();
    void documentHeaderUploadsAndSends();
    void uploadRefusalShowsTheServiceSentence();

private:
    // Lives as long as the test object, so the sessions of all tests get the same path. Nothing
    // here creates "missing.jpg" in it, which the last test relies on.
    QTemporaryDir data;
};

// Each row names a query and the titles or template names it should leave. An empty list and a
// list holding "-" both stand for no rows; with an empty query the two columns are not used at
// all.
void TestReplyLibrary::searchAcrossTheTabs_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("templates");
    QTest::newRow("everything") << "" << QStringList{} << QStringList{};
    // "lobby" is only in the content of "Pickup time"; "omr" only in template bodies.
    QTest::newRow("content only, case and spaces ignored") << "  LOBBY " << QStringList{"Pickup time"} << QStringList{};
    // The body is matched without regard to case, so "omr" finds the "OMR" in the reminder's text.
    QTest::newRow("template body") << "omr" << QStringList{} << QStringList{"payment_reminder"};
    // One query filters both tabs at once, here with a match on each.
    QTest::newRow("name and title") << "welcome" << QStringList{"Welcome"} << QStringList{"welcome_video"};
    QTest::newRow("arabic") << "ترحيب" << QStringList{"ترحيب"} << QStringList{};
    QTest::newRow("nothing") << "no such reply" << QStringList{"-"} << QStringList{"-"};
}

// Loads everything once, sets the query and compares both filtered lists with the data row. The
// unfiltered lists and the suggestions serve as the reference for what the query must leave alone.
void TestReplyLibrary::searchAcrossTheTabs()
{
    QFETCH(QString, query);
    QFETCH(QStringList, saved);
    QFETCH(QStringList, templates);
    ServiceFixture f;
    ChatSession s(f, data.path(), false);
    // Done before the library opens, because the suggestions belong to the open conversation.
    ServiceFixture::wait(s.chat->open(QStringLiteral("cnv_001")));
    ReplyLibrary library;
    Testers testers(library);
    library.setStore(s.chat.get());
    library.open();
    // The lists and the suggestions load independently and have a flag each, so both must have
    // dropped before anything is read.
    QTRY_VERIFY(!library.isLoading() && !library.isSuggesting());
    QCOMPARE(library.getErrorText(), QString());
    const QStringList suggestions = library.getSuggestions();
    QCOMPARE(suggestions.size(), 3);
    // Only approved templates, whatever the case of the status.
    const QStringList all = column(library.templateModel(), TemplateListModel::NameRole);
    QVERIFY(all.contains(QStringLiteral("feedback_request")));
    QVERIFY(!all.contains(QStringLiteral("new_year_offer")) && !all.contains(QStringLiteral("ramadan_hours"))
            && !all.contains(QStringLiteral("refund_notice")));

    // The filtered rows are read on the very next lines without a wait, so the filter has to act
    // at once and without asking the service.
    library.setQuery(query);
    const QStringList savedShown = column(library.savedRows(), SavedReplyModel::TitleRole);
    const QStringList templatesShown = column(library.templateRows(), TemplateListModel::NameRole);
    if (query.isEmpty()) {
        QCOMPARE(savedShown.size(), library.savedModel()->rowCount());
        QCOMPARE(templatesShown, all);
    } else {
        QCOMPARE(savedShown, saved == QStringList{"-"} ? QStringList{} : saved);
        QCOMPARE(templatesShown, templates == QStringList{"-"} ? QStringList{} : templates);
    }
    // The count follows the rows that are shown, not all the replies that were loaded.
    QCOMPARE(library.savedCount(), savedShown.size());
    // Suggestions are not filtered.
    QCOMPARE(library.getSuggestions(), suggestions);
    // A shown row hands back its own content.
    if (!savedShown.isEmpty())
        QVERIFY(!library.savedContent(0).isEmpty());
    // The index just past the last shown row gives an empty text. With the query "  LOBBY " one
    // row is shown, so savedContent(0) has text and savedContent(1) has none.
    QCOMPARE(library.savedContent(savedShown.size()), QString());
}

// Covers the error state and the way out of it. The two lists count as one load: if either request
// fails, the whole load fails with the same sentence.
void TestReplyLibrary::failedLoadAndTryAgain()
{
    ServiceFixture f;
    ChatSession s(f, data.path(), false);
    ReplyLibrary library;
    Testers testers(library);
    library.setStore(s.chat.get());
    f.service->injectFault({.kind = ServiceFault::Status, .pathPrefix = QStringLiteral("/api/templates"), .status = 500});
    library.open();
    QTRY_VERIFY(!library.isLoading());
    QCOMPARE(library.getErrorText(), QStringLiteral("Could not load your replies"));
    // The replies were not the request that failed, yet they stay empty too. A half-finished load
    // shows neither list.
    QCOMPARE(library.savedModel()->rowCount(), 0);
    QCOMPARE(library.templateModel()->rowCount(), 0);

    library.reload();
    // Checked before the event loop runs again: reload() raises the flag and clears the old error
    // at once, not when the answer comes.
    QVERIFY(library.isLoading());
    QCOMPARE(library.getErrorText(), QString());
    QTRY_VERIFY(!library.isLoading());
    QCOMPARE(library.getErrorText(), QString());
    QVERIFY(library.savedModel()->rowCount() > 0);
    QVERIFY(library.templateModel()->rowCount() > 0);

    // An expired sign-in is a failure like any other.
    f.service->injectFault({.kind = ServiceFault::Status, .pathPrefix = QStringLiteral("/api/canned-responses"), .status = 401});
    // The library is still open and filled here. Calling open() again starts a new load, which
    // this time fails on the replies instead of the templates.
    library.open();
    QTRY_VERIFY(!library.isLoading());
    QCOMPARE(library.getErrorText(), QStringLiteral("Could not load your replies"));
}

// No conversation is opened in this session, unlike in the tests that need suggestions. The lists
// do not depend on one and load as usual.
void TestReplyLibrary::noConversationMeansNothingToSuggest()
{
    ServiceFixture f;
    ChatSession s(f, data.path(), false);
    ReplyLibrary library;
    library.setStore(s.chat.get());
    library.open();
    // Decided at once, without asking the service.
    QVERIFY(!library.isSuggesting());
    QVERIFY(library.getSuggestions().isEmpty());
    QTRY_VERIFY(!library.isLoading());
    // Checked after the lists have arrived, so a request for suggestions sent on opening would
    // have been recorded by now.
    QCOMPARE(f.service->count("GET", QStringLiteral("/api/conversations/cnv_001/smart-replies")), 0);
}

// Closes the library while its requests are under way. The answers are held back at the service
// until after the close, which makes the order certain instead of a matter of timing.
void TestReplyLibrary::lateAnswersAfterClosingAreDropped()
{
    ServiceFixture f;
    ChatSession s(f, data.path(), false);
    ServiceFixture::wait(s.chat->open(QStringLiteral("cnv_002")));
    ReplyLibrary library;
    Testers testers(library);
    library.setStore(s.chat.get());
    f.service->injectFault({.kind = ServiceFault::Delay, .pathPrefix = QStringLiteral("/api/canned-responses"), .delayMs = ServiceFault::untilReleased});
    f.service->injectFault({.kind = ServiceFault::Delay, .pathPrefix = QStringLiteral("/api/conversations/cnv_002/smart-replies"), .delayMs = ServiceFault::untilReleased});
    // Counts answers as they reach the client. The library is expected to stay silent, so only the
    // network side can tell when both have come.
    QSignalSpy answered(&s.api->client, &QNetworkAccessManager::finished);
    library.open();
    library.close();
    // Made after close(), so that signals from opening and closing are not counted and any signal
    // from here on would come from a late answer.
    QSignalSpy changed(&library, &ReplyLibrary::changed);
    // Both held answers arrive, and neither is taken; the templates are not even asked for.
    QVERIFY(f.release(2));
    QTRY_COMPARE(answered.size(), 2);
    // Runs whatever the answers left in the event queue. Without it, a late change could come
    // after the checks and go unseen.
    QCoreApplication::processEvents();
    QVERIFY(changed.isEmpty());
    // Opening asks for the saved replies and the suggestions first. The templates would follow
    // only after the replies have been taken, and closing ends the chain before that.
    QCOMPARE(f.service->count("GET", QStringLiteral("/api/templates")), 0);
    QVERIFY(library.getSuggestions().isEmpty());
    QCOMPARE(library.savedModel()->rowCount(), 0);
}

// Takes a template with a document header the whole way: fill the values, pick the file, upload,
// send, then look at the recorded requests and the thread.
void TestReplyLibrary::documentHeaderUploadsAndSends()
{
    ServiceFixture f;
    ChatSession s(f, data.path(), false);
    ServiceFixture::wait(s.chat->open(QStringLiteral("cnv_003")));
    ReplyLibrary library;
    library.setStore(s.chat.get());
    library.open();
    QTRY_VERIFY(!library.isLoading());
    library.setQuery(QStringLiteral("itinerary"));
    QCOMPARE(library.templateCount(), 1);
    // The row is that of the filtered list. The query has left one template, so row 0 is the
    // itinerary whatever its place in the full list.
    library.composeTemplate(0);
    TemplateComposer *composer = library.getComposer();
    QVERIFY(composer);
    // The kind of picker follows from the template's header type, so a document header asks for
    // documents and not for images.
    QCOMPARE(composer->pickerFor(TemplateComposer::headerSlot), int(TemplateComposer::DocumentPicker));
    QCOMPARE(composer->valueLabels(), (QStringList{"Value 1", "Value 2", "Value 3"}));
    composer->setValue(0, QStringLiteral("Sara"));
    composer->setValue(1, QStringLiteral("Wadi Shab"));
    composer->setValue(2, QStringLiteral("07:15"));
    // All three values are set, but the header document is still missing.
    QVERIFY(!composer->complete());

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("itinerary.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 a small itinerary");
    file.close();
    composer->beginPick();
    // Picking already counts as uploading, and sending is blocked from the moment the picker
    // opens, before any file is known.
    QVERIFY(composer->isUploading() && !composer->canSend());
    composer->attachFile(TemplateComposer::headerSlot, QUrl::fromLocalFile(file.fileName()));
    QTRY_VERIFY(!composer->isUploading());
    QCOMPARE(composer->getErrorText(), QString());
    QCOMPARE(composer->headerFileNameText(), QStringLiteral("itinerary.pdf"));
    // The service answers a relative address; it is shown joined to the service with one "/".
    QVERIFY(composer->headerMediaUrlText().startsWith(QLatin1String("/media/")));
    // The stored address stays relative, and only the shown one has the service in front.
    // Stripping the base's last slash leaves exactly the one that "/media/" brings.
    QCOMPARE(composer->headerMediaShown(), s.api->baseUrl.toString(QUrl::StripTrailingSlash) + composer->headerMediaUrlText());
    QCOMPARE(composer->previewImage(), QString()); // a document is not a picture
    QVERIFY(composer->canSend());

    QSignalSpy sent(&library, &ReplyLibrary::templateSent);
    composer->send();
    QTRY_COMPARE(sent.size(), 1);
    // A successful send ends the composer, so the local pointer must not be used from here on.
    QTRY_VERIFY(!library.getComposer());
    const auto &request = f.service->received;
    // Searches from the newest request back, with the full path, so that the upload and the loads
    // are passed over.
    auto last = std::find_if(request.rbegin(), request.rend(), [](const TolvanService::Recorded &r) {
        return r.method == "POST" && r.path == QLatin1String("/api/conversations/cnv_003/messages");
    });
    QVERIFY(last != request.rend());
    const QJsonObject body = QJsonDocument::fromJson(last->body).object();
    QCOMPARE(body.value("headerDocumentName").toString(), QStringLiteral("itinerary.pdf"));
    QCOMPARE(body.value("headerMediaType").toString(), QStringLiteral("document"));
    // The values go out in the order of their numbers: {{1}} is "Sara", {{2}} "Wadi Shab" and
    // {{3}} "07:15".
    QCOMPARE(body.value("templateVariables").toArray(), (QJsonArray{"Sara", "Wadi Shab", "07:15"}));
    // The key is left out altogether for a template without cards, not sent as an empty list.
    QVERIFY(!body.contains("cards"));
    // The upload went out as plain bytes, as the document picker hands them over.
    auto upload = std::find_if(request.rbegin(), request.rend(), [](const TolvanService::Recorded &r) { return r.path == QLatin1String("/api/media/upload"); });
    QVERIFY(upload != request.rend());
    QVERIFY(upload->body.contains("Content-Type: application/octet-stream"));
    // The thread now ends with the template as the customer got it.
    QCOMPARE(s.chat->messages().last().content,
             QStringLiteral("Dear Sara, your itinerary for Wadi Shab is attached. Pickup is at 07:15 — please be ready ten minutes early, Sara."));
}

// Runs through two ways in which attaching can fail, a refusal by the service and a file that
// cannot be read, and then through cancelling a pick and closing the composer.
void TestReplyLibrary::uploadRefusalShowsTheServiceSentence()
{
    ServiceFixture f;
    ChatSession s(f, data.path(), false);
    ServiceFixture::wait(s.chat->open(QStringLiteral("cnv_001")));
    ReplyLibrary library;
    library.setStore(s.chat.get());
    library.open();
    QTRY_VERIFY(!library.isLoading());
    library.setQuery(QStringLiteral("season_opening"));
    library.composeTemplate(0);
    TemplateComposer *composer = library.getComposer();
    QVERIFY(composer);
    // The stand-in refuses an empty file with its own sentence.
    composer->attach(TemplateComposer::headerSlot, QStringLiteral("empty.jpg"), QByteArray(), QStringLiteral("image/jpeg"));
    QTRY_VERIFY(!composer->isUploading());
    // The service's own sentence is shown unchanged, in contrast to the fixed text for an
    // unreadable file below.
    QCOMPARE(composer->getErrorText(), QStringLiteral("The file is empty"));
    // A refused upload leaves no address behind, so the header still counts as missing.
    QCOMPARE(composer->headerMediaUrlText(), QString());
    // A file that cannot be read is not accepted, and the next pick clears the error.
    composer->attachFile(TemplateComposer::headerSlot, QUrl::fromLocalFile(data.filePath(QStringLiteral("missing.jpg"))));
    // Compared without a wait: an unreadable file is turned down on the spot, before any request
    // is made.
    QCOMPARE(composer->getErrorText(), QStringLiteral("That file was not accepted"));
    composer->beginPick();
    QCOMPARE(composer->getErrorText(), QString());
    // Takes back the busy state that beginPick() set. If it stayed, the composer would count as
    // uploading and could not send.
    composer->cancelPick();
    QVERIFY(!composer->isUploading());
    // Dismissing the composer leaves the library as it was.
    library.closeComposer();
    QVERIFY(library.isShown());
    // The query survives as well: the list still shows only the one template it was narrowed to.
    QCOMPARE(library.templateCount(), 1);
}

QTEST_MAIN(TestReplyLibrary)
#include "tst_reply_library.moc"
