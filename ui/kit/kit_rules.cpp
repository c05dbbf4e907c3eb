/*
 * Turns names, picture addresses, counts and message text into what the kit's QML shows. KitRules
 * mostly forwards to helpers; the address rule sits in Avatar::_resolvedUrl, and
 * KitRules::resolvedUrl feeds it the base address of the running app's client.
 */
#include "kit/kit_rules.h"

#include "thread/thread_rules.h"

#include "api_client.h"
#include "app_bridge.h"
#include "inbox_app.h"
#include "person_text.h"
#include "text_direction.h"
#include "url_launcher.h"

#include <QRegularExpression>

QString Avatar::_initials(const QString &name) { return personText::initials(name); }

std::optional<QString> Avatar::_resolvedUrl(const QString &url, const QUrl &base)
{
    QString u = url.trimmed();
    if (u.isEmpty())
        return std::nullopt;
    static const QRegularExpression fileScheme(QStringLiteral("^file://+"));
    u.replace(fileScheme, QStringLiteral("/"));
    if (u.startsWith(QLatin1String("http://")) || u.startsWith(QLatin1String("https://")))
        return u;
    QString root = base.toString(QUrl::StripTrailingSlash);
    // The base must end without a slash, or the join below would double it.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (u.startsWith(QLatin1Char('/')))
        return root + u;
    return root + QLatin1Char('/') + u;
}

QString FilterPill::accessibleLabel(const QString &label, int count)
{
    if (count < 1)
        return label;
    return label + QStringLiteral(", ") + QString::number(count);
}

QString KitRules::resolvedUrl(const QString &url)
{
    InboxApp *root = AppBridge::currentRoot();
    // With no app root or client the base is empty, and a relative address comes back as a bare
    // path.
    const QUrl base = root && root->api() ? root->api()->baseUrl : QUrl();
    return Avatar::_resolvedUrl(url, base).value_or(QString());
}

bool KitRules::isRtl(const QString &text) { return Script::isRtl(text); }
int KitRules::alignFor(const QString &text) { return int(Script::alignFor(text)); }
int KitRules::directionOf(const QString &text) { return int(Script::of(text)); }

bool KitRules::openExternal(const QString &url) { return UrlLauncher::instance()->open(url); }

QString KitRules::linkedText(const QString &plain) { return thread::linkedHtml(plain); }
