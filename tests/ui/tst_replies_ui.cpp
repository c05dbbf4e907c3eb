#include "api_client.h"
#include "chat_store.h"
#include "kit/toaster.h"
#include "replies/replies_hub.h"
#include "replies/reply_library.h"
#include "replies/template_composer.h"
#include "ui_fixture.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

// Pulls in the QML module's plugin when it is linked statically. Without a reference to it the
// linker may drop the plugin, and the QML types would not be registered.
Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

// The signed-in frame on the stand-in service with one conversation open.
struct Frame
{
    UiFixture ui;
    QTemporaryDir data;

    // Runs after both members are built, so the directory exists, and before signIn. Each Frame
    // gets a fresh directory, so no stored chats carry over from one test to the next.
    Frame() { ui.env.databaseDirectory = data.path(); }

    // Returns false instead of failing the test itself, so callers wrap it in QVERIFY. The two
    // waits run one after the other with up to 8 seconds each, and the conversation is asked for
    // only once the list has arrived.
    bool open(const QString &conversation, QSize size = {1280, 800})
    {
        if (!ui.signIn(size) || !QTest::qWaitFor([&] { return chat() && !chat()->conversations().isEmpty(); }, 8000))
            return false;
        chat()->openById(conversation);
        // Both conditions count: the id can already be the new one while its messages are still
        // loading.
        return QTest::qWaitFor([&] { return chat()->openId() == conversation && !chat()->loadingThread(); }, 8000);
    }
    // Null until the root object exists. The wait in open() tests for this first, because it may
    // poll before the store is there.
    ChatStore *chat() const { return ui.root ? ui.root->chat() : nullptr; }
    // Looked up again on each call and null when no such object exists, which opened() accepts.
    QObject *sheet() const { return ui.window->findChild<QObject *>(QStringLiteral("replyLibrary")); }
    QObject *composerSheet() const { return ui.window->findChild<QObject *>(QStringLiteral("templateComposer")); }
    ReplyLibrary *library() const { return ui.window->findChild<ReplyLibrary *>(QStringLiteral("replyLibraryModel")); }
    // A null popup, or one without an "opened" property, counts as not opened. A check with "!"
    // therefore also passes when the object is absent.
    bool opened(QObject *popup) const { return popup && popup->property("opened").toBool(); }
    bool shown(const QString &name) const
    {
        // A missing item counts as not shown, and so does a visible one with no width or height.
        // This lets tests ask for rows before the list has created them.
        QQuickItem *item = ui.find(name);
        return item && item->isVisible() && item->width() > 0 && item->height() > 0;
    }
    // The text input of a labelled value field.
    QQuickItem *input(const QString &field) const
    {
        // The search starts from the named field because every field has an inner item called
        // "valueInput"; a search of the whole window could return the input of another field.
        QQuickItem *f = ui.find(field);
        return f ? f->findChild<QQuickItem *>(QStringLiteral("valueInput")) : nullptr;
    }
    // Every visible item named `name`, in tree order.
    QList<QQuickItem *> all(const QString &name) const { return ui.findAll(name); }
    // Counts the message posts for one conversation, for example those to
    // /api/conversations/cnv_002/messages. Tests compare it with 0 to show that nothing was sent
    // and with 1 to rule out a double send.
    int posts(const QString &conversation) const
    {
        return ui.f.service->count("POST", QStringLiteral("/api/conversations/%1/messages").arg(conversation));
    }
    // Gives a field the keyboard focus, as Tab would, and types into it.
    void typeIn(QQuickItem *input, const QString &text)
    {
        // QVERIFY leaves only the function it stands in. A failure here is recorded and skips the
        // typing, but the calling test runs on.
        QVERIFY(input);
        input->forceActiveFocus();
        // Key events go to whichever item holds the focus, so typing before the focus has moved
        // would put the text into another field.
        QTRY_VERIFY(input->hasActiveFocus());
        ui.typeText(text);
    }
    // Brings an item of the composer into view before it is clicked.
    void reveal(QQuickItem *item) const
    {
        // "reveal" is looked up by name on the sheet. Functions written in QML take their
        // arguments as QVariant, so the item is wrapped as a QObject pointer inside one.
        QObject *sheet = composerSheet();
        QMetaObject::invokeMethod(sheet, "reveal", Q_ARG(QVariant, QVariant::fromValue<QObject *>(item)));
    }
    // Picks `file` in the media picker as the file dialog would hand it over.
    // The media picker, with `file` chosen before it opens: an open dialog answers with its own
    // selection, as a user's click would.
    QObject *choose(const QString &file) const
    {
        // Returns null when there is no picker, which the caller has to check. Otherwise the same
        // object is returned so that the test can watch it and accept it.
        QObject *picker = ui.window->findChild<QObject *>(QStringLiteral("mediaPicker"));
        if (picker)
            picker->setProperty("selectedFile", QUrl::fromLocalFile(file));
        return picker;
    }
};

} // namespace

