/*
 * Holds the rows of the saved-reply and template lists, words their badges and summaries, and
 * decides which rows a search lets through. Setting a list replaces it whole, and the filter then
 * tests source rows with the rule that fits the source model's type. Those rules lower-case the
 * stored text but not the query, so a query must pass through effectiveQuery first. A row number
 * from the filter has to be mapped back before it indexes a source list.
 */
#include "replies/reply_lists.h"

#include "json.h"

namespace replyRules {

QString templateSummary(const MessageTemplate &t)
{
    // Collects what must be filled in before sending. With language "en", a "VIDEO" header that
    // needs media and two placeholders, the result is "en · needs a video, 2 values"; one
    // placeholder gives "1 value".
    QStringList needs;
    if (t.isCarousel())
        needs.append(QStringLiteral("%1 card images").arg(t.cards.size()));
    else if (t.needsHeaderMedia())
        needs.append(QStringLiteral("a ") + t.headerType.toLower());
    const qsizetype values = t.placeholders().size();
    if (values > 0)
        needs.append(QStringLiteral("%1 value%2").arg(values).arg(values == 1 ? QString() : QStringLiteral("s")));
    if (needs.isEmpty())
        return t.language + QStringLiteral(" · ready to send");
    return t.language + QStringLiteral(" · needs ") + needs.join(QStringLiteral(", "));
}

QString templateBadge(const MessageTemplate &t)
{
    // Carousel is tested before the header, in the same order as the summary, so badge and summary
    // describe the same kind of template.
    if (t.isCarousel())
        return QStringLiteral("Carousel");
    if (t.needsHeaderMedia())
        return t.headerType.toLower();
    return QString();
}

QString effectiveQuery(const QString &text) { return text.trimmed().toLower(); }

bool savedMatches(const CannedResponse &reply, const QString &q)
{
    // An empty query accepts each reply, which is how clearing the search brings the whole list
    // back.
    return q.isEmpty() || reply.title.toLower().contains(q) || reply.content.toLower().contains(q);
}

bool templateMatches(const MessageTemplate &t, const QString &q)
{
    return q.isEmpty() || t.name.toLower().contains(q) || t.bodyContent.toLower().contains(q);
}

} // namespace replyRules

void SavedReplyModel::setReplies(QList<CannedResponse> list)
{
    // The swap stays between the begin and end calls so that views and the filter drop their old
    // indexes and read the rows again.
    beginResetModel();
    replies = std::move(list);
    endResetModel();
}

// The list is flat, so a valid parent, meaning a row, has no children.
int SavedReplyModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(replies.size()); }

QVariant SavedReplyModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid, foreign or out-of-range index, which keeps the `at()` below within the
    // list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CannedResponse &r = replies.at(index.row());
    switch (role) {
    case TitleRole: return r.title;
    case ContentRole: return r.content;
    case CategoryRole: return r.category;
    }
    return {};
}

QHash<int, QByteArray> SavedReplyModel::roleNames() const
{
    // QML delegates bind to these names; the reply's content is exposed as "replyText".
    return {{TitleRole, "title"}, {ContentRole, "replyText"}, {CategoryRole, "category"}};
}

void TemplateListModel::setTemplates(QList<MessageTemplate> list)
{
    beginResetModel();
    templates = std::move(list);
    endResetModel();
}

int TemplateListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(templates.size()); }

QVariant TemplateListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageTemplate &t = templates.at(index.row());
    switch (role) {
    case NameRole: return t.name;
    case BodyRole: return t.bodyContent;
    case BadgeRole: return replyRules::templateBadge(t);
    case SummaryRole: return replyRules::templateSummary(t);
    case CarouselRole: return t.isCarousel();
    }
    return {};
}

QHash<int, QByteArray> TemplateListModel::roleNames() const
{
    return {{NameRole, "name"}, {BodyRole, "body"}, {BadgeRole, "badge"}, {SummaryRole, "summary"}, {CarouselRole, "carousel"}};
}

void ReplySearchFilter::setQuery(const QString &effectiveQuery)
{
    if (effectiveQuery == query)
        return;
    query = effectiveQuery;
    // Makes the proxy run filterAcceptsRow again over the source rows, so `query` must already
    // hold the new text.
    invalidateRowsFilter();
}

int ReplySearchFilter::sourceRow(int row) const
{
    // If source rows 2 and 5 are shown in that order, row 1 gives 5 and row 2 gives -1.
    if (row < 0 || row >= rowCount())
        return -1;
    return mapToSource(index(row, 0)).row();
}

bool ReplySearchFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (const auto *saved = qobject_cast<const SavedReplyModel *>(sourceModel()))
        return replyRules::savedMatches(saved->at(sourceRow), query);
    if (const auto *templates = qobject_cast<const TemplateListModel *>(sourceModel()))
        return replyRules::templateMatches(templates->at(sourceRow), query);
    // A source of another type is passed through unfiltered.
    return true;
}
