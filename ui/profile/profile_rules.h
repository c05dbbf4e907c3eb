#pragma once

#include "models/account.h"
#include "models/staff.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>

// What the profile page spells out, kept apart from the page so it is tested without a window.
namespace profile {

struct Permission
{
    QString text;
    bool allowed = false;
};

// The six rows of the role sheet; without a staff record nothing is allowed.
QList<Permission> permissions(const std::optional<Staff> &staff);

// "SUPER_ADMIN" reads "super admin" on a badge or a workspace row.
QString roleLabel(const QString &role);

// The role as the role sheet and its row name it: upper case, "AGENT" without a staff record.
QString roleName(const std::optional<Staff> &staff);

// "iPhone · calls", "Android · notifications".
QString deviceTitle(const RegisteredDevice &device);
// "Last seen Mar 5 5:08 PM".
QString deviceSubtitle(const RegisteredDevice &device);

// A page of the service's site shown without its scheme: "tolvan.example/privacy". An address
// given as a setting wins over the one derived from the service.
QString siteAddress(const QUrl &service, const QString &page, const QString &setting = {});

// What a failure says on screen: the service's own sentence for a refusal, else `fallback`.
QString failureText(const std::exception &e, const QString &fallback);

// The new password counts UTF-16 units as typed, blanks included.
bool passwordValid(const QString &current, const QString &next);

// "1.0.0 (100)": the release and the build the version check compares.
QString versionLine(const QString &release, int build);

} // namespace profile
