/*
 * Holds the contacts and labels of the people screen and loads both from the app's client.
 * PeopleModel owns the two list models and a filter over the contacts; setting the root starts a
 * load, which replaces both lists when both requests succeed. The query and the label choice go to
 * the filter, which asks PeopleModel::_visible about each contact. The filter's row signals come
 * back as changed, which keeps the count texts current.
 */
#include "people/people_model.h"

#include "api_client.h"
#include "details/customer_rights.h"
#include "inbox_app.h"
#include "json.h"
#include "task.h"

#include <algorithm>

// --- SubscriberListModel

void SubscriberListModel::setSubscribers(QList<Subscriber> list)
{
    // The list is swapped between begin and end of the reset, so views drop their old indexes and
    // read everything again.
    beginResetModel();
    rows = std::move(list);
    endResetModel();
}

// Rows have no children, so a valid parent has a count of 0, as Qt expects of a flat list.
int SubscriberListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows.size()); }

QVariant SubscriberListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Subscriber &s = rows.at(index.row());
    switch (role) {
    case IdRole: return s.id;
    case NameRole: return s.name;
    case InitialRole: return s.name.isEmpty() ? QStringLiteral("?") : s.name.left(1).toUpper();
    case DetailRole:
        // The e-mail is added only when there is one; otherwise the phone stands alone, without
        // the separator.
        return s.email && !s.email->isEmpty() ? s.phone + QStringLiteral(" · ") + json::_cleanUtf16(*s.email) : s.phone;
    // At most the first three tags are shown; filtering still looks at all of them.
    case TagsRole: return QStringList(s.tags.mid(0, 3));
    case OptInRole: return s.whatsappOptIn;
    }
    return {};
}

QHash<int, QByteArray> SubscriberListModel::roleNames() const
{
    // These are the names QML delegates use, so renaming one breaks the bindings to it.
    return {{IdRole, "contactId"}, {NameRole, "name"},  {InitialRole, "initial"},
            {DetailRole, "detail"}, {TagsRole, "tags"}, {OptInRole, "optedIn"}};
}

// --- SubscriberFilter

SubscriberFilter::SubscriberFilter(SubscriberListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), source(source)
{
    setSourceModel(source);
}

void SubscriberFilter::setFilter(const QString &query, const QString &labelFilter)
{
    // Compared after trimming and lowering, so typing a trailing space does not filter the list
    // again.
    const QString lowered = query.trimmed().toLower();
    if (lowered == q && labelFilter == label)
        return;
    q = lowered;
    label = labelFilter;
    invalidateFilter();
}

bool SubscriberFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // Reads the contact straight from the source's list, where a source row is the position in
    // that list.
    return PeopleModel::_visible(source->all().at(sourceRow), q, label);
}

// --- LabelListModel

void LabelListModel::setLabels(QList<Label> list)
{
    beginResetModel();
    rows = std::move(list);
    endResetModel();
}

int LabelListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows.size()); }

// Each noun is made plural on its own: 1 customer and 0 conversations give "1 contact · 0
// conversations".
QString LabelListModel::usage(const Label &label)
{
    return QStringLiteral("%1 contact%2 · %3 conversation%4")
        .arg(label.customers)
        .arg(label.customers == 1 ? QString() : QStringLiteral("s"))
        .arg(label.conversations)
        .arg(label.conversations == 1 ? QString() : QStringLiteral("s"));
}

QVariant LabelListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Label &l = rows.at(index.row());
    switch (role) {
    case NameRole: return l.name;
    case UsageRole: return usage(l);
    }
    return {};
}

QHash<int, QByteArray> LabelListModel::roleNames() const { return {{NameRole, "name"}, {UsageRole, "usage"}}; }

// --- PeopleModel

PeopleModel::PeopleModel(QObject *parent) : QObject(parent), filter(&subscriberRows)
{
    // The counts line follows the filter as rows come and go.
    connect(&filter, &QAbstractItemModel::rowsInserted, this, &PeopleModel::changed);
    // Narrowing the filter removes rows and widening it inserts them, while a fresh contact list
    // arrives as a reset, so all three signals are needed.
    connect(&filter, &QAbstractItemModel::rowsRemoved, this, &PeopleModel::changed);
    connect(&filter, &QAbstractItemModel::modelReset, this, &PeopleModel::changed);
}

void PeopleModel::setRoot(InboxApp *r)
{
    // Setting the same root again must not start another load.
    if (root == r)
        return;
    root = r;
    emit changed();
    if (root)
        load();
}

