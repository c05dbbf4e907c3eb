/*
 * Stores rows as maps and exposes each named field as a QML role. The field list given to the
 * constructor fixes the role numbers, which roleNames() publishes and data() turns back into a map
 * key. Changes go through the set and remove methods, which send the model signals that views
 * depend on.
 */
#include "profile/profile_lists.h"

FieldListModel::FieldListModel(QList<QByteArray> f, QObject *parent) : QAbstractListModel(parent), fields(std::move(f)) {}

void FieldListModel::setRows(QList<QVariantMap> rows)
{
    beginResetModel();
    items = std::move(rows);
    endResetModel();
    emit countChanged();
}

void FieldListModel::setRow(int row, const QVariantMap &values)
{
    if (row < 0 || row >= items.size())
        return;
    items[row] = values;
    // Without a role list the signal covers all roles of the row.
    emit dataChanged(index(row), index(row));
}

void FieldListModel::removeRow(int row)
{
    if (row < 0 || row >= items.size())
        return;
    // Views must hear of the removal before the list changes, or their indexes no longer match.
    beginRemoveRows({}, row, row);
    items.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

int FieldListModel::find(const QByteArray &field, const QVariant &value) const
{
    const QString key = QString::fromLatin1(field);
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).value(key) == value)
            return i;
    return -1;
}

// A flat list: a valid parent is a row, and rows have no children.
int FieldListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(items.size()); }

QVariant FieldListModel::data(const QModelIndex &index, int role) const
{
    // Undoes the numbering of roleNames(). With the fields slug, name and role, Qt::UserRole + 2
    // gives 1, which is name. Built-in roles such as Qt::DisplayRole come out negative and return
    // an empty value.
    const int field = role - (Qt::UserRole + 1);
    if (!index.isValid() || index.row() >= items.size() || field < 0 || field >= fields.size())
        return {};
    return items.at(index.row()).value(QString::fromLatin1(fields.at(field)));
}

QHash<int, QByteArray> FieldListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < fields.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, fields.at(i));
    return names;
}
