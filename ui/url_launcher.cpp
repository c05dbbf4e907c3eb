/*
 * Checks a link, then hands it to the replacement opener if one is set, otherwise to the desktop,
 * and returns the result.
 */
#include "url_launcher.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcLauncher, "tolvan.launcher", QtInfoMsg)

UrlLauncher *UrlLauncher::instance()
{
    static UrlLauncher theInstance;
    return &theInstance;
}

bool UrlLauncher::open(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // The host test also turns away "http:page", which has an accepted scheme but names no server.
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        qCInfo(lcLauncher) << "refused to open a link that is not a web address";
        return false;
    }
    if (opener)
        return opener(parsed);
    return QDesktopServices::openUrl(parsed);
}

void UrlLauncher::setOpener(Opener o) { opener = std::move(o); }
