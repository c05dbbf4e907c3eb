/*
 * Drives the QML frame for interface tests and acts on it as a user would. open() builds the root,
 * hands it to a new engine through prepareInterface, loads the page and shows the window; the
 * lookups then search that window by object name, and the input helpers send it mouse and key
 * events. Clicking and typing need the window, so open(), or signIn() which calls it, comes first.
 */
#include "ui_fixture.h"

#include "api_client.h"
#include "app_bridge.h"
#include "fake_clock.h"

#include <QQmlProperty>
#include <QtQuickTest/quicktest.h>

UiFixture::UiFixture(ServiceOptions options, QString build) : f(std::move(options)), env(f.environment(std::move(build)))
{
}

UiFixture::~UiFixture()
{
    // The engine goes first because its QML objects read the root through AppBridge, which holds a
    // bare pointer; the root is destroyed last.
    engine.reset();
    AppBridge::setRoot(nullptr);
    root.reset();
}

QQuickWindow *UiFixture::open()
{
    root = std::make_unique<InboxApp>(env);
    engine = std::make_unique<QQmlApplicationEngine>();
    prepareInterface(*engine, *root, imageCache.path());
    engine->load(QUrl(QString::fromLatin1(mainQmlUrl)));
    if (engine->rootObjects().isEmpty())
        return nullptr;
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    window->resize(1280, 800);
    window->show();
    window->requestActivate();
    root->start();
    return window;
}

void UiFixture::restart()
{
    engine.reset();
    AppBridge::setRoot(nullptr);
    root.reset();
    settlePendingWork();
    // The old window went with its engine. Clearing the pointer makes find() return null if open()
    // fails to load the page.
    window = nullptr;
    open();
}

QQuickItem *UiFixture::find(const QString &objectName) const
{
    if (!window)
        return nullptr;
    if (auto *found = window->findChild<QQuickItem *>(objectName))
        return found;
    // Repeater delegates hang only in the visual tree.
    QList<QQuickItem *> pending{window->contentItem()};
    // Breadth first, so the match nearest the top wins, visible or not; findAll() skips hidden
    // items.
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == objectName)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

QList<QQuickItem *> UiFixture::findAll(const QString &objectName) const
{
    QList<QQuickItem *> found;
    if (!window)
        return found;
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == objectName && item->isVisible())
            found << item;
        // Children go in front of the waiting siblings, which gives depth-first order: A holding
        // a1, followed by B, is visited as A, a1, B.
        pending = item->childItems() + pending;
    }
    return found;
}

QString UiFixture::screenName() const
{
    QQuickItem *home = find(QStringLiteral("home"));
    if (!home)
        return {};
    QObject *item = home->property("item").value<QObject *>();
    return item ? item->objectName() : QString();
}

void UiFixture::click(QQuickItem *item)
{
    QVERIFY(item);
    // Layouts and positioners place their items at the next polish: click where the user sees it.
    const QPointer<QQuickItem> target(item);
    // Waiting runs the event loop, which may delete the item; the guarded pointer notices before
    // the bare one is used.
    QVERIFY(QQuickTest::qWaitForPolish(window));
    QVERIFY2(target, "the item went away before it could be clicked");
    // A 100 by 40 item at (20, 10) in the scene is clicked at (70, 30).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void UiFixture::typeInto(QQuickItem *input, const QString &text)
{
    QVERIFY(input);
    click(input);
    // Keys go to whatever has the focus, so typing waits until the click has moved it here.
    QTRY_VERIFY(input->hasActiveFocus());
    typeText(text);
}

void UiFixture::typeText(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

bool UiFixture::signIn(QSize size, const QString &who)
{
    if (!open())
        return false;
    window->resize(size);
    // On a clock the test moves by hand, the splash's minimum passes only when it is moved on.
    if (auto *fake = dynamic_cast<FakeClock *>(env.clock)) {
        // first() needs a recorded delay, so one gets up to eight seconds to appear.
        if (!QTest::qWaitFor([fake] { return !fake->delays.isEmpty(); }, 8000))
            return false;
        fake->advance(std::chrono::milliseconds(fake->delays.first()));
    }
    if (!QTest::qWaitFor([this] { return screenName() == QLatin1String("login"); }, 8000))
        return false;
    // The request bypasses the login form, so the root has to be told once it has finished.
    ServiceFixture::wait(root->api()->signIn(who, ServiceFixture::password));
    root->_onSignedIn();
    return true;
}
