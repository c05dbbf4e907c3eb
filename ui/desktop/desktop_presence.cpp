/*
 * Ties the window, the tray item and the single-instance signals to the app root, and decides what
 * closing, hiding and quitting do. The root's change signal drives two things: which chat store
 * feeds the tray's unread count, and whether a waiting conversation can be opened yet. A window's
 * close button is handled only after attach has been given that window. Once quitting is set it
 * stays set, which keeps the window from being brought back and lets close events through.
 */
#include "desktop/desktop_presence.h"

#include "chat_store.h"
#include "desktop/tray_item.h"
#include "inbox_app.h"
#include "kit/toaster.h"
#include "native_channel_dbus.h"
#include "settings.h"
#include "single_instance.h"
#include "task.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QWindow>

Q_LOGGING_CATEGORY(lcPresence, "tolvan.presence", QtInfoMsg)

using namespace std::chrono_literals;

namespace {

// Works from its own copies because the presence may be destroyed while the root shuts down. In
// that case finished is skipped, but the loop is still ended.
QCoro::Task<void> endInOrder(QPointer<DesktopPresence> presence, InboxApp *root, std::function<void()> endLoop)
{
    co_await root->shutDown();
    if (presence)
        emit presence->finished();
    if (endLoop)
        endLoop();
}

} // namespace

DesktopPresence::DesktopPresence(Parts p, QObject *parent) : QObject(parent), parts(p)
{
    if (parts.instance) {
        connect(parts.instance, &SingleInstance::activated, this, &DesktopPresence::bringForward);
        connect(parts.instance, &SingleInstance::conversationRequested, this, &DesktopPresence::requestConversation);
    }
    if (parts.tray) {
        connect(parts.tray, &TrayItem::openRequested, this, &DesktopPresence::bringForward);
        connect(parts.tray, &TrayItem::muteToggled, this, &DesktopPresence::toggleMute);
        connect(parts.tray, &TrayItem::quitRequested, this, &DesktopPresence::quit);
    }
    connect(parts.root, &InboxApp::changed, this, &DesktopPresence::followChat);
    // A chat that already exists sends no change signal for this, so the first look is taken by
    // hand.
    followChat();
}

DesktopPresence::~DesktopPresence()
{
    if (window)
        window->removeEventFilter(this);
}

void DesktopPresence::attach(QWindow *w)
{
    // The old window's filter is removed first, so one window at a time is watched; a null
    // argument just detaches.
    if (window)
        window->removeEventFilter(this);
    window = w;
    if (w)
        w->installEventFilter(this);
}

void DesktopPresence::followChat()
{
    ChatStore *current = parts.root->chat();
    // The root's signal can come without a new chat; reconnecting only on a different store avoids
    // duplicate connections.
    if (current != chat) {
        if (chat)
            disconnect(chat, nullptr, this, nullptr);
        chat = current;
        if (chat) {
            connect(chat, &ChatStore::changed, this, [this] {
                if (parts.tray && chat)
                    parts.tray->setUnread(chat->totalUnread());
            });
        }
    }
    // Without a chat the count goes to zero, which clears a badge left from the previous session.
    if (parts.tray)
        parts.tray->setUnread(chat ? chat->totalUnread() : 0);
    deliverPending();
}

void DesktopPresence::requestConversation(const QString &conversationId)
{
    // One request is kept: "a" and then "b" before sign-in opens only "b".
    pendingConversation = conversationId;
    deliverPending();
}

void DesktopPresence::deliverPending()
{
    if (pendingConversation.isEmpty() || parts.root->screen() != InboxApp::SignedInScreen)
        return;
    // Emptied before delivery, so later root changes do not open the same conversation again.
    const QString id = std::exchange(pendingConversation, QString());
    // The signed-in frame may be built in this same turn of the loop; it hears the request in the next.
    QPointer<InboxApp> root(parts.root);
    QTimer::singleShot(0, this, [root, id] {
        if (root)
            emit root->conversationRequested(id);
    });
}

void DesktopPresence::bringForward()
{
    if (!window || quitting)
        return;
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
    if (std::exchange(explainOnShow, false))
        notify(trayToast);
}

void DesktopPresence::hideToTray()
{
    window->hide();
    // Said once: the next time the window shows, where the toast can be read.
    if (parts.preferences && parts.preferences->value(toldKey).value_or(QString()) != QLatin1String("1")) {
        parts.preferences->setValue(toldKey, QStringLiteral("1"));
        explainOnShow = true;
    }
}

bool DesktopPresence::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window && event->type() == QEvent::Close && !quitting) {
        event->ignore();
        // A tray item that no tray is showing does not count, since a hidden window could then not
        // be reached again.
        if (parts.tray && parts.tray->hostPresent())
            hideToTray();
        else
            quit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DesktopPresence::quit()
{
    if (quitting)
        return;
    // Set before anything else, so a second quit returns early and the window's close event is no
    // longer held back.
    quitting = true;
    qCInfo(lcPresence) << "quitting";
    if (window)
        window->hide();
    fireAndForget(endInOrder(QPointer<DesktopPresence>(this), parts.root, parts.endLoop), "orderly quit");
}

void DesktopPresence::toggleMute()
{
    if (!parts.native)
        return;
    if (parts.native->isMuted()) {
        parts.native->muteUntil(QDateTime());
        muteEnd.reset();
        if (parts.tray)
            parts.tray->setMuted(false);
        return;
    }
    // The native side gets the end time itself; the timer below only clears the tray's check mark.
    // Muted at 14:00, both run out at 15:00.
    parts.native->muteUntil(parts.clock->now().addSecs(3600));
    if (parts.tray)
        parts.tray->setMuted(true);
    QPointer<DesktopPresence> self(this);
    muteEnd = parts.clock->singleShot(1h, [self] {
        if (self && self->parts.tray)
            self->parts.tray->setMuted(false);
    });
}
