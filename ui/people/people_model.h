#pragma once

#include "inbox_app.h"
#include "models/customers.h"
#include "models/staff.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlEngine>
#include <QSortFilterProxyModel>
#include <optional>

class ApiClient;

// Every contact of the last load; a load replaces the list whole.
class SubscriberListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by PeopleModel")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        InitialRole,
        DetailRole,
        TagsRole,
        OptInRole,
    };
    Q_ENUM(Role)

    explicit SubscriberListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setSubscribers(QList<Subscriber> list);
    const QList<Subscriber> &all() const { return rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Subscriber> rows;
};

// The contacts the first tab shows: the label filter and the search text over the whole list.
class SubscriberFilter : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by PeopleModel")
public:
    explicit SubscriberFilter(SubscriberListModel *source, QObject *parent = nullptr);

    void setFilter(const QString &query, const QString &labelFilter);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    SubscriberListModel *source;
    QString q; // trimmed, lower case
    QString label;
};

// The labels of the last load, in the service's order.
class LabelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by PeopleModel")
public:
    enum Role { NameRole = Qt::UserRole + 1, UsageRole };
    Q_ENUM(Role)

    explicit LabelListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setLabels(QList<Label> list);
    const QList<Label> &all() const { return rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "3 contacts · 1 conversation".
    static QString usage(const Label &label);

private:
    QList<Label> rows;
};

// The Contacts section: loads the contacts and labels together, and keeps the search text and
// the label filter across reloads.
class PeopleModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InboxApp *root READ getRoot WRITE setRoot NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString error READ getError NOTIFY changed)
    Q_PROPERTY(QString query READ getQuery WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString labelFilter READ getLabelFilter WRITE setLabelFilter NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString shownText READ shownText NOTIFY changed)
    Q_PROPERTY(QString optedInText READ optedInText NOTIFY changed)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changed)
    Q_PROPERTY(int labelCount READ labelCount NOTIFY changed)
    Q_PROPERTY(SubscriberFilter *contacts READ contacts CONSTANT)
    Q_PROPERTY(LabelListModel *labels READ labels CONSTANT)
public:
    explicit PeopleModel(QObject *parent = nullptr);

    InboxApp *getRoot() const { return root; }
    // Setting the root loads the lists.
    void setRoot(InboxApp *root);
    bool isLoading() const { return loading; }
    QString getError() const { return error.value_or(QString()); }
    QString getQuery() const { return query; }
    void setQuery(const QString &text);
    QString getLabelFilter() const { return labelFilter; }
    void setLabelFilter(const QString &name);

    QString subtitle() const;
    QString shownText() const;
    QString optedInText() const;
    int shownCount() const { return filter.rowCount(); }
    int labelCount() const { return labelRows.rowCount(); }
    SubscriberFilter *contacts() { return &filter; }
    LabelListModel *labels() { return &labelRows; }

    // The API the screen works against; none before a root is set.
    ApiClient *api() const;
    std::optional<Staff> staff() const;

    // On open, pull to refresh, F5, "Try again" and after a save.
    Q_INVOKABLE void load();
    // The contact behind a row of `contacts`, by id; none when the row is gone.
    std::optional<Subscriber> contact(const QString &id) const;
    Q_INVOKABLE QString idAt(int row) const;
    QStringList labelNames() const;
    // "" when the signed-in member may add or change contacts, else the sentence that refuses it.
    Q_INVOKABLE QString writeRefusal() const;

    // Whether `contact` is shown for the search text `q` (already trimmed and in lower case) and
    // the label filter.
    static bool _visible(const Subscriber &contact, const QString &q, const QString &labelFilter);

signals:
    void changed();

private:
    QCoro::Task<void> _load();

    QPointer<InboxApp> root;
    SubscriberListModel subscriberRows;
    SubscriberFilter filter;
    LabelListModel labelRows;
    bool loading = true;
    std::optional<QString> error;
    QString query;
    QString labelFilter;
    int loads = 0; // only the newest load writes its answer
};
