/*
 * Exercises the message composer end to end: real key, mouse and drop events go into a window, and
 * the results are read from the composer model, the chat store and the request counts of the
 * fixture service. A Session signs in, opens a conversation and places a Composer in the window,
 * bound to the current ChatStore. The usual order is signIn, then open and makeComposer, because
 * the conversation list and the store exist only after sign-in. Clock, microphone and location
 * source are replaced on the model before the action that uses them, so elapsed times and
 * coordinates are known.
 */
#include "api_client.h"
#include "chat_store.h"
#include "composer/composer_model.h"
#include "fake_clock.h"
#include "kit/toaster.h"
#include "tone_capture.h"
#include "replies/replies_hub.h"
#include "ui_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

// Keeps the statically linked plugin in the binary; makeComposer needs it for its import of
// Tolvan.Ui.
Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

using namespace std::chrono_literals;

namespace {
// This machine has no position source.
class FixedLocation final : public LocationSource
{
public:
    // Permission is granted and the service enabled, so the location path goes on to the position
    // with nothing to ask or refuse.
    Permission permission() override { return Permission::Granted; }
    QCoro::Task<Permission> requestPermission() override { co_return Permission::Granted; }
    bool serviceEnabled() override { return true; }
    // locationIsSent looks for this same pair in the message text, latitude first.
    QCoro::Task<std::pair<double, double>> currentPosition() override { co_return std::pair{23.588, 58.3829}; }
};

// A signed-in frame with one conversation open and the composer standing under it.
struct Session
{
    // Must outlive the composer, whose QML engine and window belong to this fixture.
    UiFixture ui;
    QTemporaryDir data;
    QTemporaryDir files;
    QQuickItem *composer = nullptr;

    // Set before sign-in. The directory lives as long as the Session, so ui.restart() finds the
    // same database and the drafts in it.
    Session() { ui.env.databaseDirectory = data.path(); }
    // The body of a destructor runs before the members are destroyed, so the composer goes while
    // its engine and window still exist.
    ~Session() { delete composer; }

