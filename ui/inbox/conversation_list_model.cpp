/*
 * Ties the store, the row models and the message search together for one screen. Store changes
 * reach the rows through `source` and then `proxy`, while the counters are cached here and dropped
 * when the store reports a change. Typing filters the local rows at once and asks the service only
 * after a pause; its hits are shown minus the conversations already listed. Most properties share
 * the `changed` signal, so setters return early when nothing differs.
 */
#include "inbox/conversation_list_model.h"

#include "api_client.h"
#include "chat_store.h"
#include "inbox/inbox_rules.h"
#include "task.h"

ConversationListModel::ConversationListModel(QObject *parent) : QObject(parent)
{
    // The proxy keeps a plain pointer to `source`. Members are destroyed in reverse order of
    // declaration, so `source`, declared first, outlives it.
    proxy.setSourceModel(&source);
    // Hits already listed as tiles are left out, so the shown hits follow the rows.
    connect(&proxy, &QAbstractItemModel::rowsInserted, this, &ConversationListModel::changed);
    // Moves need no connection: they change neither the number of rows nor the set of listed ids.
    connect(&proxy, &QAbstractItemModel::rowsRemoved, this, &ConversationListModel::changed);
    connect(&proxy, &QAbstractItemModel::modelReset, this, &ConversationListModel::changed);
}

void ConversationListModel::setStore(ChatStore *s)
{
    if (store == s)
        return;
    if (store)
        disconnect(store, nullptr, this, nullptr);
    store = s;
    // Dropped before the source announces its new rows, so a binding that reads a counter
    // meanwhile does not get the old store's numbers.
    counted.reset();
    source.setStore(s);
    if (store) {
        connect(store, &ChatStore::conversationsReset, this, [this] { counted.reset(); });
        connect(store, &ChatStore::conversationChanged, this, [this] { counted.reset(); });
        connect(store, &ChatStore::changed, this, &ConversationListModel::recount);
    }
    emit storeChanged();
    emit countsChanged();
    emit changed();
}

void ConversationListModel::applyRules()
{
    proxy.setRules(filter, query, sort == Waiting);
    emit changed();
}

void ConversationListModel::setFilter(const QString &f)
{
    if (f == filter)
        return;
    filter = f;
    applyRules();
}

void ConversationListModel::setSort(int s)
{
    // Values outside the two orders are ignored, since QML passes a plain int.
    if (s == sort || (s != Recent && s != Waiting))
        return;
    sort = s;
    applyRules();
}

void ConversationListModel::onQueryChanged(const QString &text)
{
    query = text;
    applyRules();
    debounce.reset();
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= 2) {
        // Two characters after trimming are the least that is searched: "a " counts as one and
        // clears the hits instead.
        pendingSearch = trimmed;
        Clock *clock = store ? store->clock() : Clock::system();
        debounce = clock->singleShot(searchPause, [this] { fireAndForget(_search(pendingSearch), "inbox search"); });
    } else {
        hits.clear();
        emit changed();
    }
}

QCoro::Task<void> ConversationListModel::_search(QString text)
{
    if (!store)
        co_return;
    // Answers can arrive out of order. If "an" is search 1 and "ann" is search 2, a late answer to
    // "an" finds the counter at 2 and is dropped.
    const int generation = ++searchGeneration;
    QPointer self(this);
    QList<SearchHit> answer;
    try {
        answer = co_await store->api()->search(text);
    } catch (const std::exception &) {
        // A failed search keeps the hits that are shown.
        co_return;
    }
    if (!self || generation != searchGeneration)
        co_return;
    hits.clear();
    for (const SearchHit &h : std::as_const(answer)) {
        // Only matches inside messages are kept; the rest of the answer is not listed.
        if (h.matchedInMessage)
            hits.append(h);
    }
    emit changed();
}

QVariantList ConversationListModel::shownHits() const
{
    QVariantList out;
    // The length is checked again here, so an answer that arrives after the text was cut short
    // stays hidden while it is that short.
    if (query.trimmed().size() < 2)
        return out;
    QSet<QString> listed;
    for (int row = 0; row < proxy.rowCount(); ++row)
        listed.insert(proxy.idAt(row));
    for (const SearchHit &h : hits) {
        if (listed.contains(h.id))
            continue;
        out.append(QVariantMap{{QStringLiteral("id"), h.id},
                               {QStringLiteral("title"), json::_cleanUtf16(h.title)},
                               {QStringLiteral("subtitle"), json::_cleanUtf16(h.subtitle)}});
    }
    return out;
}

int ConversationListModel::allCount() const { return store ? int(store->conversations().size()) : 0; }
int ConversationListModel::unreadTotal() const { return store ? counts().unread : 0; }
int ConversationListModel::mineCount() const { return store ? counts().mine : 0; }

void ConversationListModel::recount()
{
    // The cache goes first, because bindings read the counters again while the signal is being
    // sent.
    counted.reset();
    emit countsChanged();
}

const ConversationListModel::Counts &ConversationListModel::counts() const
{
    // Needs a store; the callers check for one. Unread adds up messages, not conversations, so
    // rows with 3 and 2 unread give 5, while `mine` counts the rows whose bot is off.
    if (!counted) {
        Counts c;
        for (const Conversation &row : store->conversations()) {
            c.unread += row.unreadCount;
            c.mine += row.botActive ? 0 : 1;
        }
        counted = c;
    }
    return *counted;
}

void ConversationListModel::setScrollPosition(double y)
{
    // Signals only when the threshold is crossed, not on each scroll step, because `changed` makes
    // bindings rebuild the hits as well.
    const bool now = y > 24;
    if (now == scrolled)
        return;
    scrolled = now;
    emit changed();
}

QString ConversationListModel::emptyTitle() const
{
    if (!query.isEmpty())
        return QStringLiteral("Nobody matches that");
    if (filter == QLatin1String("unread"))
        return QStringLiteral("Nothing unread");
    if (filter == QLatin1String("mine"))
        return QStringLiteral("Nothing waiting on you");
    return QStringLiteral("No conversations yet");
}

QString ConversationListModel::emptyMessage() const
{
    if (!query.isEmpty())
        return QStringLiteral("Try a number, or part of a message.");
    if (filter == QLatin1String("all"))
        return QStringLiteral("When a customer messages the WhatsApp number, they appear here.");
    return QString();
}

void ConversationListModel::refresh() { fireAndForget(_refresh(), "inbox refresh"); }

QCoro::Task<void> ConversationListModel::_refresh()
{
    QPointer self(this);
    // With no store there is nothing to load, yet `refreshed` still goes out.
    if (store)
        co_await store->loadConversations();
    if (self)
        emit refreshed();
}

QString ConversationListModel::staffName() const
{
    if (!store || !store->api() || !store->api()->staff)
        return QString();
    return store->api()->staff->name;
}

QString ConversationListModel::greetingText() const
{
    return inbox::greetingFor(QTime::currentTime().hour(), staffName());
}
