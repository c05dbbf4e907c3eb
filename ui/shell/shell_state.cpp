/*
 * Decides which parts of the signed-in frame are visible, from the window width, the chosen
 * section, the open thread, the chat store and the notifier. Layout answers are computed when
 * asked for, and one changed() signal makes bindings read them again. Changes in the store and the
 * notifier are passed on through that same signal.
 */
#include "shell/shell_state.h"

#include "chat_store.h"
#include "inbox/inbox_rules.h"
#include "notifier.h"
#include "task.h"

ShellState::ShellState(QObject *parent) : QObject(parent) { setNotifier(Notifier::instance()); }

void ShellState::setNotifier(Notifier *n)
{
    // The old notifier is disconnected first, or it would go on triggering changed() here.
    if (notifier)
        disconnect(notifier, nullptr, this, nullptr);
    notifier = n;
    if (notifier)
        connect(notifier, &Notifier::changed, this, &ShellState::changed);
    emit changed();
}

bool ShellState::isPermissionGranted() const { return notifier && notifier->isPermissionGranted(); }

void ShellState::setStore(ChatStore *s)
{
    if (store == s)
        return;
    if (store)
        disconnect(store, nullptr, this, nullptr);
    store = s;
    if (store)
        connect(store, &ChatStore::changed, this, &ShellState::changed);
    emit changed();
}

void ShellState::select(int index)
{
    // Only 0 to 4 are sections; another index keeps the current one. The signal goes out either
    // way, also for a repeated choice.
    section = (index >= 0 && index <= 4) ? index : section;
    emit changed();
}

void ShellState::setPromptDismissed(bool dismissed)
{
    if (dismissed == promptDismissed)
        return;
    promptDismissed = dismissed;
    emit changed();
}

void ShellState::setDetailsShown(bool shown)
{
    if (shown == detailsShown)
        return;
    detailsShown = shown;
    emit changed();
}

void ShellState::setWidth(double w)
{
    // qFuzzyCompare is relative and does not work against zero, where the width starts, so both
    // sides are shifted by 1.
    if (qFuzzyCompare(w + 1, width + 1))
        return;
    width = w;
    emit changed();
}

bool ShellState::hasDetailsColumn() const
{
    // At width 1000 the window is wide (from 900) but has no details column, which needs 1180.
    return isWide() && detailsShown && store && store->openId() && width >= detailsFrom;
}

bool ShellState::isThreadMode() const
{
    // threadOpen alone is not enough: it survives widening the window or changing section, so the
    // thread returns when the other conditions hold again.
    return !isWide() && section == 0 && threadOpen && store && store->openId();
}

int ShellState::totalUnread() const { return store ? store->totalUnread() : 0; }

QString ShellState::unreadBadge() const
{
    const int n = totalUnread();
    return n > 0 ? inbox::bottomBarCount(n) : QString();
}

QString ShellState::chatsAccessibleName() const
{
    const int n = totalUnread();
    return n >= 1 ? QStringLiteral("Chats, %1 unread").arg(n) : QStringLiteral("Chats");
}

void ShellState::open(const QString &conversationId)
{
    if (store)
        store->openById(conversationId);
    // A wide window leaves threadOpen alone, so opening a conversation there does not make the
    // thread take over if the window narrows later.
    if (!isWide()) {
        threadOpen = true;
        emit changed();
    }
}

void ShellState::back()
{
    if (!threadOpen)
        return;
    threadOpen = false;
    emit changed();
}

bool ShellState::systemBack()
{
    // False leaves the key to the caller, for instance when a thread is open but another section
    // is shown.
    if (!isThreadMode())
        return false;
    back();
    return true;
}

void ShellState::dragUpdate(double dx)
{
    // Movement of 12 or less is ignored. Further updates in the same drag do nothing, because
    // back() returns once the thread is closed.
    if (dx > 12)
        back();
}

void ShellState::enableNotifications() { fireAndForget(_enableNotifications(), "notification permission"); }

QCoro::Task<void> ShellState::_enableNotifications()
{
    // The shell may be destroyed while the permission request is waiting.
    QPointer self(this);
    if (notifier)
        co_await notifier->requestPermission();
    // The prompt goes whatever the answer was, and also when there is no notifier to ask.
    if (self)
        setPromptDismissed(true);
}
