#pragma once

#include "models/call_history.h"

#include <QAbstractListModel>
#include <QQmlEngine>

// The rows of the call history, in the service's order.
class CallHistoryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by CallsPage")
public:
    enum Role { NameRole = Qt::UserRole + 1, PhoneRole, LineRole, InboundRole };

    explicit CallHistoryModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A new answer replaces the whole list.
    void setRecords(QList<CallRecord> records);
    const CallRecord &at(int row) const { return records.at(row); }

    // The record's summary, " · " and its time as abbreviated month and day, then hour and minute.
    static QString line(const CallRecord &record);

private:
    QList<CallRecord> records;
};
