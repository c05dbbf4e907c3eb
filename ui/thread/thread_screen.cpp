/*
 * Joins a ChatStore to QML: the conversation getters read the store afresh on each call, so one
 * changed signal is enough to refresh their bindings. Store changes pass through onStoreChanged,
 * which also asks the follower whether the list should move. The search text lives in the model as
 * its query, while this class keeps just whether the search is open.
 */
#include "thread/thread_screen.h"

#include "api_client.h"
#include "json.h"
#include "kit/toaster.h"
#include "task.h"
#include "url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>

ThreadScreen::ThreadScreen(QObject *parent) : QObject(parent)
{
    // foundText counts the model's rows, so a new count has to refresh the bindings too.
    connect(&model, &ThreadModel::countChanged, this, &ThreadScreen::changed);
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, &ThreadScreen::rowsChanging);
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &ThreadScreen::rowsChanging);
    connect(&model, &QAbstractItemModel::modelReset, this, &ThreadScreen::rowsReset);
}

void ThreadScreen::setStore(ChatStore *s)
{
    if (store == s)
        return;
    // Without this a replaced store would go on calling onStoreChanged. The QPointer reads as null
    // once its store is destroyed, which skips the call.
    if (store)
        disconnect(store, nullptr, this, nullptr);
    store = s;
    model.setStore(s);
    if (store)
        connect(store, &ChatStore::changed, this, &ThreadScreen::onStoreChanged);
    emit storeChanged();
    // Called by hand because the new store may already have an open conversation, and a null store
    // must still clear the old values from the bindings.
    onStoreChanged();
}

void ThreadScreen::onStoreChanged()
{
    emit changed();
    if (!store)
        return;
    const auto open = store->openConversation();
    if (!open)
        return;
    // Takes the store's message count rather than the model's row count, so that narrowing the
    // rows by a search does not look like messages coming or going.
    const auto position = follower.next(open->id, int(store->messages().size()));
    if (position == thread::Follow::Jump)
        emit positionRequested(Jump);
    else if (position == thread::Follow::Animate)
        emit positionRequested(Animate);
}

bool ThreadScreen::hasConversation() const { return store && store->openConversation().has_value(); }

QString ThreadScreen::name() const
{
    const auto c = store ? store->openConversation() : std::nullopt;
    return c ? json::_cleanUtf16(c->name) : QString();
}

QString ThreadScreen::phone() const
{
    const auto c = store ? store->openConversation() : std::nullopt;
    return c ? thread::headerPhone(c->name, c->phone) : QString();
}

QString ThreadScreen::initials() const
{
    const auto c = store ? store->openConversation() : std::nullopt;
    return c ? json::_cleanUtf16(c->initials()) : QString();
}

bool ThreadScreen::botActive() const
{
    const auto c = store ? store->openConversation() : std::nullopt;
    return c && c->botActive;
}

bool ThreadScreen::viewer() const
{
    ApiClient *api = store ? store->api() : nullptr;
    return api && api->staff && api->staff->isViewer();
}

bool ThreadScreen::loading() const { return store && store->loadingThread(); }
// With no store the session counts as open, whereas the other flags fall back to false.
bool ThreadScreen::sessionOpen() const { return !store || store->sessionOpen(); }
bool ThreadScreen::typingShown() const { return store && store->typing() && model.query().isEmpty(); }

void ThreadScreen::setSearching(bool on)
{
    if (on == searching)
        return;
    searching = on;
    // Cleared before changed is emitted, so bindings that read query, foundText or typingShown
    // already see the search ended.
    if (!on)
        model.setQuery(QString());
    emit changed();
}

QString ThreadScreen::foundText() const
{
    return model.query().isEmpty() ? QString() : QStringLiteral("%1 found").arg(model.rowCount());
}

void ThreadScreen::setSearchText(const QString &text)
{
    // " Ada " becomes "ada", and that is also what the query property returns. Spaces alone give
    // an empty query, which leaves foundText empty.
    model.setQuery(text.trimmed().toLower());
    emit changed();
}

void ThreadScreen::closeSearch() { setSearching(false); }

void ThreadScreen::copyNumber()
{
    const auto c = store ? store->openConversation() : std::nullopt;
    if (!c)
        return;
    QGuiApplication::clipboard()->setText(c->phone);
    Toaster::instance()->notifyFor(QStringLiteral("Number copied"), 2000);
}

void ThreadScreen::copyText(int row)
{
    // The row is a position in the model as currently filtered, not in the store's full message
    // list.
    const Message *m = model.messageAt(row);
    if (!m || m->content.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m->content);
    notify(QStringLiteral("Copied"));
}

void ThreadScreen::toggleTranslation(const QString &messageId)
{
    if (store)
        fireAndForget(store->toggleTranslation(messageId), "translation");
}

void ThreadScreen::replyTo(int row)
{
    const Message *m = model.messageAt(row);
    if (!m)
        return;
    const QString excerpt = thread::replyExcerpt(json::_cleanUtf16(m->content));
    Toaster::instance()->notifyFor(QStringLiteral("Replying to \"%1\"").arg(excerpt), 1000);
    emit replyStarted(excerpt);
}

bool ThreadScreen::openLink(const QString &url) { return UrlLauncher::instance()->open(url); }
