#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One business the staff member belongs to.
struct Workspace
{
    QString slug;
    QString name;
    QString role;

    static Workspace fromJson(const QJsonObject &json);
};

// The workspaces answer: every workspace, and the one the service counts as current.
struct WorkspaceList
{
    QList<Workspace> all;
    std::optional<QString> current;
};

// A phone registered for pushes.
struct RegisteredDevice
{
    QString id;
    QString platform = QStringLiteral("IOS");
    QString kind = QStringLiteral("ALERT");
    QDateTime lastSeenAt;

    static RegisteredDevice fromJson(const QJsonObject &json);
};

// An alert type of the business that a staff member can switch on and off.
struct NotificationType
{
    QString key;
    QString label = QStringLiteral("Alert");
    QString description;
    bool enabled = true;

    static NotificationType fromJson(const QJsonObject &json);
    NotificationType withEnabled(bool value) const;
};