// Each test makes its own Frame, so the tests do not depend on their order. Spies on the shared
// RepliesHub are made inside a test and count only what is emitted after that.
class TestRepliesUi : public QObject
{
    Q_OBJECT
private slots:
    void opensOnTemplatesForAClosedWindow();
    void savedReplyIsHandedBackNotSent();
    void keyboardPicksAndCloses();
    void imageHeaderTemplateIsSentIntoTheThread();
    void refusedCarouselKeepsTheSheetAndValues();
};

// Follows the Templates tab through its three outcomes: rows, a search without a match, and a
// failed load. The empty state and the error state are checked against each other each time, since
// they must not appear together.
void TestRepliesUi::opensOnTemplatesForAClosedWindow()
{
    Frame s;
    QVERIFY(s.open(QStringLiteral("cnv_005")));
    // The 24-hour window of this conversation has closed: its banner offers a template.
    QTRY_VERIFY(s.shown(QStringLiteral("sendTemplate")));
    s.ui.click(s.ui.find(QStringLiteral("sendTemplate")));
    QTRY_VERIFY(s.opened(s.sheet()));
    // The tabs count from 0: Suggested is 0, Saved is 1 and Templates is 2. Coming from the
    // banner, the library has to skip the first two.
    QCOMPARE(s.sheet()->property("tabIndex").toInt(), 2);
    // The typing further down goes to the window and not to a named field, so the search field
    // must have the focus by then.
    QTRY_VERIFY(s.ui.find(QStringLiteral("replySearch"))->hasActiveFocus());
    QTRY_VERIFY(s.shown(QStringLiteral("templateRow")));
    QVERIFY(!s.shown(QStringLiteral("templatesEmpty")));
    // The rows read as the list says: a carousel needs its card images.
    bool carousel = false;
    for (QQuickItem *row : s.all(QStringLiteral("templateRow"))) {
        if (row->property("name").toString() == QLatin1String("weekend_ideas")) {
            carousel = true;
            QCOMPARE(row->property("summary").toString(), QStringLiteral("en_US · needs 3 card images, 1 value"));
        }
    }
    // The loop compares the summary only if it meets the row. Without this flag a list that lacks
    // weekend_ideas would pass unnoticed.
    QVERIFY(carousel);

    // A search that matches nothing shows the empty state, not a failure.
    s.ui.typeText(QStringLiteral("zzz"));
    QTRY_VERIFY(s.shown(QStringLiteral("templatesEmpty")));
    QVERIFY(!s.shown(QStringLiteral("templatesError")));

    // A failed load is a failure with a way to try again on both lists.
    s.ui.f.service->injectFault({.kind = ServiceFault::Status, .pathPrefix = QStringLiteral("/api/templates"), .status = 503});
    QMetaObject::invokeMethod(s.sheet(), "close");
    // The fault is already in place here. The library is closed and shown again because opening it
    // starts the load that runs into the 503.
    QTRY_VERIFY(!s.opened(s.sheet()));
    RepliesHub::instance()->showReplyLibrary(true);
    QTRY_VERIFY(s.shown(QStringLiteral("templatesError")));
    QVERIFY(!s.shown(QStringLiteral("templatesEmpty")));
    // Searched inside the error state, so that the button of another state with the same name is
    // not clicked. The fault is used up by then, and the second load brings the rows.
    QQuickItem *retry = s.ui.find(QStringLiteral("templatesError"))->findChild<QQuickItem *>(QStringLiteral("emptyAction"));
    s.ui.click(retry);
    QTRY_VERIFY(s.shown(QStringLiteral("templateRow")));
}

