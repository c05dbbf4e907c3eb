#pragma once

#include "models/templates.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QSortFilterProxyModel>

// What the library shows about one template and how its search works, without a window.
namespace replyRules {

// The row's third line: the language, then " · ready to send" or what the staff member must
// still supply (card images, header media, values).
QString templateSummary(const MessageTemplate &t);
// The brand badge beside the name: "Carousel", the header kind in lower case, or none.
QString templateBadge(const MessageTemplate &t);
// The search text as the library compares it.
QString effectiveQuery(const QString &text);
bool savedMatches(const CannedResponse &reply, const QString &effectiveQuery);
bool templateMatches(const MessageTemplate &t, const QString &effectiveQuery);

} // namespace replyRules

// The workspace's saved replies, in the service's order.
class SavedReplyModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the reply library")
public:
    enum Role { TitleRole = Qt::UserRole + 1, ContentRole, CategoryRole };

    using QAbstractListModel::QAbstractListModel;

    void setReplies(QList<CannedResponse> replies);
    const CannedResponse &at(int row) const { return replies.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<CannedResponse> replies;
};

// The approved templates, in the service's order.
class TemplateListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the reply library")
public:
    enum Role { NameRole = Qt::UserRole + 1, BodyRole, BadgeRole, SummaryRole, CarouselRole };

    using QAbstractListModel::QAbstractListModel;

    void setTemplates(QList<MessageTemplate> templates);
    const MessageTemplate &at(int row) const { return templates.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<MessageTemplate> templates;
};

// The rows of one library list that pass the search.
class ReplySearchFilter : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the reply library")
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setQuery(const QString &effectiveQuery);
    // The source row behind a shown row, or -1.
    int sourceRow(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString query;
};
