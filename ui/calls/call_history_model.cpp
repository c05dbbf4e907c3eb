/*
 * Presents call records as list rows for QML; a new list arrives as a full model reset, so views
 * rebuild their rows and keep none of the old ones.
 */
#include "calls/call_history_model.h"

#include "formats.h"

int CallHistoryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(records.size()); }

// An index that is invalid, out of range or has a parent yields an empty value, which keeps
// records.at() within bounds. The display role gives the customer's name.
QVariant CallHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CallRecord &r = records.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return r.customerName;
    case PhoneRole: return r.customerPhone;
    case LineRole: return line(r);
    case InboundRole: return r.inbound;
    default: return {};
    }
}

QHash<int, QByteArray> CallHistoryModel::roleNames() const
{
    return {{NameRole, "customerName"}, {PhoneRole, "customerPhone"}, {LineRole, "line"}, {InboundRole, "inbound"}};
}

void CallHistoryModel::setRecords(QList<CallRecord> list)
{
    beginResetModel();
    records = std::move(list);
    endResetModel();
}

QString CallHistoryModel::line(const CallRecord &record)
{
    return record.summary + QStringLiteral(" · ")
           + formats::date(record.at, QStringList{QStringLiteral("MMMd"), QStringLiteral("jm")});
}