// Follows a saved reply from the search to the hub's replyChosen signal. Picking a row passes its
// text on and closes the library, and no message is posted.
void TestRepliesUi::savedReplyIsHandedBackNotSent()
{
    Frame s;
    QVERIFY(s.open(QStringLiteral("cnv_002")));
    // Made before the library opens, since a spy sees only signals emitted after its construction.
    QSignalSpy chosen(RepliesHub::instance(), &RepliesHub::replyChosen);
    RepliesHub::instance()->showReplyLibrary(false);
    QTRY_VERIFY(s.opened(s.sheet()));
    QCOMPARE(s.sheet()->property("tabIndex").toInt(), 0);
    s.ui.click(s.ui.find(QStringLiteral("tabSaved")));
    QTRY_VERIFY(s.shown(QStringLiteral("savedRow")));
    s.ui.typeInto(s.ui.find(QStringLiteral("replySearch")), QStringLiteral("lobby"));
    // Waits until the filter has left a single row. Taking first() earlier could click an
    // unrelated reply. The word "lobby" stands in the text of the reply that is expected below.
    QTRY_COMPARE(s.all(QStringLiteral("savedRow")).size(), 1);
    s.ui.click(s.all(QStringLiteral("savedRow")).first());
    QTRY_COMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first().toString(),
             QStringLiteral("Our driver will pick you up from your hotel lobby 15 minutes before the tour starts. Please keep your phone on."));
    QTRY_VERIFY(!s.opened(s.sheet()));
    // Nothing went out: the text waits in the composer.
    QCOMPARE(s.posts(QStringLiteral("cnv_002")), 0);
}

// Repeats the pick without the mouse, then checks moving between the tabs. The Tab counts depend
// on the focus order search, Suggested, Saved, Templates, content, so a new focusable item in
// between changes them.
void TestRepliesUi::keyboardPicksAndCloses()
{
    Frame s;
    QVERIFY(s.open(QStringLiteral("cnv_003")));
    QSignalSpy chosen(RepliesHub::instance(), &RepliesHub::replyChosen);
    // The shortcut opens the library on Suggested for the open conversation.
    QTest::keyClick(s.ui.window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(s.opened(s.sheet()));
    QCOMPARE(s.sheet()->property("tabIndex").toInt(), 0);
    QTRY_VERIFY(s.ui.find(QStringLiteral("replySearch"))->hasActiveFocus());
    QTRY_VERIFY(s.shown(QStringLiteral("suggestion")));
    // Search, three tabs, then the first suggestion.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(s.ui.window, Qt::Key_Tab);
    // Kept so that the text carried by the signal can be compared with this row's own modelData,
    // whatever the service suggested.
    QQuickItem *first = s.all(QStringLiteral("suggestion")).first();
    QTRY_VERIFY(first->hasActiveFocus());
    QTest::keyClick(s.ui.window, Qt::Key_Return);
    QTRY_COMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first().toString(), first->property("modelData").toString());
    QTRY_VERIFY(!s.opened(s.sheet()));

    // Shift+Tab walks back to the tabs, Enter picks the focused tab, Escape closes.
    RepliesHub::instance()->showReplyLibrary(false);
    // The two Tabs are counted from the search field: the first reaches Suggested, the second
    // Saved. Pressing them before the field has the focus would end on another tab.
    QTRY_VERIFY(s.ui.find(QStringLiteral("replySearch"))->hasActiveFocus());
    QTest::keyClick(s.ui.window, Qt::Key_Tab);
    QTest::keyClick(s.ui.window, Qt::Key_Tab);
    QTRY_VERIFY(s.ui.find(QStringLiteral("tabSaved"))->hasActiveFocus());
    QTest::keyClick(s.ui.window, Qt::Key_Return);
    QTRY_COMPARE(s.sheet()->property("tabIndex").toInt(), 1);
    QTest::keyClick(s.ui.window, Qt::Key_Tab, Qt::ShiftModifier);
    QTRY_VERIFY(s.ui.find(QStringLiteral("tabSuggested"))->hasActiveFocus());
    QTest::keyClick(s.ui.window, Qt::Key_Escape);
    QTRY_VERIFY(!s.opened(s.sheet()));
    // The spy has been counting since the start of the test. It still holds the one pick from the
    // first half, so neither Enter on a tab nor Escape chose a reply.
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(s.posts(QStringLiteral("cnv_003")), 0);
}

