#pragma once

#include "inbox/inbox_model.h"
#include "models/conversation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class ApiClient;
#include "chat_store.h"
#include "clock.h"

#include <memory>
#include <optional>

// State of the inbox screen: filter, order, the typed query with its debounced server search,
// the counters of the pills and the header, and the rows to show.
class ConversationListModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatStore *store READ getStore WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(InboxProxy *rows READ getRows CONSTANT)
    Q_PROPERTY(QString query READ getQuery NOTIFY changed)
    Q_PROPERTY(QString filter READ getFilter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(int sort READ getSort WRITE setSort NOTIFY changed)
    Q_PROPERTY(QVariantList hits READ shownHits NOTIFY changed)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY changed)
    Q_PROPERTY(int allCount READ allCount NOTIFY countsChanged)
    Q_PROPERTY(int unreadTotal READ unreadTotal NOTIFY countsChanged)
    Q_PROPERTY(int mineCount READ mineCount NOTIFY countsChanged)
    Q_PROPERTY(bool scrolled READ isScrolled NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(bool emptySearch READ emptySearch NOTIFY changed)
    Q_PROPERTY(QString staffName READ staffName NOTIFY storeChanged)
    Q_PROPERTY(QString greeting READ greetingText NOTIFY changed)
public:
    enum SortOrder { Recent = 0, Waiting = 1 };
    Q_ENUM(SortOrder)

    explicit ConversationListModel(QObject *parent = nullptr);

    ChatStore *getStore() const { return store; }
    void setStore(ChatStore *store);
    InboxProxy *getRows() { return &proxy; }
    QString getQuery() const { return query; }
    QString getFilter() const { return filter; }
    void setFilter(const QString &filter);
    int getSort() const { return sort; }
    void setSort(int sort);
    QVariantList shownHits() const;
    int visibleCount() const { return proxy.rowCount(); }
    int allCount() const;
    int unreadTotal() const;
    int mineCount() const;
    bool isScrolled() const { return scrolled; }
    QString emptyTitle() const;
    QString emptyMessage() const;
    bool emptySearch() const { return !query.isEmpty(); }
    QString staffName() const;
    QString greetingText() const;

    // The search field's text changed.
    Q_INVOKABLE void onQueryChanged(const QString &text);
    // The list's scroll position; the header collapses past 24.
    Q_INVOKABLE void setScrollPosition(double y);
    Q_INVOKABLE QString rowId(int row) const { return proxy.idAt(row); }
    // Pull to refresh.
    Q_INVOKABLE void refresh();

    // Quiet time after the last key before the service is asked.
    static constexpr std::chrono::milliseconds searchPause{350};

    InboxModel source;
    int searchGeneration = 0;

signals:
    void storeChanged();
    void changed();
    void countsChanged();
    void refreshed();

private:
    QCoro::Task<void> _search(QString text);
    void applyRules();
    QCoro::Task<void> _refresh();

    // Both counters in one pass over the list, taken when first read after a change: several
    // bindings read them after each store change.
    struct Counts
    {
        int unread = 0;
        int mine = 0;
    };
    const Counts &counts() const;
    void recount();

    QPointer<ChatStore> store;
    mutable std::optional<Counts> counted;
    InboxProxy proxy;
    QString query;
    QString filter = QStringLiteral("all");
    int sort = Recent;
    bool scrolled = false;
    QList<SearchHit> hits;
    QString pendingSearch;
    // On the store's clock.
    std::unique_ptr<Clock::Timer> debounce;
};
