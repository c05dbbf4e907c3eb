// Start-up with a large cached inbox, and the cost of realtime messages on the visible inbox.
//
// The parent runs the stand-in service (answering 10,000 conversations) and writes the same
// 10,000 into the staff member's local cache; then it starts itself again as a child several
// times. Each child restores the session like the app does, loads the real frame offscreen and
// reports: milliseconds from its start to the first frame and to the first frame with inbox rows
// (the app's own start-up trace), its resident memory once settled, and the time to apply 1,000
// realtime message events with the inbox on screen. The parent prints the medians.
//
//   tolvan_bench_startup [runs]        (default 5)

#include "api_client.h"
#include "local_zone.h"
#include "bench_data.h"
#include "bench_wait.h"
#include "app_setup.h"
#include "chat_store_access.h"
#include "inbox_app.h"
#include "local_store.h"
#include "service.h"
#include "settings.h"
#include "startup_trace.h"
#include "task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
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

constexpr int conversationCount = 10000;
constexpr int realtimeEvents = 1000;
const QString who = QStringLiteral("agent@tolvan.demo");
const QString password = QStringLiteral("bench-password-31");

using benchdata::iso;
using benchwait::await;
using benchwait::awaitVoid;
using benchwait::spin;

QJsonObject conversationObject(int i, qint64 now) { return benchdata::conversation(i, 0, now); }

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int child(int argc, char **argv)
{
    // As the app does at start.
    pinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ServiceConfig config;
    config.baseUrl = QUrl(QString::fromLocal8Bit(argv[2]));
    const QString dataDir = QString::fromLocal8Bit(argv[3]);
    MemoryPreferences preferences;
    MemorySecretStore secrets;
    // The stored session of an earlier run; its time is taken off the figures below.
    QElapsedTimer signingIn;
    signingIn.start();
    {
        ApiClient signer(config, &preferences, &secrets);
        awaitVoid(signer.signIn(who, password));
    }
    const qint64 signInMs = signingIn.elapsed();

    InboxApp::Environment env{config, &preferences, &secrets, [] { return QStringLiteral("1000"); }};
    env.databaseDirectory = dataDir;
    InboxApp root(env);
    QQmlApplicationEngine engine;
    prepareInterface(engine, root, dataDir + QStringLiteral("/images"));
    qint64 firstFrame = -1, firstRows = -1;
    QObject::connect(StartupTrace::instance(), &StartupTrace::firstFrame, [&](qint64 ms) { firstFrame = ms - signInMs; });
    QObject::connect(StartupTrace::instance(), &StartupTrace::firstRowsFrame, [&](qint64 ms) { firstRows = ms - signInMs; });
    engine.load(QUrl(QString::fromLatin1(mainQmlUrl)));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 2;
    StartupTrace::instance()->watch(window);
    window->resize(1440, 900);
    root.start();
    spin([&] { return firstRows >= 0; }, 60000);
    // Settled: the service's answer has replaced the cached list and nothing is pending.
    spin([&] { return root.chat() && !root.chat()->loadingConversations() && root.chat()->connected(); }, 60000);
    spin([] { return false; }, 1500);
    const qint64 rss = residentKb();

    // 1,000 customer messages, spread over the list, applied as the stream delivers them. First in
    // one burst (as when many arrive in one read) followed by the frame that shows them; then one
    // at a time, each followed by an event-loop turn in which the inbox may redraw.
    ChatStore *chat = root.chat();
    chat->setListeners({});
    auto deliver = [&](int i) {
        const int target = (i * 7919) % conversationCount;
        BenchAccess::deliver(*chat, RealtimeEvent{QStringLiteral("message"),
                                     QJsonObject{{"conversationId", QStringLiteral("cnv_%1").arg(target, 5, 10, QLatin1Char('0'))},
                                                 {"sender", "customer"},
                                                 {"text", QStringLiteral("Event %1").arg(i)}}});
    };
    auto nextFrame = [&] {
        bool drawn = false;
        const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
        window->update();
        spin([&] { return drawn; }, 5000);
        QObject::disconnect(c);
    };
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < realtimeEvents; ++i)
        deliver(i);
    nextFrame();
    const qint64 burstMs = burst.elapsed();
    QElapsedTimer events;
    events.start();
    for (int i = 0; i < realtimeEvents; ++i) {
        deliver(realtimeEvents + i);
        QCoreApplication::processEvents();
    }
    nextFrame();
    const qint64 eventsMs = events.elapsed();
    std::printf("first_frame_ms=%lld rows_ms=%lld rss_kb=%lld burst_ms=%lld events_ms=%lld rows=%lld\n",
                (long long)firstFrame, (long long)firstRows, (long long)rss, (long long)burstMs, (long long)eventsMs,
                (long long)chat->conversations().size());
    std::fflush(stdout);
    return 0;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : (v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc >= 2 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    ServiceOptions options;
    options.demoPassword = password;
    TolvanService service(options);
    if (service.start() == 0)
        return 1;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QJsonArray all;
    QList<QJsonObject> objects;
    for (int i = 0; i < conversationCount; ++i) {
        all.append(conversationObject(i, now));
        objects.append(all.last().toObject());
    }
    const QByteArray body = QJsonDocument(QJsonObject{{"conversations", all}, {"incremental", false}, {"syncedAt", iso(now)}})
                                .toJson(QJsonDocument::Compact);
    service.injectFault({ServiceFault::Respond, QStringLiteral("/api/conversations"), "GET", 200, 0, 1000000, body});

    QTemporaryDir data;
    ServiceConfig config;
    config.baseUrl = service.url();
    MemoryPreferences preferences;
    MemorySecretStore secrets;
    ApiClient api(config, &preferences, &secrets);
    awaitVoid(api.signIn(who, password));
    std::shared_ptr<LocalStore> store = await(LocalStore::open(api.staff->id, data.path()));
    if (!store)
        return 1;
    awaitVoid(store->saveConversations(objects, true));
    awaitVoid(store->close());

    QList<double> frame, rows, rss, bursts, events;
    for (int run = 0; run < runs; ++run) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), service.url().toString(), data.path()});
        spin([&] { return p.state() == QProcess::NotRunning; }, 180000);
        const QByteArray out = p.readAllStandardOutput().trimmed();
        std::printf("run %d: %s\n", run + 1, out.constData());
        QHash<QByteArray, double> v;
        for (const QByteArray &pair : out.split(' ')) {
            const int eq = pair.indexOf('=');
            if (eq > 0)
                v.insert(pair.left(eq), pair.mid(eq + 1).toDouble());
        }
        if (!v.contains("rows_ms") || v.value("rows_ms") < 0) {
            std::printf("run %d gave no figures\n", run + 1);
            continue;
        }
        frame << v.value("first_frame_ms");
        rows << v.value("rows_ms");
        rss << v.value("rss_kb") / 1024.0;
        bursts << v.value("burst_ms");
        events << v.value("events_ms");
    }
    std::printf("median of %lld runs, %d cached conversations:\n", (long long)rows.size(), conversationCount);
    std::printf("  first frame            %.0f ms after process start (the sign-in of the set-up taken off)\n", median(frame));
    std::printf("  first frame with rows  %.0f ms after process start (includes the 650 ms start screen)\n", median(rows));
    std::printf("  resident memory        %.1f MB once settled\n", median(rss));
    std::printf("  %d realtime messages in one burst, then a frame: %.0f ms (%.2f ms each)\n", realtimeEvents,
                median(bursts), median(bursts) / realtimeEvents);
    std::printf("  %d realtime messages one at a time, redraw between: %.0f ms (%.2f ms each)\n", realtimeEvents,
                median(events), median(events) / realtimeEvents);
    return 0;
}
