/*
 * Loads the contacts when a store is set and narrows them by the typed text. The `shown` list
 * holds indexes into `contacts`, so refilter has to run after either the contacts or the query
 * changes, and row lookups go through both lists. Conversations are not kept here: threadIdAt
 * looks the contact's phone up in the store each time it is asked.
 */
#include "inbox/compose_sheet_model.h"

#include "api_client.h"
#include "chat_store.h"
#include "inbox/inbox_rules.h"
#include "task.h"

ComposeSheetModel::ComposeSheetModel(QObject *parent) : QAbstractListModel(parent) {}

void ComposeSheetModel::setStore(ChatStore *s)
{
    if (store == s)
        return;
    store = s;
    if (store)
        fireAndForget(_load(), "contacts for a new chat");
    else
        ++loads; // a load still out belongs to the closed sheet
    emit loadingChanged();
}

QCoro::Task<void> ComposeSheetModel::_load()
{
    // The model can be destroyed during the await, so the pointer and the load number live in the
    // coroutine and are checked before a member is touched again. With two loads out, `loads` is 2
    // and the first one, holding 1, drops its answer.
    QPointer self(this);
    const int load = ++loads;
    loading = true;
    emit loadingChanged();
    QList<Subscriber> answer;
    try {
        answer = co_await store->api()->subscribers();
    } catch (const std::exception &) {
        // The sheet then shows that nobody matches; closing and reopening loads again.
    }
    // Gone, or the sheet was opened again meanwhile and a newer load owns the list.
    if (!self || load != loads)
        co_return;
    contacts = answer;
    loading = false;
    refilter();
    emit loadingChanged();
}

void ComposeSheetModel::setQuery(const QString &q)
{
    if (q == query)
        return;
    query = q;
    refilter();
    emit queryChanged();
}

void ComposeSheetModel::refilter()
{
    beginResetModel();
    shown.clear();
    const QString q = query.trimmed().toLower();
    for (int i = 0; i < contacts.size(); ++i) {
        const Subscriber &s = contacts.at(i);
        // An empty text keeps everyone. Otherwise " AN " has become "an" and finds "Anna"; the
        // phone is compared as it stands.
        if (q.isEmpty() || s.name.toLower().contains(q) || s.phone.contains(q))
            shown.append(i);
    }
    endResetModel();
}

int ComposeSheetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(shown.size()); }

QVariant ComposeSheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shown.size())
        return {};
    const Subscriber &s = contacts.at(shown.at(index.row()));
    switch (role) {
    case NameRole: return json::_cleanUtf16(s.name);
    case PhoneRole: return json::_cleanUtf16(s.phone);
    case InitialsRole: {
        // A throwaway conversation that carries only the name, so the initials come from the same
        // code as those of the inbox rows.
        Conversation c;
        c.name = s.name;
        return c.initials();
    }
    case ThreadIdRole: return threadIdAt(index.row());
    // Also true while no store is set, since threadIdAt then returns an empty id.
    case TemplateOnlyRole: return threadIdAt(index.row()).isEmpty();
    }
    return {};
}

QHash<int, QByteArray> ComposeSheetModel::roleNames() const
{
    return {{NameRole, "name"}, {PhoneRole, "phone"}, {InitialsRole, "initials"}, {ThreadIdRole, "threadId"},
            {TemplateOnlyRole, "templateOnly"}};
}

QString ComposeSheetModel::threadIdAt(int row) const
{
    if (!store || row < 0 || row >= shown.size())
        return QString();
    const auto found = inbox::threadFor(store->conversations(), contacts.at(shown.at(row)).phone);
    return found ? found->id : QString();
}

QString ComposeSheetModel::noChatText(int row) const
{
    if (row < 0 || row >= shown.size())
        return QString();
    return contacts.at(shown.at(row)).name
           + QStringLiteral(" has no open chat. WhatsApp only lets you start one with an approved template.");
}
