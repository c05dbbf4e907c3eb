#pragma once

#include "calls/call_history_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <optional>

class ApiClient;

// The "Calls" section: whether calling is on for the workspace, and the recent calls. It loads
// when it opens and when it is refreshed, and a failed load keeps what was shown.
class CallsPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool callingOn READ isCallingOn NOTIFY changed)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY changed)
    Q_PROPERTY(QString cardText READ cardText NOTIFY changed)
    Q_PROPERTY(CallHistoryModel *calls READ getCalls CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    // Uses the application root's server access unless given another.
    explicit CallsPage(QObject *parent = nullptr);
    explicit CallsPage(ApiClient *api, QObject *parent = nullptr);

    bool isLoading() const { return loading; }
    bool isCallingOn() const { return status && status->enabled; }
    QString cardTitle() const;
    QString cardText() const;
    CallHistoryModel *getCalls() { return &model; }
    int count() const { return model.rowCount(); }

    // On open, pull to refresh, F5 and the refresh button.
    Q_INVOKABLE void load();
    // Puts the row's number on the clipboard and says so.
    Q_INVOKABLE void copyNumber(int row);

    QCoro::Task<void> _load();

signals:
    void changed();

private:
    QPointer<ApiClient> api;
    CallHistoryModel model;
    std::optional<CallingStatus> status;
    bool loading = true;
    int generation = 0;
};
