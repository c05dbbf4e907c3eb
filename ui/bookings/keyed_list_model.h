#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

// A list model whose rows carry a key: a new list is applied as removes, moves, inserts and
// changes of single rows, so a view keeps its delegates and its place when one row changes.
template<typename Row>
class KeyedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }

    // A row whose change is on its way; its view turns its buttons off.
    bool isBusy(const QString &key) const { return busy.contains(key); }
    void setBusy(const QString &key, bool on)
    {
        if (on == busy.contains(key))
            return;
        if (on)
            busy.insert(key);
        else
            busy.remove(key);
        if (const int row = rowOf(key); row >= 0)
            emit dataChanged(index(row), index(row), {busyRole()});
    }

protected:
    virtual QString keyOf(const Row &row) const = 0;
    virtual bool sameRow(const Row &a, const Row &b) const = 0;
    // The roles a changed row announces.
    virtual QList<int> changedRoles() const { return {}; }
    virtual int busyRole() const = 0;

    void replaceRows(const QList<Row> &next)
    {
        // Rows without a key of their own cannot be followed one by one.
        if (!uniqueKeys(next) || !uniqueKeys(rows)) {
            beginResetModel();
            rows = next;
            endResetModel();
            return;
        }
        QSet<QString> wanted;
        for (const Row &r : next)
            wanted.insert(keyOf(r));
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            if (wanted.contains(keyOf(rows.at(i))))
                continue;
            beginRemoveRows({}, int(i), int(i));
            rows.removeAt(i);
            endRemoveRows();
        }
        for (qsizetype i = 0; i < next.size(); ++i) {
            const QString key = keyOf(next.at(i));
            qsizetype at = -1;
            for (qsizetype j = i; j < rows.size(); ++j) {
                if (keyOf(rows.at(j)) == key) {
                    at = j;
                    break;
                }
            }
            if (at < 0) {
                beginInsertRows({}, int(i), int(i));
                rows.insert(i, next.at(i));
                endInsertRows();
                continue;
            }
            if (at != i) {
                beginMoveRows({}, int(at), int(at), {}, int(i));
                rows.move(at, i);
                endMoveRows();
            }
            if (!sameRow(rows.at(i), next.at(i))) {
                rows[i] = next.at(i);
                emit dataChanged(index(int(i)), index(int(i)), changedRoles());
            }
        }
    }

    int rowOf(const QString &key) const
    {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (keyOf(rows.at(i)) == key)
                return int(i);
        }
        return -1;
    }

    QList<Row> rows;
    QSet<QString> busy;

private:
    bool uniqueKeys(const QList<Row> &list) const
    {
        QSet<QString> seen;
        for (const Row &r : list) {
            const QString key = keyOf(r);
            if (key.isEmpty() || seen.contains(key))
                return false;
            seen.insert(key);
        }
        return true;
    }
};
