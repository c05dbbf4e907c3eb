#include "api_client.h"
#include "attachments.h"
#include "app_setup.h"
#include "desktop/desktop_presence.h"
#include "desktop/tray_item.h"
#include "desktop_identity.h"
#include "inbox_app.h"
#include "local_zone.h"
#include "native_channel.h"
#include "native_channel_dbus.h"
#include "review/screen_registry.h"
#include "review/screenshot.h"
#include "settings.h"
#include "single_instance.h"
#include "startup_trace.h"
#include "task.h"
#include "theme/theme.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

int main(int argc, char **argv)
{
    pinLocalTimeZone();
    const bool screenshot = ScreenshotRequest::wanted(argc, argv);
    // A screenshot needs no display.
    if (screenshot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("TolVan"));
    QGuiApplication::setOrganizationName(QStringLiteral("TolVan"));
    QGuiApplication::setDesktopFileName(desktop::appId());

    const ServiceConfig config = ServiceConfig::fromArguments(app.arguments());
    if (const QString problem = config.problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "tolvan: %s\n", qPrintable(problem));
        return 2;
    }
    std::optional<ScreenshotRequest> request;
    if (screenshot) {
        QString problem;
        request = ScreenshotRequest::fromArguments(app.arguments(), &problem);
        if (!request) {
            std::fprintf(stderr, "tolvan: %s\n", qPrintable(problem));
            return 2;
        }
    }

    // A second launch hands its request to the running app and ends here.
    SingleInstance instance(QDBusConnection::sessionBus());
    const QString askedConversation = SingleInstance::conversationArgument(app.arguments());
    if (!request && instance.claim(askedConversation) == SingleInstance::Role::Forwarded)
        return 0;

    // The review tool never reads or changes the user's stored session or theme.
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SecretStore> secrets;
    if (request) {
        preferences = std::make_unique<MemoryPreferences>();
        secrets = std::make_unique<MemorySecretStore>();
    } else {
        preferences = std::make_unique<SettingsPreferences>();
        secrets = std::make_unique<KeychainSecretStore>();
    }
    // The push channel's native side on the desktop: notifications and the badge over the session bus.
    DesktopNativeSide desktop(MethodChannel::push(), QDBusConnection::sessionBus());
    InboxApp::Environment environment{config, preferences.get(), secrets.get(),
                                      [] { return QStringLiteral(TOLVAN_BUILD_NUMBER); }};
    // A screenshot keeps its local cache to itself as well.
    QTemporaryDir screenshotData;
    if (request)
        environment.databaseDirectory = screenshotData.path();
    // Runs after the root has gone (it is declared first): what the root left under way ends.
    struct SettleAtExit
    {
        ~SettleAtExit() { settlePendingWork(); }
    } settleAtExit;
    InboxApp root(environment);

    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &root, [&root](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            root.onResumed();
    });

    QQmlApplicationEngine engine;
    prepareInterface(engine, root, QString());
    if (request) {
        Theme::instance()->setForced(request->theme);
        ScreenRegistry::instance()->force(request->screen);
    }
    engine.load(QUrl(QString::fromLatin1(mainQmlUrl)));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (window)
        StartupTrace::instance()->watch(window);
    if (request && window) {
        window->resize(request->size);
        root.start();
        return takeScreenshot(window, root, *request);
    }
    if (window)
        rememberWindowSize(*window, *preferences);
    TrayItem tray(QDBusConnection::sessionBus(), QImage(QStringLiteral(":/assets/mark.png")));
    tray.start();
    DesktopPresence presence({&root, &instance, &tray, &desktop, preferences.get()});
    // Closing the window is the presence's to decide; the loop ends through its orderly quit.
    app.setQuitOnLastWindowClosed(false);
    presence.attach(window);
    if (SingleInstance::plausibleConversationId(askedConversation))
        presence.requestConversation(askedConversation);
    // Old voice notes go once the loop runs; only the app's own cache folder is looked at.
    QTimer::singleShot(0, &app, [] {
        attachments::pruneOldRecordings(attachments::recordingsDirectory(), QDateTime::currentDateTime());
    });
    root.start();
    return app.exec();
}
