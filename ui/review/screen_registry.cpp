#include "review/screen_registry.h"

#include <QGuiApplication>
#include <QMap>

namespace {
QString module(const char *file) { return QStringLiteral("qrc:/qt/qml/Tolvan/Ui/") + QLatin1String(file); }

QMap<QString, QUrl> &table()
{
    static QMap<QString, QUrl> screens = {
        {QStringLiteral("splash"), QUrl(module("splash/Splash.qml"))},
        {QStringLiteral("upgrade"), QUrl(module("splash/UpgradeScreen.qml"))},
        {QStringLiteral("login"), QUrl(module("login/LoginScreen.qml"))},
        {QStringLiteral("signed-in"), QUrl(module("shell/Shell.qml"))},
        {QStringLiteral("kit"), QUrl(module("review/KitGallery.qml"))},
        {QStringLiteral("login-code"), QUrl(module("review/LoginCodeReview.qml"))},
    };
    return screens;
}
} // namespace

ScreenRegistry *ScreenRegistry::instance()
{
    static ScreenRegistry *theInstance = nullptr;
    if (!theInstance)
        theInstance = new ScreenRegistry(qApp);
    return theInstance;
}

ScreenRegistry *ScreenRegistry::create(QQmlEngine *, QJSEngine *)
{
    ScreenRegistry *r = instance();
    QQmlEngine::setObjectOwnership(r, QQmlEngine::CppOwnership);
    return r;
}

void ScreenRegistry::add(const QString &name, const QUrl &url) { table().insert(name, url); }
QStringList ScreenRegistry::names() { return table().keys(); }
bool ScreenRegistry::has(const QString &name) { return table().contains(name); }
QUrl ScreenRegistry::urlFor(const QString &name) const { return table().value(name); }

void ScreenRegistry::force(const QString &name)
{
    if (name == forcedName)
        return;
    forcedName = name;
    emit changed();
}
