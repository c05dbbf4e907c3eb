// The real frame, signed in, with the inbox on screen and one conversation open, left running
// against a service until it is killed. `./dev soak` starts it next to a simulating service and
// reads its resident memory from outside; this program only reports what it sees each minute.
//
//   tolvan_soak SERVICE_URL WHO DATA_DIR [FILL]     (the password comes from TOLVAN_PASSWORD)
//
// FILL replies are sent into the open conversation before the measure starts (default 0): a
// thread shorter than the window keeps gaining bubbles, glyphs and scene-graph batches until it
// fills the view and its cache, which is growth of what is shown rather than of what is kept.
//
// The session is made the way a stored one is restored (the keyring of a headless machine is not
// used); the desktop's notification side is left out, as there is no session bus to reach.

#include "api_client.h"
#include "app_setup.h"
#include "bench_wait.h"
#include "chat_store.h"
#include "inbox_app.h"
#include "local_zone.h"
#include "settings.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: tolvan_soak SERVICE_URL WHO DATA_DIR [FILL]\n");
        return 2;
    }
    pinLocalTimeZone();
    QGuiApplication app(argc, argv);
    ServiceConfig config;
    config.baseUrl = QUrl(QString::fromLocal8Bit(argv[1]));
    const QString who = QString::fromLocal8Bit(argv[2]);
    const QString dataDir = QString::fromLocal8Bit(argv[3]);
    bool fillOk = true;
    const int fill = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt(&fillOk) : 0;
    if (!fillOk || fill < 0) {
        std::fprintf(stderr, "soak: FILL must be a whole number\n");
        return 2;
    }
    MemoryPreferences preferences;
    MemorySecretStore secrets;
    {
        ApiClient signer(config, &preferences, &secrets);
        benchwait::awaitVoid(signer.signIn(who, qEnvironmentVariable("TOLVAN_PASSWORD")));
        if (!signer.token) {
            std::fprintf(stderr, "soak: sign-in failed\n");
            return 1;
        }
    }

    InboxApp::Environment env{config, &preferences, &secrets, [] { return QStringLiteral(TOLVAN_BUILD_NUMBER); }};
    env.databaseDirectory = dataDir;
    InboxApp root(env);
    QQmlApplicationEngine engine;
    prepareInterface(engine, root, dataDir + QStringLiteral("/images"));
    engine.load(QUrl(QString::fromLatin1(mainQmlUrl)));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    window->resize(1440, 900);
    window->show();
    root.start();
    benchwait::spin([&] { return root.chat() && !root.chat()->loadingConversations() && root.chat()->connected()
                                 && !root.chat()->conversations().isEmpty(); },
                    60000);
    ChatStore *chat = root.chat();
    if (!chat || chat->conversations().isEmpty()) {
        std::fprintf(stderr, "soak: the inbox did not load\n");
        return 1;
    }
    // Opened as a tapped notification opens it: the thread takes events too.
    const QString openId = chat->conversations().first().id;
    emit root.conversationRequested(openId);
    benchwait::spin([&] { return chat->openId() == openId && !chat->messages().isEmpty(); }, 60000);
    if (fill > 0) {
        const qsizetype before = chat->messages().size();
        for (int i = 0; i < fill; ++i) {
            const SendOutcome sent = benchwait::await(
                chat->send(QStringLiteral("Noted, message %1: pick-up at the hotel lobby at 6:30, water and hats are on us.").arg(i + 1)));
            if (sent.kind != SendOutcome::Sent) {
                std::fprintf(stderr, "soak: reply %d was not sent: %s\n", i + 1, qPrintable(sent.text));
                return 1;
            }
        }
        benchwait::spin([&] { return chat->messages().size() >= before + fill; }, 120000);
        if (chat->messages().size() < before + fill) {
            std::fprintf(stderr, "soak: the filled thread holds %lld messages, not %lld\n",
                         (long long)chat->messages().size(), (long long)(before + fill));
            return 1;
        }
    }
    std::printf("soak: ready, %lld conversations\n", (long long)chat->conversations().size());
    std::fflush(stdout);

    QTimer minute;
    minute.setInterval(60000);
    QObject::connect(&minute, &QTimer::timeout, [&] {
        ChatStore *c = root.chat();
        if (!c)
            return;
        std::printf("soak: conversations %lld, unread %d, open thread %lld messages, stream %s\n",
                    (long long)c->conversations().size(), c->totalUnread(), (long long)c->messages().size(),
                    c->connected() ? "up" : "down");
        std::fflush(stdout);
    });
    minute.start();
    return app.exec();
}
