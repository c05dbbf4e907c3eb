// Opening a long thread held in the local cache, and scrolling it from end to end.
//
// The stand-in service runs in-process; the staff member's local cache holds a thread of 5,000
// messages (text in English and Arabic, links, pictures, templates) while the service's own answer
// for it is held back, so only the cached thread is drawn. The real frame is loaded offscreen at
// 1280 x 800. Each run opens another conversation and then the long one again, and measures from
// the moment the cached thread reaches the store to the first frame that shows its messages. Then
// the list is scrolled from the newest message to the oldest, 400 pixels per frame, and every frame
// is timed. Prints the median open time and the slowest scrolling frame.
//
//   tolvan_bench_thread [runs]        (default 7)

#include "api_client.h"
#include "local_zone.h"
#include "bench_wait.h"
#include "app_setup.h"
#include "chat_store.h"
#include "inbox_app.h"
#include "local_store.h"
#include "service.h"
#include "settings.h"
#include "task.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

constexpr int messageCount = 5000;
const QString longThread = QStringLiteral("cnv_001");
const QString otherThread = QStringLiteral("cnv_002");
const QString who = QStringLiteral("agent@tolvan.demo");
const QString password = QStringLiteral("bench-password-31");

using benchwait::await;
using benchwait::awaitVoid;
using benchwait::spin;

// The thread as the service answers it: one message a minute, ending now.
QJsonObject longAnswer()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QJsonArray messages;
    for (int i = 0; i < messageCount; ++i) {
        QJsonObject m{{"id", QStringLiteral("bench_%1").arg(i)},
                      {"direction", i % 3 == 0 ? "OUTBOUND" : "INBOUND"},
                      {"type", "TEXT"},
                      {"status", "READ"},
                      {"createdAt", QDateTime::fromMSecsSinceEpoch(now - qint64(messageCount - i) * 37 * 60000, QTimeZone::utc())
                                        .toString(Qt::ISODateWithMs)}};
        switch (i % 7) {
        case 0: m.insert("content", QStringLiteral("مرحبا، هل رحلة الصحراء متاحة يوم الجمعة؟ (%1)").arg(i)); break;
        case 1: m.insert("content", QStringLiteral("Details at www.tolvan.example/tours/%1 and https://maps.example/?q=23,58.").arg(i)); break;
        case 2: m.insert("type", "IMAGE"); m.insert("mediaUrl", "/media/none/camel.png"); m.insert("content", "Our camel"); break;
        case 3:
            m.insert("type", "TEMPLATE");
            m.insert("content", "Your desert tour is confirmed for Friday.");
            m.insert("buttons", QJsonArray{QJsonObject{{"text", "View booking"}, {"url", "https://tolvan.example/b"}}});
            break;
        default:
            m.insert("content", QStringLiteral("We are 4 adults and 2 children, is lunch included in the Wadi Shab trip? Message %1 "
                                               "with a longer text so that it wraps over two or three lines in the bubble.")
                                    .arg(i));
        }
        messages.append(m);
    }
    return QJsonObject{{"conversation", QJsonObject{{"id", longThread}, {"messages", messages}}},
                       {"session", QJsonObject{{"open", true}, {"hoursLeft", 20}}}};
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : (v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2);
}

int delegatesShown(QQuickItem *list)
{
    QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
    if (!content)
        return 0;
    return int(std::count_if(content->childItems().cbegin(), content->childItems().cend(),
                             [](QQuickItem *i) { return i->isVisible() && i->objectName().startsWith(QLatin1String("msg_")); }));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the app does at start.
    pinLocalTimeZone();
    QGuiApplication app(argc, argv);
    const int runs = argc >= 2 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;

    ServiceOptions options;
    options.demoPassword = password;
    TolvanService service(options);
    const quint16 port = service.start();
    if (port == 0)
        return 1;
    // The service's answer for the long thread never comes in time: only the cache is drawn.
    service.injectFault({.kind = ServiceFault::Delay, .pathPrefix = QStringLiteral("/api/conversations/") + longThread + "/messages",
                         .method = "GET", .delayMs = 600000, .count = 1000});

    QTemporaryDir data;
    ServiceConfig config;
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    MemoryPreferences preferences;
    MemorySecretStore secrets;
    QString staffId;
    {
        ApiClient signer(config, &preferences, &secrets);
        awaitVoid(signer.signIn(who, password));
        staffId = signer.staff->id;
    }
    {
        auto store = await(LocalStore::open(staffId, data.path()));
        awaitVoid(store->saveThread(longThread, longAnswer()));
        awaitVoid(store->close());
    }

    InboxApp::Environment env{config, &preferences, &secrets, [] { return QStringLiteral("1000"); }};
    env.databaseDirectory = data.path();
    InboxApp root(env);
    QQmlApplicationEngine engine;
    prepareInterface(engine, root, data.path() + QStringLiteral("/images"));
    engine.load(QUrl(QString::fromLatin1(mainQmlUrl)));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 2;
    window->resize(1280, 800);
    root.start();
    spin([&] { return root.chat() && !root.chat()->conversations().isEmpty() && window->findChild<QQuickItem *>("messageList"); }, 60000);
    ChatStore *chat = root.chat();
    QQuickItem *list = window->findChild<QQuickItem *>("messageList");
    QObject *shellState = window->findChild<QObject *>("shellState");
    if (!chat || !list || !shellState)
        return 3;

    QElapsedTimer clock;
    clock.start();
    qint64 cached = -1, shown = -1;
    QObject::connect(chat, &ChatStore::messagesReset, [&] {
        if (chat->openId() == longThread && chat->messages().size() >= messageCount && cached < 0)
            cached = clock.nsecsElapsed();
    });
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (cached >= 0 && shown < 0 && delegatesShown(list) > 0)
            shown = clock.nsecsElapsed();
    });

    QList<double> opens;
    for (int run = 0; run < runs; ++run) {
        QMetaObject::invokeMethod(shellState, "open", Q_ARG(QString, otherThread));
        spin([&] { return chat->openId() == otherThread && !chat->loadingThread(); }, 30000);
        cached = shown = -1;
        QMetaObject::invokeMethod(shellState, "open", Q_ARG(QString, longThread));
        spin([&] { return shown >= 0; }, 30000);
        if (shown < 0)
            return 4;
        opens << (shown - cached) / 1e6;
    }

    // From the newest message to the oldest, one step per frame.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QList<double> frames;
    for (int step = 0; step < 100000 && !list->property("atYBeginning").toBool(); ++step) {
        bool drawn = false;
        const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
        QElapsedTimer frame;
        frame.start();
        const double originY = list->property("originY").toDouble();
        list->setProperty("contentY", std::max(originY - 8, list->property("contentY").toDouble() - 400));
        window->update();
        spin([&] { return drawn; }, 5000);
        QObject::disconnect(c);
        frames << frame.nsecsElapsed() / 1e6;
    }
    const double slowest = frames.isEmpty() ? 0 : *std::max_element(frames.cbegin(), frames.cend());
    std::printf("messages=%d runs=%d open_median_ms=%.1f open_max_ms=%.1f scroll_frames=%lld scroll_median_ms=%.1f scroll_slowest_ms=%.1f\n",
                int(chat->messages().size()), runs, median(opens), *std::max_element(opens.cbegin(), opens.cend()),
                (long long)frames.size(), median(frames), slowest);
    return 0;
}