ApiClient *PeopleModel::api() const { return root ? root->api() : nullptr; }

std::optional<Staff> PeopleModel::staff() const
{
    ApiClient *a = api();
    return a ? a->staff : std::nullopt;
}

void PeopleModel::setQuery(const QString &text)
{
    if (text == query)
        return;
    // The text is kept as typed; the filter makes its own trimmed, lower-case copy.
    query = text;
    filter.setFilter(query, labelFilter);
    emit changed();
}

void PeopleModel::setLabelFilter(const QString &name)
{
    if (name == labelFilter)
        return;
    labelFilter = name;
    filter.setFilter(query, labelFilter);
    emit changed();
}

// Both conditions must hold: the contact carries the chosen label, and the query is found in the
// name, phone or e-mail. An empty value switches its condition off. q must already be in lower
// case, as SubscriberFilter passes it, because only the contact's side is lowered here.
bool PeopleModel::_visible(const Subscriber &contact, const QString &q, const QString &labelFilter)
{
    if (!labelFilter.isEmpty() && !contact.tags.contains(labelFilter))
        return false;
    if (q.isEmpty())
        return true;
    return contact.name.toLower().contains(q) || contact.phone.contains(q)
           || contact.email.value_or(QString()).toLower().contains(q);
}

QString PeopleModel::subtitle() const
{
    return QStringLiteral("%1 people · %2 labels").arg(subscriberRows.rowCount()).arg(labelRows.rowCount());
}

QString PeopleModel::shownText() const
{
    // Filtered rows against all rows, for example "3 of 12".
    return QStringLiteral("%1 of %2").arg(filter.rowCount()).arg(subscriberRows.rowCount());
}

QString PeopleModel::optedInText() const
{
    // Counts all loaded contacts, not just those the filter shows.
    const auto &all = subscriberRows.all();
    const auto optedIn = std::count_if(all.cbegin(), all.cend(), [](const Subscriber &s) { return s.whatsappOptIn; });
    return QStringLiteral("%1 opted in to WhatsApp").arg(optedIn);
}

void PeopleModel::load() { fireAndForget(_load(), "contacts and labels"); }

QCoro::Task<void> PeopleModel::_load()
{
    ApiClient *client = api();
    if (!client)
        co_return;
    QPointer self(this);
    // Numbers this load. If load 2 starts while load 1 is waiting, load 1 later finds 1 != 2 and
    // drops its result.
    const int load = ++loads;
    loading = true;
    error.reset();
    emit changed();

    // Both requests go out together; either failing fails the load.
    auto subscribersTask = client->subscribers();
    auto labelsTask = client->labels();
    QList<Subscriber> contacts;
    QList<Label> labelList;
    bool failed = false;
    try {
        contacts = co_await std::move(subscribersTask);
    } catch (const std::exception &) {
        // Only noted here, so that the labels request is still awaited before the load ends.
        failed = true;
    }
    try {
        labelList = co_await std::move(labelsTask);
    } catch (const std::exception &) {
        failed = true;
    }
    // The self check must come first, since loads is a member and cannot be read once the model is
    // gone. An outdated load leaves loading on for the newer one to clear.
    if (!self || load != loads)
        co_return;
    if (failed) {
        // The rows of the last good load stay in place beside the error.
        error = QStringLiteral("Could not load contacts");
    } else {
        // Both lists change together, so contacts and labels come from the same load.
        subscriberRows.setSubscribers(std::move(contacts));
        labelRows.setLabels(std::move(labelList));
    }
    loading = false;
    emit changed();
}

std::optional<Subscriber> PeopleModel::contact(const QString &id) const
{
    // Searches all loaded contacts, including those the filter hides, and returns a copy.
    for (const Subscriber &s : subscriberRows.all()) {
        if (s.id == id)
            return s;
    }
    return std::nullopt;
}

QString PeopleModel::idAt(int row) const
{
    // The row counts within the filtered list. A row out of range gives an invalid index and so an
    // empty string.
    return filter.index(row, 0).data(SubscriberListModel::IdRole).toString();
}

QStringList PeopleModel::labelNames() const
{
    QStringList names;
    for (const Label &l : labelRows.all())
        names << l.name;
    return names;
}

QString PeopleModel::writeRefusal() const
{
    // An empty string means no refusal. Without a client, the rule is asked with no staff member.
    return customerRights::refusal(customerRights::Action::ContactWrite, staff()).value_or(QString());
}
