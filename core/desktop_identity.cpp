/*
 * Supplies the compiled-in app id and its bus path: org.my-app.Chat would become /org/my_app/Chat.
 */
#include "desktop_identity.h"

namespace desktop {

QString appId() { return QStringLiteral(TOLVAN_APP_ID); }

QString objectPath()
{
    QString path = QLatin1Char('/') + appId();
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

} // namespace desktop
