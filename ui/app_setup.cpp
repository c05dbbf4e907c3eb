#include "app_setup.h"

#include "app_bridge.h"
#include "inbox_app.h"
#include "net_image.h"
#include "theme/theme.h"
#include "theme/type_scale.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

const char *const mainQmlUrl = "qrc:/qt/qml/Tolvan/Ui/Main.qml";

void prepareInterface(QQmlEngine &engine, InboxApp &root, const QString &imageCacheDir)
{
    // The style can be chosen once per process, before the first controls load.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    // Qt 6.4 does not look for modules under the resource root by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QFont font = QGuiApplication::font();
    font.setFamilies(TypeScale::families());
    QGuiApplication::setFont(font);
    AppBridge::setRoot(&root);
    Theme::instance()->follow(root.appearance());
    // The engine owns neither the factory nor the managers it creates; keep one per process.
    static CachedImageFactory *factory = nullptr;
    if (!factory)
        factory = new CachedImageFactory(imageCacheDir);
    engine.setNetworkAccessManagerFactory(factory);
}