// Sends a template whose header needs a picture. The send button has two conditions, all values
// and the uploaded picture, and it is checked before either is met, with the values alone, and
// with both.
void TestRepliesUi::imageHeaderTemplateIsSentIntoTheThread()
{
    Frame s;
    QVERIFY(s.open(QStringLiteral("cnv_004")));
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("dunes.png"));
    // A real image is written to disk because the preview further down has to decode it to become
    // ready. The temporary directory must last until the upload is done.
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(0xE0, 0x9A, 0x3C));
    QVERIFY(image.save(picture));

    RepliesHub::instance()->showReplyLibrary(true);
    QTRY_VERIFY(s.shown(QStringLiteral("templateRow")));
    QTRY_VERIFY(s.ui.find(QStringLiteral("replySearch"))->hasActiveFocus());
    s.ui.typeText(QStringLiteral("season"));
    QTRY_COMPARE(s.all(QStringLiteral("templateRow")).size(), 1);
    s.ui.click(s.all(QStringLiteral("templateRow")).first());
    QTRY_VERIFY(s.opened(s.composerSheet()));
    QTRY_VERIFY(s.shown(QStringLiteral("headerSlot")));
    QQuickItem *send = s.ui.find(QStringLiteral("sendTemplateButton"));
    QVERIFY(!send->isEnabled());

    s.typeIn(s.input(QStringLiteral("value1")), QStringLiteral("Sara"));
    s.typeIn(s.input(QStringLiteral("value2")), QStringLiteral("winter"));
    s.typeIn(s.input(QStringLiteral("value3")), QStringLiteral("1 March"));
    // The fields fill the body by number: value1 gives "Sara", value2 "winter" and value3 "1
    // March".
    QTRY_COMPARE(s.ui.find(QStringLiteral("previewBody"))->property("text").toString(),
                 QStringLiteral("Salaam Sara! Our winter season has started. Book before 1 March and save 10% on every tour."));
    // Still no picture: no send, and the hint says why.
    QVERIFY(!send->isEnabled());
    QVERIFY(s.ui.find(QStringLiteral("composerHint"))->property("text").toString().startsWith(QLatin1String("Fill in everything.")));

    // The click lands on the item's place in the window, so a slot that is scrolled out of sight
    // would not get it.
    s.reveal(s.ui.find(QStringLiteral("headerSlot")));
    QObject *picker = s.choose(picture);
    QVERIFY(picker);
    s.ui.click(s.ui.find(QStringLiteral("headerSlot")));
    // The composer already counts as uploading while the picker is open, before any file is
    // accepted.
    QTRY_VERIFY(s.library()->getComposer()->isUploading());
    QTRY_VERIFY(picker->property("visible").toBool());
    // Plays the part of the user's confirmation: the picker accepts the file that choose() put
    // into it before it opened.
    QVERIFY(QMetaObject::invokeMethod(picker, "accept"));
    QTRY_VERIFY(!s.library()->getComposer()->isUploading());
    QCOMPARE(s.library()->getComposer()->getErrorText(), QString());
    const QString shown = s.ui.find(QStringLiteral("headerSlot"))->property("url").toString();
    // The service answers with a path that begins with "/media/". The slash at the end of the base
    // address is stripped before joining, as the address would otherwise contain "//media/".
    QVERIFY2(shown.startsWith(s.ui.root->api()->baseUrl.toString(QUrl::StripTrailingSlash) + QLatin1String("/media/")), qPrintable(shown));
    QVERIFY(!shown.contains(QLatin1String("//media")));
    // The preview shows the uploaded picture.
    QTRY_VERIFY(s.shown(QStringLiteral("previewImage")));
    QTRY_COMPARE(s.ui.find(QStringLiteral("previewImage"))->property("status").toInt(), 1); // Image.Ready
    QTRY_VERIFY(send->isEnabled());
    QVERIFY(!s.shown(QStringLiteral("composerHint")));

    s.reveal(send);
    s.ui.click(send);
    QTRY_VERIFY(!s.opened(s.composerSheet()));
    QTRY_VERIFY(!s.opened(s.sheet()));
    // Compared without waiting, because the composer closes only after the service has taken the
    // message.
    QCOMPARE(s.posts(QStringLiteral("cnv_004")), 1);
    // The empty check comes first because last() must not be called on an empty list, and this
    // condition is evaluated repeatedly while waiting.
    QTRY_VERIFY(!s.chat()->messages().isEmpty()
                && s.chat()->messages().last().content
                       == QLatin1String("Salaam Sara! Our winter season has started. Book before 1 March and save 10% on every tour."));
    QCOMPARE(s.chat()->messages().last().kind(), QStringLiteral("TEMPLATE"));
    const auto &received = s.ui.f.service->received;
    // Searches from the back, so the newest message post is found and not the sign-in or the
    // upload.
    auto post = std::find_if(received.rbegin(), received.rend(), [](const TolvanService::Recorded &r) { return r.method == "POST" && r.path.endsWith(QLatin1String("/messages")); });
    const QJsonObject body = QJsonDocument::fromJson(post->body).object();
    // The type is sent in lower case, and the document name is the plain file name without its
    // directory.
    QCOMPARE(body.value("headerMediaType").toString(), QStringLiteral("image"));
    QCOMPARE(body.value("headerDocumentName").toString(), QStringLiteral("dunes.png"));
}

