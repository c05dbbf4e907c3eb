#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// The platform's URL launcher. Only http and https links are handed on: a link that comes from
// the service must not start a local program or open a local file.
class UrlLauncher
{
public:
    using Opener = std::function<bool(const QUrl &)>;

    static UrlLauncher *instance();

    bool open(const QString &url);
    // Replaces the desktop's launcher (tests record instead of opening a browser).
    void setOpener(Opener opener);

private:
    Opener opener;
};
