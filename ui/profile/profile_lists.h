#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

// A short list of rows whose fields QML reads by name (workspaces, alert types, devices). The
// page changes single rows in place, so a switch or a removal never redraws the whole section.
class FieldListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    explicit FieldListModel(QList<QByteArray> fields, QObject *parent = nullptr);

    void setRows(QList<QVariantMap> rows);
    void setRow(int row, const QVariantMap &values);
    void removeRow(int row);
    const QList<QVariantMap> &rows() const { return items; }
    // The first row whose `field` equals `value`, or -1.
    int find(const QByteArray &field, const QVariant &value) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QByteArray> fields;
    QList<QVariantMap> items;
};
