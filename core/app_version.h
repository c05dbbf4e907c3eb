#pragma once

#include <QString>

// The service's answer to the version gate.
struct AppVersion
{
    int minimumBuild = 0; // 0: no minimum
    QString storeUrl;
    QString message;

    // Never gates anything.
    static const AppVersion fallback;

    bool operator==(const AppVersion &) const = default;
};
