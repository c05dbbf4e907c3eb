#include "api_client.h"
#include "chat_store.h"
#include "kit/toaster.h"
#include "thread/thread_model.h"
#include "thread/thread_screen.h"
#include "ui_fixture.h"
#include "task.h"
#include "url_launcher.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSet>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtQuickTest/quicktest.h>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

// The signed-in frame with the thread screen, its local store in a directory of its own, and a
// model tester on the thread's rows from before the first conversation opens.
struct Thread
{
    UiFixture ui;
    QTemporaryDir data;
    std::unique_ptr<QAbstractItemModelTester> tester;

    Thread() { ui.env.databaseDirectory = data.path(); }

    bool signIn(QSize size = {1280, 800}, const QString &who = QStringLiteral("agent@tolvan.demo"))
    {
        if (!ui.signIn(size, who))
            return false;
        if (!QTest::qWaitFor([&] { return chat() && !chat()->conversations().isEmpty() && screen(); }, 8000))
            return false;
        tester = std::make_unique<QAbstractItemModelTester>(rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        return true;
    }

    ChatStore *chat() const { return ui.root ? ui.root->chat() : nullptr; }
    QQuickItem *thread() const { return ui.find(QStringLiteral("threadColumn")); }
    ThreadScreen *screen() const
    {
        QQuickItem *t = thread();
        return t ? qobject_cast<ThreadScreen *>(t->property("screen").value<QObject *>()) : nullptr;
    }
    ThreadModel *rows() const { return screen() ? screen()->getRows() : nullptr; }
    QQuickItem *list() const { return ui.find(QStringLiteral("messageList")); }

    // Opens a conversation as the inbox does and waits until its whole thread is listed.
    bool open(const QString &id)
    {
        QObject *state = ui.find(QStringLiteral("shell"))->property("shellState").value<QObject *>();
        QMetaObject::invokeMethod(state, "open", Q_ARG(QString, id));
        // The list shows the newest message once the thread has come in.
        return QTest::qWaitFor([&] {
            return chat()->openId() == id && !chat()->loadingThread() && rows()->rowCount() > 0
                && rows()->rowCount() == chat()->messages().size() && distanceFromEnd() < 1;
        }, 8000);
    }

    int rowOf(const QString &content) const
    {
        for (int r = 0; r < rows()->rowCount(); ++r) {
            if (rows()->messageAt(r)->content == content)
                return r;
        }
        return -1;
    }
    QVariant role(int row, ThreadModel::Role role) const { return rows()->data(rows()->index(row), role); }

    // The bubble of a row, brought into view first and left there by the list's own layout.
    QQuickItem *bubbleAt(int row) const
    {
        QQuickItem *found = nullptr;
        (void)QTest::qWaitFor([&] {
            QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 2 /* Center */));
            // The whole window settles first; while a reply is out, though, the composer's busy
            // indicator polishes on every frame, so after a while the list's own layout is enough.
            (void)QQuickTest::qWaitForPolish(ui.window, 1000);
            if (!QQuickTest::qWaitForPolish(list()))
                return false;
            QQuickItem *now = nullptr;
            QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, now), Q_ARG(int, row));
            const bool settled = now && now == found && now->isVisible() && !list()->property("moving").toBool()
                && inView(child(now, "bubble") ? child(now, "bubble") : now);
            found = now;
            return settled;
        }, 10000);
        return found;
    }
    static QQuickItem *child(QQuickItem *in, const QString &name) { return in ? in->findChild<QQuickItem *>(name) : nullptr; }
    // The item's middle lies within the list's own area, where a click reaches it. A layout that
    // has not yet caught up (the composer just shown, say) can leave a row under the composer.
    bool inView(const QQuickItem *item) const
    {
        const QRectF view = list()->mapRectToScene(QRectF(0, 0, list()->width(), list()->height()));
        return view.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).center());
    }

    // What a Text item shows, read as text: its own text when drawn plain, else the text that its
    // markup reads as.
    static QString shownText(const QQuickItem *item)
    {
        const QString text = item->property("text").toString();
        const int format = item->property("textFormat").toInt();
        if (format == 0 /* PlainText */ || (format == 2 /* AutoText */ && !Qt::mightBeRichText(text)))
            return text;
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
    }

    double distanceFromEnd() const
    {
        QVariant d;
        QMetaObject::invokeMethod(thread(), "distanceFromEnd", Q_RETURN_ARG(QVariant, d));
        return d.toDouble();
    }
    bool shown(const QString &name) const
    {
        QQuickItem *item = ui.find(name);
        return item && item->isVisible();
    }
};

} // namespace

class TestThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { UrlLauncher::instance()->setOpener([this](const QUrl &url) { opened << url; return true; }); }

    // The thread shows its messages oldest first with the newest in view, a day label wherever the
    // calendar day changes (also between search hits), and every kind of the seeded showcase.
    void opensInOrderWithDayLabels()
    {
        Thread t;
        QVERIFY(t.signIn());
        QVERIFY(t.shown("pickConversation"));
        QVERIFY(t.open("cnv_001"));
        QVERIFY(!t.shown("pickConversation"));
        QTRY_VERIFY(t.distanceFromEnd() < 1);

        const QDate today = QDate::currentDate();
        // Says what is wrong with the labels, or nothing; counts them.
        auto checkLabels = [&](int *labels) -> QString {
            *labels = 0;
            for (int r = 0; r < t.rows()->rowCount(); ++r) {
                const QDate d = t.rows()->messageAt(r)->createdAt.date();
                const bool first = r == 0 || t.rows()->messageAt(r - 1)->createdAt.date() != d;
                const QString label = t.role(r, ThreadModel::DayLabelRole).toString();
                if (label.isEmpty() == first)
                    return QStringLiteral("row %1: label \"%2\"").arg(r).arg(label);
                if (first && d == today && label != QLatin1String("Today"))
                    return QStringLiteral("row %1: %2 for today").arg(r).arg(label);
                if (first && d == today.addDays(-1) && label != QLatin1String("Yesterday"))
                    return QStringLiteral("row %1: %2 for yesterday").arg(r).arg(label);
                if (r > 0 && t.rows()->messageAt(r - 1)->createdAt > t.rows()->messageAt(r)->createdAt)
                    return QStringLiteral("row %1 out of order").arg(r);
                *labels += first;
            }
            return {};
        };
        int labels = 0;
        QCOMPARE(checkLabels(&labels), QString());
        // One label per day the thread spans: two days ago, yesterday, and today unless the newest
        // messages, about an hour old, still fall on yesterday just after midnight.
        QSet<QDate> days;
        for (int r = 0; r < t.rows()->rowCount(); ++r)
            days.insert(t.rows()->messageAt(r)->createdAt.date());
        QVERIFY(days.size() >= 2);
        QCOMPARE(labels, int(days.size()));

        // Every kind is drawn by its own part.
        QStringList kinds;
        for (int r = 0; r < t.rows()->rowCount(); ++r)
            kinds << t.role(r, ThreadModel::MediaKindRole).toString();
        for (const char *kind : {"image", "missing", "audio", "video", "document"})
            QVERIFY2(kinds.contains(kind), kind);
        const int markup = t.rowOf("Yes! Details at www.tolvan.example/tours/dunes. <b>Friday</b> is free.");
        QVERIFY(markup >= 0);
        QVERIFY(t.role(markup, ThreadModel::LinkedRole).toString().contains("&lt;b&gt;Friday&lt;/b&gt;"));
        QCOMPARE(t.role(markup, ThreadModel::LinksRole).toStringList(), QStringList{"https://www.tolvan.example/tours/dunes."});
        QVERIFY(t.rowOf(QString("See you soon ") + QChar(QChar::ReplacementCharacter)) >= 0);
        QQuickItem *failed = t.bubbleAt(t.rowOf("The driver will call you at 5:00"));
        QVERIFY(failed);
        QCOMPARE(Thread::child(failed, "statusIcon")->property("name").toString(), QStringLiteral("error_outline"));

        // A search compares each hit with the hit before it, not with the message before it.
        t.screen()->setSearchText(QStringLiteral("  TOUR "));
        QVERIFY(t.rows()->rowCount() > 1);
        QVERIFY(t.rows()->rowCount() < t.chat()->messages().size());
        QCOMPARE(checkLabels(&labels), QString());
        bool labelledByHit = false;
        for (int r = 1; r < t.rows()->rowCount(); ++r) {
            const Message *m = t.rows()->messageAt(r);
            const auto at = std::find_if(t.chat()->messages().cbegin(), t.chat()->messages().cend(), [&](const Message &x) { return x.id == m->id; });
            const bool sameDayAsPrevious = (at - 1)->createdAt.date() == m->createdAt.date();
            labelledByHit |= sameDayAsPrevious && !t.role(r, ThreadModel::DayLabelRole).toString().isEmpty();
        }
        // The case needs yesterday's hit and the newest hits on different days; for the first
        // hour or so after midnight the newest messages are still yesterday's.
        const QDate newest = t.chat()->messages().constLast().createdAt.date();
        const auto yesterdays = std::find_if(t.chat()->messages().cbegin(), t.chat()->messages().cend(), [](const Message &x) {
            return x.content.startsWith(QLatin1String("Yes! Details at"));
        });
        QVERIFY(yesterdays != t.chat()->messages().cend());
        if (newest == yesterdays->createdAt.date())
            QSKIP("just after midnight the newest messages share yesterday's date; the rest was checked");
        QVERIFY(labelledByHit);
    }

    // A customer's message in the open thread is one inserted row; the list follows it while the
    // reader is at the newest message and stays put for a reader who scrolled back.
    void realtimeMessageFollowsTail()
    {
        Thread t;
        QVERIFY(t.signIn());
        QVERIFY(t.open("cnv_001"));
        QTRY_VERIFY(t.distanceFromEnd() < 1);
        QSignalSpy inserted(t.rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(t.rows(), &QAbstractItemModel::modelReset);
        const int before = t.rows()->rowCount();
        QObject *follow = t.thread()->findChild<QObject *>("followAnimation");
        QVERIFY(follow);
        QSignalSpy followRuns(follow, SIGNAL(runningChanged(bool)));

        t.ui.f.service->customerWrites("cnv_001", "Are we still on?");
        QTRY_COMPARE(t.rows()->rowCount(), before + 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), before);
        QCOMPARE(inserted.first().at(2).toInt(), before);
        QCOMPARE(t.rows()->messageAt(before)->content, QStringLiteral("Are we still on?"));
        // The follow starts a moment after the row (and the list's layout lags the row too): wait
        // until it has run, or a follow still to come would move the view scrolled back below.
        QTRY_VERIFY(followRuns.count() >= 2);
        QTRY_VERIFY(!follow->property("running").toBool());
        QTRY_VERIFY(t.distanceFromEnd() < 1);

        // Scrolled back into the history: the next message does not move the view.
        QMetaObject::invokeMethod(t.list(), "positionViewAtBeginning");
        QTRY_VERIFY(t.distanceFromEnd() > 240);
        auto topRow = [&] {
            int row = -1;
            QMetaObject::invokeMethod(t.list(), "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 20),
                                      Q_ARG(qreal, t.list()->property("contentY").toDouble() + 20));
            return row;
        };
        const int top = topRow();
        QSignalSpy positioned(t.screen(), &ThreadScreen::positionRequested);
        QSignalSpy frames(t.ui.window, &QQuickWindow::frameSwapped);
        t.ui.f.service->customerWrites("cnv_001", "Hello?");
        QTRY_COMPARE(t.rows()->rowCount(), before + 2);
        QTRY_VERIFY(positioned.count() >= 1);
        // Two more frames after the one that showed the row: any deferred positioning has run.
        const int seen = int(frames.count());
        t.ui.window->update();
        QTRY_VERIFY(frames.count() >= seen + 1);
        t.ui.window->update();
        QTRY_VERIFY(frames.count() >= seen + 2);
        QCOMPARE(topRow(), top);
        QVERIFY(!follow->property("running").toBool());
        QVERIFY(t.distanceFromEnd() > 240);
        QCOMPARE(reset.count(), 0);

        // Desktop keys move through the thread.
        t.list()->forceActiveFocus();
        QTest::keyClick(t.ui.window, Qt::Key_End);
        QTRY_VERIFY(t.distanceFromEnd() < 1);
        QTest::keyClick(t.ui.window, Qt::Key_PageUp);
        QTRY_VERIFY(!t.list()->property("atYEnd").toBool());
        QTest::keyClick(t.ui.window, Qt::Key_Home);
        QTRY_VERIFY(t.list()->property("atYBeginning").toBool());
    }

    // A reply typed with the local store open waits in the outbox as queued, then becomes the
    // service's copy.
    void queuedReplyThenSent()
    {
        Thread t;
        QVERIFY(t.signIn());
        QVERIFY(t.open("cnv_002"));
        t.ui.f.service->injectFault({.kind = ServiceFault::Delay, .pathPrefix = "/api/conversations/cnv_002/messages",
                                     .method = "POST", .delayMs = ServiceFault::untilReleased});
        QSignalSpy reset(t.rows(), &QAbstractItemModel::modelReset);
        const int row = t.rows()->rowCount();
        fireAndForget(t.chat()->send(QStringLiteral("Pick-up at 5:15 tomorrow")), "test send");
        QTRY_COMPARE(t.rows()->rowCount(), row + 1);
        QTRY_COMPARE(t.rows()->messageAt(row)->content, QStringLiteral("Pick-up at 5:15 tomorrow"));
        QCOMPARE(t.role(row, ThreadModel::StatusRole).toString(), QStringLiteral("QUEUED"));
        QQuickItem *bubble = t.bubbleAt(row);
        QVERIFY(bubble);
        QCOMPARE(Thread::child(bubble, "statusIcon")->property("name").toString(), QStringLiteral("cloud_off"));

        QVERIFY(t.ui.f.release());
        QTRY_COMPARE_WITH_TIMEOUT(t.role(t.rows()->rowCount() - 1, ThreadModel::StatusRole).toString(), QStringLiteral("SENT"), 20000);
        QCOMPARE(t.rows()->messageAt(t.rows()->rowCount() - 1)->content, QStringLiteral("Pick-up at 5:15 tomorrow"));
        QVERIFY(!t.rows()->messageAt(t.rows()->rowCount() - 1)->id.startsWith("queued-"));
        QCOMPARE(reset.count(), 0);
    }

    // A viewer reads: the read-only bar replaces the composer's place.
    void viewerSeesReadOnlyBar()
    {
        Thread t;
        QVERIFY(t.signIn({1280, 800}, QStringLiteral("viewer@tolvan.demo")));
        QVERIFY(t.open("cnv_001"));
        QTRY_VERIFY(t.shown("readOnlyBar"));
        QVERIFY(!t.shown("composerSlot"));
    }

    // A conversation whose 24 hours are over shows the banner, whose button asks for a template.
    void replyWindowBanner()
    {
        Thread t;
        QVERIFY(t.signIn());
        QVERIFY(t.open("cnv_005"));
        QTRY_VERIFY(t.shown("replyWindowBanner"));
        QVERIFY(t.shown("composerSlot"));
        QSignalSpy asked(t.thread(), SIGNAL(templatesRequested()));
        t.ui.click(t.ui.find("sendTemplate"));
        QCOMPARE(asked.count(), 1);
        QVERIFY(t.open("cnv_001"));
        QTRY_VERIFY(!t.shown("replyWindowBanner"));
    }

    // The search bar counts what it keeps; a query hides the typing row; Escape closes it.
    void searchCounts()
    {
        Thread t;
        QVERIFY(t.signIn());
        QVERIFY(t.open("cnv_001"));
        t.ui.click(t.ui.find("searchButton"));
        QTRY_VERIFY(t.ui.find("threadSearchField")->hasActiveFocus());
        t.ui.typeText(QStringLiteral("TOUR"));
        const auto expected = std::count_if(t.chat()->messages().cbegin(), t.chat()->messages().cend(),
                                            [](const Message &m) { return m.content.contains("tour", Qt::CaseInsensitive); });
        QVERIFY(expected > 1);
        QTRY_COMPARE(t.ui.find("foundText")->property("text").toString(), QStringLiteral("%1 found").arg(expected));
        QCOMPARE(t.rows()->rowCount(), int(expected));

        t.ui.f.service->pushEvent("typing", {{"conversationId", "cnv_001"}});
        QTRY_VERIFY(t.chat()->typing());
        QVERIFY(!t.screen()->typingShown());
        t.ui.typeText(QStringLiteral("zzz"));
        QTRY_COMPARE(t.ui.find("foundText")->property("text").toString(), QStringLiteral("0 found"));
        QCOMPARE(t.rows()->rowCount(), 0);

        QTest::keyClick(t.ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!t.shown("threadSearch"));
        QCOMPARE(t.rows()->rowCount(), int(t.chat()->messages().size()));
        QVERIFY(t.screen()->typingShown());
        QVERIFY(t.ui.find("typingRow"));
    }

    // "Translate" shows the English under the message, "Hide" takes it away, and showing it again
    // costs no second request.
    void translateShowsAndHides()
    {
        Thread t;
        QVERIFY(t.signIn());
        QVERIFY(t.open("cnv_001"));
        const int row = t.rowOf(QString::fromUtf8("مرحبا، هل رحلة الصحراء متاحة يوم الجمعة؟"));
        QVERIFY(row >= 0);
        QQuickItem *bubble = t.bubbleAt(row);
        QQuickItem *control = Thread::child(bubble, "translateControl");
        if (control && !control->isVisible())
            qWarning() << "bubble" << bubble->objectName() << bubble->property("ours") << bubble->property("canTranslate")
                       << bubble->property("text") << control->parentItem() << control->parentItem()->isVisible();
        QVERIFY(control && control->isVisible());
        t.ui.click(control);
        QTRY_COMPARE(t.role(row, ThreadModel::TranslationRole).toString(), QStringLiteral("Hello, is the desert trip available on Friday?"));
        QTRY_VERIFY(Thread::child(t.bubbleAt(row), "translation")->isVisible());
        QCOMPARE(t.ui.f.service->count("POST", "/api/translate"), 1);

        t.ui.click(Thread::child(t.bubbleAt(row), "translateControl"));
        QTRY_COMPARE(t.role(row, ThreadModel::TranslationRole).toString(), QString());
        QTRY_VERIFY(!Thread::child(t.bubbleAt(row), "translation")->isVisible());
        t.ui.click(Thread::child(t.bubbleAt(row), "translateControl"));
        QTRY_VERIFY(!t.role(row, ThreadModel::TranslationRole).toString().isEmpty());
        QCOMPARE(t.ui.f.service->count("POST", "/api/translate"), 1);
    }

    // Right click opens the message's sheet; copying puts the text on the clipboard; a swipe
    // names the message being answered and hands the focus to the composer's place.
    void menuCopyAndSwipe()
    {
        Thread t;
        QVERIFY(t.signIn());
        QVERIFY(t.open("cnv_001"));
        const int row = t.rowOf("The driver will call you at 5:00");
        QQuickItem *bubble = Thread::child(t.bubbleAt(row), "bubble");
        QVERIFY(bubble);
        const QPoint centre = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2)).toPoint();
        QTest::mouseClick(t.ui.window, Qt::RightButton, Qt::NoModifier, centre);
        QObject *menu = t.ui.window->findChild<QObject *>("messageMenu");
        QTRY_VERIFY(menu && menu->property("opened").toBool());
        QCOMPARE(menu->property("who").toString(), QStringLiteral("Sent by an agent · failed"));
        QMetaObject::invokeMethod(menu, "copyChosen", Q_ARG(int, row));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("The driver will call you at 5:00"));
        QCOMPARE(Toaster::instance()->message(), QStringLiteral("Copied"));
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());

        // Ctrl+C copies the selected message.
        const int other = t.rowOf(QString("See you soon ") + QChar(QChar::ReplacementCharacter));
        QQuickItem *second = Thread::child(t.bubbleAt(other), "bubble");
        t.ui.click(second);
        QTRY_COMPARE(t.thread()->property("selectedRow").toInt(), other);
        QTest::keyClick(t.ui.window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), t.rows()->textAt(other));

        // A long swipe towards the trailing edge starts a reply.
        bubble = Thread::child(t.bubbleAt(row), "bubble");
        const QPoint start = bubble->mapToScene(QPointF(20, bubble->height() / 2)).toPoint();
        QTest::mousePress(t.ui.window, Qt::LeftButton, Qt::NoModifier, start);
        for (int dx = 10; dx <= 100; dx += 10)
            QTest::mouseMove(t.ui.window, start + QPoint(dx, 0));
        QTest::mouseRelease(t.ui.window, Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
        QTRY_COMPARE(Toaster::instance()->message(), QStringLiteral("Replying to \"The driver will call you at 5:...\""));
        QVERIFY(t.shown("replyStrip"));
        QTRY_VERIFY(t.ui.find("composerSlot")->hasActiveFocus());
    }

    // A customer's markup, entities and control characters are drawn as written, in the bubble
    // and in the inbox tile's preview, with or without a web address beside them.
    void customerMarkupIsDrawnAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("tags") << QStringLiteral("<b>x</b> <img src=\"http://127.0.0.1:9/p.png\"> <script>alert(1)</script>");
        QTest::newRow("entities") << QStringLiteral("Tom &amp; Jerry &lt;3 &#65;");
        QTest::newRow("control characters") << QStringLiteral("bell\u0007 tab\t escape\u001b[31m red \u202Eright-to-left");
        QTest::newRow("markup beside an address") << QStringLiteral("<i>see</i> www.tolvan.example/a?b=1&c=2 &amp; <u>then</u>");
    }
    void customerMarkupIsDrawnAsWritten()
    {
        QFETCH(QString, text);
        Thread t;
        QVERIFY(t.signIn());
        QVERIFY(t.open("cnv_001"));
        // The message comes down the stream, after the list the connection reloads: a load of our
        // own ends only once that reload has landed.
        QTRY_VERIFY(t.chat()->connected());
        QTRY_COMPARE(t.ui.f.service->openStreams(), 1);
        ServiceFixture::wait(t.chat()->loadConversations());
        QVERIFY(!t.ui.f.service->customerWrites("cnv_001", text).isEmpty());
        QTRY_VERIFY(t.rowOf(text) >= 0);
        QQuickItem *shown = Thread::child(t.bubbleAt(t.rowOf(text)), "messageText");
        QVERIFY(shown);
        QCOMPARE(Thread::shownText(shown), text);
        // The tile of the conversation rose to the top with the text as its preview.
        const auto preview = [&]() -> QQuickItem * {
            for (QQuickItem *p : t.ui.findAll(QStringLiteral("preview"))) {
                if (p->property("text").toString() == text)
                    return p;
            }
            return nullptr;
        };
        const auto previews = [&] {
            QStringList all;
            for (QQuickItem *p : t.ui.findAll(QStringLiteral("preview")))
                all << p->property("text").toString();
            for (const Conversation &c : t.chat()->conversations()) {
                if (c.id == QLatin1String("cnv_001"))
                    all.prepend(QStringLiteral("store: ") + c.lastMessageText.value_or(QString()));
            }
            return all.join(QLatin1String(" | "));
        };
        QTRY_VERIFY2(preview(), qPrintable(previews()));
        QCOMPARE(Thread::shownText(preview()), text);
    }

private:
    QList<QUrl> opened;
};

QTEST_MAIN(TestThread)
#include "tst_thread.moc"
