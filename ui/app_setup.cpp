#include "app_setup.h"

#include "app_bridge.h"
#include "inbox_app.h"
#include "net_image.h"
#include "settings.h"
#include "theme/theme.h"
#include "theme/type_scale.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>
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
    // The scene graph's shared atlas is one texture the size of the window (8 MB at 1440 × 900),
    // made as soon as one small picture or canvas is drawn and kept for the window's life; with a
    // software renderer it sits in our own heap. The few small textures we draw cost far less on
    // their own. Read when the first window starts rendering; a value set from outside wins.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_SIZE_LIMIT"))
        qputenv("QSG_ATLAS_SIZE_LIMIT", "0");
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

void rememberWindowSize(QQuickWindow &window, Preferences &preferences)
{
    static const QString key = QStringLiteral("tolvan_window_size");
    static const QRegularExpression form(QStringLiteral("^([0-9]{3,5})x([0-9]{3,5})$"));
    const auto match = form.match(preferences.value(key).value_or(QString()));
    if (match.hasMatch()) {
        // A stored size from a larger screen is kept within reason; the window manager fits it.
        const QSize size(qBound(320, match.captured(1).toInt(), 10000), qBound(480, match.captured(2).toInt(), 10000));
        window.resize(size);
    }
    // Written once the resizing has stopped for a moment, not for every step of a drag.
    auto *pending = new QTimer(&window);
    pending->setSingleShot(true);
    pending->setInterval(400);
    QObject::connect(pending, &QTimer::timeout, &window, [&window, &preferences] {
        preferences.setValue(key, QStringLiteral("%1x%2").arg(window.width()).arg(window.height()));
    });
    QObject::connect(&window, &QWindow::widthChanged, pending, qOverload<>(&QTimer::start));
    QObject::connect(&window, &QWindow::heightChanged, pending, qOverload<>(&QTimer::start));
}