    // Null while there is no root, as before sign-in; the waits therefore test chat() before they
    // use it.
    ChatStore *chat() const { return ui.root ? ui.root->chat() : nullptr; }
    bool signIn(const QString &who = QStringLiteral("agent@tolvan.demo"))
    {
        // Sign-in alone is not enough: open() indexes the conversation list, so this also waits
        // until the list has entries.
        return ui.signIn({1280, 800}, who)
            && QTest::qWaitFor([&] { return chat() && !chat()->conversations().isEmpty(); }, 8000);
    }
    // Replaces an earlier composer. It binds to the store of the moment, so it has to be called
    // again after a restart.
    bool makeComposer()
    {
        delete composer;
        QQmlComponent component(ui.engine.get());
        component.setData("import Tolvan.Ui\nComposer { width: 700 }", QUrl());
        composer = qobject_cast<QQuickItem *>(component.create());
        // An error in the QML gives no item; the engine's messages are printed because the caller
        // sees just false.
        if (!composer) {
            qWarning() << component.errors();
            return false;
        }
        // This sets the visual parent alone. Ownership stays with Session, which is why the
        // composer is deleted by hand.
        composer->setParentItem(ui.window->contentItem());
        composer->setY(500);
        // The store comes after creation, so the composer has to cope with having none at first.
        composer->setProperty("store", QVariant::fromValue(chat()));
        return true;
    }
    // Rows are positions in the current list and must exist; signIn promises no more than a
    // non-empty list. Returns false if the thread has not settled within 8 seconds.
    bool open(int row)
    {
        // The id is copied first, so the wait still compares with the right conversation if the
        // list is reordered meanwhile.
        const QString id = chat()->conversations().at(row).id;
        chat()->openById(id);
        // The outbox flush of the session start also holds the store busy for a moment.
        return QTest::qWaitFor([&] { return chat()->openId() == id && !chat()->loadingThread() && !chat()->sending(); }, 8000);
    }
    ComposerModel *model() const { return composer->findChild<ComposerModel *>(QStringLiteral("composerModel")); }
    // Walks the visual tree breadth first, so the match nearest to the composer wins. It follows
    // childItems and so reaches items by where they are shown, not by which object owns them.
    // Gives null when no item has the name.
    QQuickItem *item(const char *name) const
    {
        QList<QQuickItem *> pending{composer};
        while (!pending.isEmpty()) {
            QQuickItem *i = pending.takeFirst();
            if (i->objectName() == QLatin1String(name))
                return i;
            pending.append(i->childItems());
        }
        return nullptr;
    }
    QQuickItem *field() const { return item("composerField"); }
    QString fieldText() const { return field()->property("text").toString(); }
    // Takes the focus first, since key events go to the focused item. Tests that carry on in the
    // same field call ui.typeText directly.
    void type(const QString &text)
    {
        field()->forceActiveFocus();
        ui.typeText(text);
    }
    // Counts for the conversation open at the time of the call, so two counts can be compared only
    // if no switch lies between them.
    int posts() const { return ui.f.service->count("POST", "/api/conversations/" + chat()->openIdText() + "/messages"); }
    // Needs at least one message. Looked up anew at each call, so the polling macros notice a
    // message appended later.
    const Message &last() const { return chat()->messages().constLast(); }
    // The file is closed when f goes out of scope on return, so the content is on disk before the
    // caller uses the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(files.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
};

// A real, decodable picture, so code that opens the image does not fail on it.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// Each test has a Session of its own, with a new database directory and a new directory for files.
class TestComposer : public QObject
{
    Q_OBJECT
private slots:
    void enterSendsOnceQueuedThenSent()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(1));
        QVERIFY(s.makeComposer());
        QStringList statuses;
        // Records the status at the moment the message is appended. Polling later could miss the
        // queued state, which may last a very short time.
        connect(s.chat(), &ChatStore::messageAppended, this, [&](int row) {
            if (s.chat()->messages().at(row).content == QLatin1String("See you at six"))
                statuses << s.chat()->messages().at(row).status;
        });
        const int before = s.posts();
        // With an empty field there is nothing to send, so the button appears only after typing.
        QVERIFY(!s.item("sendButton")->isVisible());
        s.type("See you at six");
        QTRY_VERIFY(s.item("sendButton")->isVisible());
        QTest::keyClick(s.ui.window, Qt::Key_Return);
        // Compared without waiting: the field empties during the key press, before the service has
        // answered.
        QCOMPARE(s.fieldText(), QString());
        QTRY_COMPARE(s.model()->status(), "Sent");
        // One entry means that the message was appended once; becoming sent changes that row and
        // does not add a second one.
        QCOMPARE(statuses, QStringList{"QUEUED"});
        // A "queued-" id is temporary and gives way to another once the message has been accepted.
        QTRY_VERIFY(!s.last().id.startsWith("queued-"));
        QCOMPARE(s.last().content, "See you at six");
        QCOMPARE(s.posts(), before + 1);
        // An empty field sends nothing.
        QTest::keyClick(s.ui.window, Qt::Key_Return);
        QCOMPARE(s.posts(), before + 1);
    }

    void shiftEnterBreaksTheLine()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(1));
        QVERIFY(s.makeComposer());
        const int before = s.posts();
        s.type("line one");
        QTest::keyClick(s.ui.window, Qt::Key_Return, Qt::ShiftModifier);
        s.ui.typeText("line two");
        QCOMPARE(s.fieldText(), "line one\nline two");
        // The field and the model hold the text separately, so both are checked after the line
        // break.
        QCOMPARE(s.model()->text(), "line one\nline two");
        QCOMPARE(s.posts(), before);
    }

    void quickReplyChipReplaces()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(1));
        QVERIFY(s.makeComposer());
        s.type("/");
        // A lone slash matches all the quick replies; typing "ban" after it narrows the six down
        // to one.
        QTRY_COMPARE(s.item("quickReplyStrip")->property("count").toInt(), 6);
        s.ui.typeText("ban");
        QTRY_COMPARE(s.item("quickReplyStrip")->property("count").toInt(), 1);
        // The index refers to the filtered strip, where the one remaining reply is row 0.
        s.model()->chooseQuickReply(0);
        // The whole "/ban" is replaced, not completed, and the cursor goes to the end so that
        // typing can continue.
        QCOMPARE(s.fieldText(), "You can complete your payment securely using Debit/Credit Card or Apple Pay via AmwalPay.");
        QCOMPARE(s.field()->property("cursorPosition").toInt(), s.fieldText().size());
        QTRY_VERIFY(!s.item("quickReplyStrip")->isVisible());
        // A text of spaces shows the microphone, not the send button.
        s.model()->setText("   ");
        QTRY_VERIFY(s.item("micButton")->isVisible());
        QTRY_VERIFY(!s.item("sendButton")->isVisible());
    }

    // An empty kind selects the drop route; the others go through filesChosen. The expected type
    // for a drop has to be worked out from the file, since no kind is given.
    void pickedFilesBecomeBubbles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("picture") << "gallery" << "sunset.png" << "IMAGE";
        QTest::newRow("document") << "document" << "itinerary.pdf" << "DOCUMENT";
        QTest::newRow("dropped picture") << "" << "camel.png" << "IMAGE";
        QTest::newRow("dropped document") << "" << "notes.txt" << "DOCUMENT";
    }
    void pickedFilesBecomeBubbles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, type);
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(2));
        QVERIFY(s.makeComposer());
        const QString path = s.write(name, name.endsWith(".png") ? pngBytes() : QByteArray("%PDF-1.4 itinerary"));
        const int uploads = s.ui.f.service->count("POST", "/api/media/upload");
        if (kind.isEmpty()) {
            // Dropped onto the composer through the window, as a desktop drag delivers it.
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(path)});
            // With the composer at y 500, the point (100, 20) inside it becomes (100, 520) in the
            // scene, the coordinates the window's events use.
            const QPointF at = s.composer->mapToScene(QPointF(100, 20));
            // Enter, move and drop must come in this order: Qt Quick passes a drop to the area
            // that accepted the enter before it.
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(s.ui.window, &enter);
            QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(s.ui.window, &move);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(s.ui.window, &drop);
        } else {
            s.model()->filesChosen({QUrl::fromLocalFile(path)}, kind);
        }
        // The message follows after the upload, so this waits longer than the standard timeout.
        QTRY_COMPARE_WITH_TIMEOUT(s.last().kind(), type, 10000);
        QVERIFY(s.last().mediaUrl.has_value());
        QCOMPARE(s.ui.f.service->count("POST", "/api/media/upload"), uploads + 1);
        QTRY_COMPARE(s.model()->status(), "Sent");
    }

    void refusedAttachmentIsShown()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(2));
        QVERIFY(s.makeComposer());
        const qsizetype before = s.chat()->messages().size();
        // No method is given here; the path prefix alone picks out the upload.
        s.ui.f.service->injectFault({.kind = ServiceFault::Status, .pathPrefix = "/api/media/upload", .status = 500});
        s.model()->filesChosen({QUrl::fromLocalFile(s.write("x.pdf", "%PDF"))}, "document");
        QTRY_VERIFY(s.model()->statusFailed());
        QCOMPARE(s.model()->status(), "That attachment could not be sent");
        QCOMPARE(Toaster::instance()->message(), "That attachment could not be sent");
        // The failure comes at the upload, before a message exists, so no bubble is left behind in
        // the thread.
        QCOMPARE(s.chat()->messages().size(), before);
    }

    void locationIsSent()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(3));
        QVERIFY(s.makeComposer());
        // Replaced before attach, which reads the position; the model takes ownership of the
        // source.
        s.model()->setLocationSource(std::make_unique<FixedLocation>());
        s.model()->attach("location");
        QTRY_VERIFY_WITH_TIMEOUT(s.last().content.contains("23.588,58.3829"), 10000);
        QVERIFY(s.last().content.startsWith(QString::fromUtf8("\xf0\x9f\x93\x8d Our location: ")));
    }

    void paymentLinkFromAnAgent()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(1));
        QVERIFY(s.makeComposer());
        FakeClock clock;
        // The fake clock can only be moved by a difference, so this subtracts its present time to
        // land on 1797328800123. The payment reference uses the digits after the first five:
        // 28800123.
        clock.advance(std::chrono::milliseconds(QDateTime::fromMSecsSinceEpoch(1797328800123).toMSecsSinceEpoch())
                      - std::chrono::milliseconds(clock.now().toMSecsSinceEpoch()));
        s.model()->setClock(&clock);
        s.model()->attach("payment");
        auto *dialog = s.composer->findChild<QObject *>("paymentDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *amount = s.composer->findChild<QQuickItem *>("paymentAmount");
        auto *send = s.composer->findChild<QQuickItem *>("paymentSend");
        QTRY_VERIFY(amount->hasActiveFocus());
        // Zero is refused on Send, and the dialog stays open with the error, so the agent can
        // correct the amount.
        s.ui.typeText("0");
        s.ui.click(send);
        QCOMPARE(dialog->property("amountError").toString(), "Enter a valid amount");
        QVERIFY(dialog->property("opened").toBool());
        // Sets the text as a whole; typing would add the 7 to the 0 already there.
        amount->setProperty("text", "7");
        s.ui.click(send);
        QTRY_VERIFY(!dialog->property("opened").toBool());
        const QString base = s.chat()->api()->baseUrl.toString();
        // The typed 7 is written with three decimals, in the link as well as in the message.
        const QString link = base + "/api/amwalpay/hosted-checkout?ref=PAY-28800123&amount=7.000";
        // The test types no description, so the dialog must supply "Service & Booking Payment"
        // itself.
        const QString expected = QString::fromUtf8("\xf0\x9f\x92\xb3 *Payment Request from Tolvan*\n\n"
                                                   "\xe2\x80\xa2 *Description:* Service & Booking Payment\n"
                                                   "\xe2\x80\xa2 *Amount Due:* 7.000 OMR\n"
                                                   "\xe2\x80\xa2 *Reference:* #PAY-28800123\n\n"
                                                   "\xf0\x9f\x91\x89 *Tap here to pay securely via AmwalPay (Card / Apple Pay):*\n")
            + link;
        QTRY_COMPARE_WITH_TIMEOUT(s.last().content, expected, 10000);
        QTRY_VERIFY(!s.last().id.startsWith("queued-"));
    }

    void viewerGetsNoComposer()
    {
        Session s;
        QVERIFY(s.signIn("viewer@tolvan.demo"));
        QVERIFY(s.open(1));
        QVERIFY(s.makeComposer());
        // Hiding the composer is not the whole rule: the calls below go to the model directly and
        // must be refused there too.
        QVERIFY(!s.composer->isVisible());
        QVERIFY(!s.model()->canSend());
        const int before = s.posts();
        s.model()->setText("should not go");
        s.model()->send();
        s.model()->attach("payment");
        QVERIFY(!s.composer->findChild<QObject *>("paymentDialog")->property("opened").toBool());
        QCOMPARE(s.posts(), before);
    }

    void draftSurvivesSwitchAndRestart()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(1));
        // Kept as an id, so that reopening after the restart does not depend on the order of the
        // rows.
        const QString first = s.chat()->openIdText();
        QVERIFY(s.makeComposer());
        s.type("Half a thought");
        QVERIFY(s.open(2));
        // A draft belongs to its conversation, so the second one starts with an empty field.
        QTRY_COMPARE(s.fieldText(), QString());
        s.type("Other customer");
        QVERIFY(s.open(1));
        QTRY_COMPARE(s.fieldText(), "Half a thought");
        QCOMPARE(s.model()->text(), "Half a thought");

        // The composer belongs to the engine that the restart replaces, so it goes first. The
        // pointer is cleared because makeComposer and the destructor would otherwise delete it a
        // second time.
        delete s.composer;
        s.composer = nullptr;
        s.ui.restart();
        QVERIFY(QTest::qWaitFor([&] { return s.chat() && !s.chat()->conversations().isEmpty(); }, 10000));
        // Made before the conversation is opened, so the draft has to arrive through the change of
        // conversation and not at creation.
        QVERIFY(s.makeComposer());
        s.chat()->openById(first);
        QTRY_COMPARE_WITH_TIMEOUT(s.fieldText(), "Half a thought", 8000);
        // Emptying the field forgets the draft.
        s.model()->setText(QString());
        // Switching away and back forces the text to be read from the stored drafts and not from
        // what the field last held.
        QVERIFY(s.open(2));
        QVERIFY(s.open(1));
        QTRY_COMPARE(s.model()->text(), QString());
    }

    void newCustomerMessageWhileTyping()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(1));
        QVERIFY(s.makeComposer());
        s.type("Yes, the 9 am tour");
        // The message arrives from the service side while unsent text stands in the field, which
        // is what raises the notice.
        s.ui.f.service->customerWrites(s.chat()->openIdText(), "Sorry, can we make it 4 pm instead?");
        QTRY_COMPARE_WITH_TIMEOUT(s.model()->notice(), "New message from the customer: Sorry, can we make it 4 pm instead?", 10000);
        QTRY_VERIFY(s.item("composerNotice")->isVisible());
        QTest::keyClick(s.ui.window, Qt::Key_Return);
        // Sending counts as having seen the message, so the notice goes at once.
        QCOMPARE(s.model()->notice(), QString());
    }

    void holdToRecordSendsAVoiceNote()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(2));
        QVERIFY(s.makeComposer());
        FakeClock clock;
        auto tone = std::make_unique<ToneCapture>();
        // Ownership moves to the model below; this pointer stays usable as long as the model keeps
        // the capture.
        ToneCapture *capture = tone.get();
        s.model()->setClock(&clock);
        s.model()->setAudioCapture(std::move(tone));
        // Recordings go to the Session's own directory and are removed with it.
        s.model()->setRecordingsDirectory(s.files.path());
        QQuickItem *mic = s.item("micButton");
        const QPoint at = mic->mapToScene(QPointF(24, 24)).toPoint();
        // The press is not released until later, which is what holding means here; a click would
        // press and release at once.
        QTest::mousePress(s.ui.window, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY2_WITH_TIMEOUT(s.model()->recording(), qPrintable(Toaster::instance()->message() + " mic visible " + QString::number(mic->isVisible())), 5000);
        QTRY_VERIFY(s.item("recordingBar")->isVisible());
        QCOMPARE(s.item("inputRow")->opacity(), 0.0);
        // Two measures of time are in play: the capture must really hold a second of sound, while
        // the shown clock follows the fake one.
        QTRY_VERIFY_WITH_TIMEOUT(capture->recordedMs() >= 1000, 10000);
        // 65 seconds on the fake clock read as "01:05", with no need to wait that long.
        clock.advance(65s);
        QCOMPARE(s.item("recordingClock")->property("text").toString(), "01:05");
        QTest::mouseRelease(s.ui.window, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(!s.model()->recording());
        QTRY_COMPARE_WITH_TIMEOUT(s.last().kind(), "AUDIO", 10000);
        QVERIFY(s.last().mediaUrl.has_value());

        // Too short: the bar's send button ends it and nothing goes out.
        const qsizetype count = s.chat()->messages().size();
        // Started directly on the model, so no mouse button is held and the bar's own button can
        // be clicked.
        s.model()->startRecording();
        QTRY_VERIFY(s.model()->recording());
        QTRY_VERIFY_WITH_TIMEOUT(capture->recordedMs() >= 100, 10000);
        // With 300 ms on the clock, the recording counts as too short to send.
        clock.advance(300ms);
        s.ui.click(s.item("recordingSend"));
        QTRY_COMPARE(Toaster::instance()->message(), "Too short — hold the button to record");
        QCOMPARE(s.chat()->messages().size(), count);
    }

    void microphoneMissing()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(2));
        QVERIFY(s.makeComposer());
        auto tone = std::make_unique<ToneCapture>();
        // Set before the capture moves into the model, since the local pointer is empty after
        // that.
        tone->allowed = false;
        s.model()->setAudioCapture(std::move(tone));
        s.model()->startRecording();
        QTRY_COMPARE(Toaster::instance()->message(), "Microphone permission is off. Turn it on in Settings.");
        QVERIFY(!s.model()->recording());
        s.model()->microphoneTapped();
        // A tap without holding gives a hint at once and starts no recording.
        QCOMPARE(Toaster::instance()->message(), "Hold to record a voice note");
        // The hint is a short one, with at most two seconds left.
        QVERIFY(Toaster::instance()->remainingMs() <= 2000);
    }

    void libraryButtonOpensTheLibraryAndTakesItsReply()
    {
        Session s;
        QVERIFY(s.signIn());
        QVERIFY(s.open(1));
        QVERIFY(s.makeComposer());
        const int before = s.posts();
        // The two trailing spaces matter: they are dropped when the reply is added, and a line
        // break takes their place.
        s.type("Dear guest,  ");
        // The signal is declared in QML, so there is no C++ member to point to and the spy finds
        // it by name.
        QSignalSpy asked(s.composer, SIGNAL(libraryRequested()));
        QSignalSpy opened(RepliesHub::instance(), &RepliesHub::libraryRequested);
        s.ui.click(s.item("libraryButton"));
        // One click makes the composer's signal and the hub's fire once each; the hub is what the
        // library listens to in the frame.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toBool(), false);
        QObject *library = s.ui.window->findChild<QObject *>(QStringLiteral("replyLibrary"));
        QVERIFY(library);
        QTRY_VERIFY(library->property("opened").toBool());
        s.ui.click(s.ui.find(QStringLiteral("tabSaved")));
        // The first saved row, once the column has laid the rows out one under the other.
        QTRY_VERIFY(s.ui.findAll(QStringLiteral("savedRow")).size() > 1
                    && s.ui.findAll(QStringLiteral("savedRow")).at(1)->y() > s.ui.findAll(QStringLiteral("savedRow")).at(0)->y());
        QQuickItem *first = s.ui.findAll(QStringLiteral("savedRow")).first();
        // Confirms that the item found first is also the model's first row, because the expected
        // text belongs to that row.
        QCOMPARE(first->property("index").toInt(), 0);
        s.ui.click(first);
        // The saved reply goes after what was typed, and waits there to be changed and sent.
        QTRY_COMPARE(s.fieldText(), "Dear guest,\nHello and welcome to Desert Rose Tours! How can we help you plan your trip?");
        QTRY_VERIFY(!library->property("opened").toBool());
        // Choosing a reply fills the field and sends nothing, so the count of posts has not moved.
        QCOMPARE(s.posts(), before);
    }
};

QTEST_MAIN(TestComposer)
#include "tst_composer.moc"
