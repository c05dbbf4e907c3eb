#include "api_client.h"
#include "app_bridge.h"
#include "inbox_app.h"
#include "settings.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("TolVan"));
    QGuiApplication::setOrganizationName(QStringLiteral("TolVan"));

    const ServiceConfig config = ServiceConfig::fromArguments(app.arguments());
    if (const QString problem = config.problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "tolvan: %s\n", qPrintable(problem));
        return 2;
    }

    SettingsPreferences preferences;
    KeychainSecretStore secrets;
    InboxApp root({config, &preferences, &secrets, [] { return QStringLiteral(TOLVAN_BUILD_NUMBER); }});
    AppBridge::setRoot(&root);

    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &root, [&root](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            root.onResumed();
    });

    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tolvan/Ui/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    root.start();
    return app.exec();
}