// Gives the app a shorter carousel than the service knows, so that everything looks complete in
// the composer and the refusal comes only after sending. What was typed has to survive that
// refusal.
void TestRepliesUi::refusedCarouselKeepsTheSheetAndValues()
{
    Frame s;
    QVERIFY(s.open(QStringLiteral("cnv_006")));
    // The list the app gets knows only two of the carousel's three cards; the service checks
    // against all three and Meta refuses the broken carousel.
    const QJsonObject stale{{"name", "weekend_ideas"}, {"language", "en_US"}, {"category", "MARKETING"}, {"status", "APPROVED"},
                            {"headerType", "NONE"}, {"bodyContent", "Three ways to spend your weekend, {{1}}:"},
                            {"cards", QJsonArray{QJsonObject{{"body", "Wahiba Sands overnight camp from {{1}} OMR"}, {"imageUrl", "https://images.tolvan.example/cards/wahiba-sands.jpg"}},
                                                 QJsonObject{{"body", "Daymaniyat Islands snorkelling from {{1}} OMR"}, {"imageUrl", "https://images.tolvan.example/cards/daymaniyat.jpg"}}}}};
    // Must be in place before the library opens and loads its list. The path prefix covers the
    // templates only, so the message post still meets the service's own check.
    s.ui.f.service->injectFault({.kind = ServiceFault::Respond, .pathPrefix = QStringLiteral("/api/templates"), .method = "GET", .status = 200,
                                 .count = 5, .body = QJsonDocument(QJsonObject{{"templates", QJsonArray{stale}}}).toJson(QJsonDocument::Compact)});
    RepliesHub::instance()->showReplyLibrary(true);
    // A single row shows that the list in use is the injected one and not the service's own.
    QTRY_COMPARE(s.all(QStringLiteral("templateRow")).size(), 1);
    s.ui.click(s.all(QStringLiteral("templateRow")).first());
    QTRY_VERIFY(s.opened(s.composerSheet()));
    // Cards are named from 1, so with two cards this is the last one, and its fields exist as
    // well.
    QTRY_VERIFY(s.shown(QStringLiteral("card2")));
    s.typeIn(s.input(QStringLiteral("value1")), QStringLiteral("Sara"));
    // The items come in tree order, which is the order of the cards: 85 goes to Wahiba Sands and
    // 45 to Daymaniyat Islands.
    const QList<QQuickItem *> cardValues = s.all(QStringLiteral("cardValue"));
    QCOMPARE(cardValues.size(), 2);
    s.typeIn(cardValues.at(0)->findChild<QQuickItem *>(QStringLiteral("valueInput")), QStringLiteral("85"));
    s.typeIn(cardValues.at(1)->findChild<QQuickItem *>(QStringLiteral("valueInput")), QStringLiteral("45"));
    QQuickItem *send = s.ui.find(QStringLiteral("sendTemplateButton"));
    // Both cards carry https images, which count as present, so the three values are enough to
    // enable the button.
    QTRY_VERIFY(send->isEnabled());
    s.reveal(send);
    s.ui.click(send);
    QTRY_VERIFY(Toaster::instance()->showing());
    // The message speaks of 3 cards although the app's list has 2, which shows that the sentence
    // comes from the service.
    QCOMPARE(Toaster::instance()->message(), QStringLiteral("Meta rejected the carousel: each of its 3 cards needs its image and values"));
    QCOMPARE(Toaster::instance()->tone(), int(Tones::Danger));
    // The sheet stays, with every value, ready to be corrected and sent again.
    QVERIFY(s.opened(s.composerSheet()));
    // The composer has to leave its sending state after the refusal, or a second try would be
    // impossible.
    QTRY_VERIFY(send->isEnabled());
    QCOMPARE(s.input(QStringLiteral("value1"))->property("text").toString(), QStringLiteral("Sara"));
    QCOMPARE(cardValues.at(1)->findChild<QQuickItem *>(QStringLiteral("valueInput"))->property("text").toString(), QStringLiteral("45"));
    QCOMPARE(s.all(QStringLiteral("cardFilled")).at(0)->property("text").toString(), QStringLiteral("Wahiba Sands overnight camp from 85 OMR"));

    // Closing the composer leaves the library open on Templates.
    QTest::keyClick(s.ui.window, Qt::Key_Escape);
    QTRY_VERIFY(!s.opened(s.composerSheet()));
    QVERIFY(s.opened(s.sheet()));
    QCOMPARE(s.sheet()->property("tabIndex").toInt(), 2);
    // Closing must also make the library give up its composer and not merely hide the sheet. This
    // may follow a little after the sheet has closed, hence the wait.
    QTRY_VERIFY(!s.library()->getComposer());
}

// Supplies main() with an application object and runs the private slots. The moc file is included
// below because a Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TestRepliesUi)
#include "tst_replies_ui.moc"
