// Start-up with a large cached inbox, its resident memory, and the cost of realtime messages on the
// visible inbox.
//
// The parent runs the stand-in service (answering 10,000 conversations) and writes the same
// 10,000 into the staff member's local cache; then it starts itself again as a child several
// times. Each child restores the session like the app does, loads the real frame on a real X
// display and reports: when the start screen ended and when the first frame with inbox rows was
// swapped (the app's own start-up trace, wall and processor time in between), its resident memory
// once settled, and the time to apply 1,000 realtime message events with the inbox on screen.
// Each run also starts a bare window with one button on the same display, as the reference for
// memory, and the app with one conversation cached and answered, to tell the frame's own memory
// from what the conversations add. The parent prints the medians and the spread.
//
// Without DISPLAY the parent starts its own Xvfb; --offscreen uses Qt's offscreen platform instead.
//
//   tolvan_bench_startup [runs] [--offscreen] [--start-only] [--conversations=N]   (default 5 runs, 10,000)
//
// --start-only leaves out the realtime messages: start-up and memory alone. TOLVAN_BENCH_APP_WRAPPER
// names a tool to run the app's child under (heaptrack, valgrind), with its options;
// TOLVAN_BENCH_END_SETTLED=1 then ends each child right after its figures, with nothing torn down,
// so that what the tool reports as never freed is what the settled window holds.

#include "api_client.h"
#include "local_zone.h"
#include "bench_data.h"
#include "bench_wait.h"
#include "app_setup.h"
#include "chat_store_access.h"
#include "clock.h"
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
#include <QQuickStyle>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {

// The inbox's size; --conversations changes it, for instance to 1 to see what the frame costs
// with almost no data.
int conversationCount = 10000;
constexpr int realtimeEvents = 1000;
const QString who = QStringLiteral("agent@tolvan.demo");
const QString password = QStringLiteral("bench-password-31");

using benchdata::iso;
using benchwait::await;
using benchwait::awaitVoid;
using benchwait::spin;

QJsonObject conversationObject(int i, qint64 now) { return benchdata::conversation(i, 0, now); }

// One field of /proc/self/status in kB; -1 when it cannot be read.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 residentKb() { return statusKb("VmRSS"); }

// With TOLVAN_BENCH_SMAPS set to a folder, the settled child leaves its memory map there, one file per
// process, to see which mappings the resident memory is in.
void keepMemoryMap(const char *label)
{
    const QString folder = qEnvironmentVariable("TOLVAN_BENCH_SMAPS");
    if (folder.isEmpty())
        return;
    QFile in(QStringLiteral("/proc/self/smaps"));
    QFile out(QStringLiteral("%1/%2.%3.smaps").arg(folder, QLatin1String(label)).arg(QCoreApplication::applicationPid()));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.readAll());
}

void endIfAsked()
{
    if (qEnvironmentVariableIsSet("TOLVAN_BENCH_END_SETTLED"))
        _exit(0);
}

// Where the resident memory is: the heap in use, free but still held, and in large mapped blocks
// (all arenas); anonymous pages in all; mapped files.
QByteArray memoryBreakdown()
{
    const struct mallinfo2 heap = mallinfo2();
    return QStringLiteral("heap_kb=%1 heap_free_kb=%4 heap_mapped_kb=%5 anon_kb=%2 file_kb=%3")
        .arg(qint64(heap.uordblks / 1024))
        .arg(statusKb("RssAnon"))
        .arg(statusKb("RssFile") + statusKb("RssShmem"))
        .arg(qint64(heap.fordblks / 1024))
        .arg(qint64(heap.hblkhd / 1024))
        .toLatin1();
}

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Processor time of the whole process and of the calling thread, at one moment.
struct CpuMark
{
    double process = 0;
    double thread = 0;
    static CpuMark now() { return {cpuMs(CLOCK_PROCESS_CPUTIME_ID), cpuMs(CLOCK_THREAD_CPUTIME_ID)}; }
};

// The system clock, marking the moment the start screen ends. The interface reacts to that before
// any handler connected from here would, so the mark comes from the clock: the root reads the time
// when restoring begins and again when it is done, then waits for what is left of the minimum.
// The end of that first wait is the mark; when restoring took longer than the minimum, nothing is
// waited for and the second reading is.
class MarkingClock final : public Clock
{
public:
    std::function<void()> onStartScreenEnded;

    QDateTime now() const override
    {
        if (++readings == 2 && onStartScreenEnded)
            onStartScreenEnded();
        return Clock::system()->now();
    }
    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        if (!asked) {
            asked = true;
            fire = [this, fire = std::move(fire)] {
                if (onStartScreenEnded)
                    onStartScreenEnded();
                fire();
            };
        }
        return Clock::system()->singleShot(delay, std::move(fire));
    }

private:
    mutable int readings = 0;
    bool asked = false;
};

// The reference: a window with one button in the app's style, settled as long as the app is.
int bareChild(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "ApplicationWindow { width: 1440; height: 900; visible: true\n"
                    "  Button { anchors.centerIn: parent; text: \"OK\" } }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 2;
    bool drawn = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    spin([&] { return drawn; }, 60000);
    const qint64 firstFrame = StartupTrace::sinceProcessStart();
    spin([] { return false; }, 1500);
    keepMemoryMap("bare");
    std::printf("first_frame_ms=%lld rss_kb=%lld %s\n", (long long)firstFrame, (long long)residentKb(),
                memoryBreakdown().constData());
    std::fflush(stdout);
    if (drawn)
        endIfAsked();
    return drawn ? 0 : 3;
}

int child(int argc, char **argv)
{
    // As the app does at start.
    pinLocalTimeZone();
    QGuiApplication app(argc, argv);
    ServiceConfig config;
    config.baseUrl = QUrl(QString::fromLocal8Bit(argv[2]));
    const QString dataDir = QString::fromLocal8Bit(argv[3]);
    conversationCount = QByteArray(argv[4]).toInt();
    const bool startOnly = argc >= 6 && qstrcmp(argv[5], "--start-only") == 0;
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
    MarkingClock clock;
    env.clock = &clock;
    InboxApp root(env);
    QQmlApplicationEngine engine;
    prepareInterface(engine, root, dataDir + QStringLiteral("/images"));
    qint64 firstFrame = -1, firstRows = -1, splashEnd = -1;
    CpuMark atSplashEnd, atRows;
    // The longest wait between two frames while the start screen shows: work done under it must not
    // stall its animation for long.
    // Frames are swapped on the render thread.
    QElapsedTimer sinceFrame;
    std::atomic<qint64> splashGap = 0;
    std::atomic<bool> splashOver = false;
    clock.onStartScreenEnded = [&] {
        splashOver = true;
        atSplashEnd = CpuMark::now();
        splashEnd = StartupTrace::sinceProcessStart() - signInMs;
    };
    QObject::connect(StartupTrace::instance(), &StartupTrace::firstFrame, [&](qint64 ms) { firstFrame = ms - signInMs; });
    QObject::connect(StartupTrace::instance(), &StartupTrace::firstRowsFrame, [&](qint64 ms) {
        atRows = CpuMark::now();
        firstRows = ms - signInMs;
    });
    engine.load(QUrl(QString::fromLatin1(mainQmlUrl)));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 2;
    StartupTrace::instance()->watch(window);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (!splashOver && sinceFrame.isValid())
            splashGap = std::max(splashGap.load(), sinceFrame.elapsed());
        sinceFrame.start();
    }, Qt::DirectConnection);
    window->resize(1440, 900);
    root.start();
    spin([&] { return firstRows >= 0; }, 60000);
    // Settled: the service's answer has replaced the cached list and nothing is pending.
    spin([&] { return root.chat() && !root.chat()->loadingConversations() && root.chat()->connected(); }, 60000);
    spin([] { return false; }, 1500);
    const qint64 rss = residentKb();
    const QByteArray memory = memoryBreakdown();
    keepMemoryMap("app");
    // How much of it is freed heap the allocator has not given back: shown, never counted.
    QElapsedTimer trimming;
    trimming.start();
    malloc_trim(0);
    const double trimMs = trimming.nsecsElapsed() / 1e6;
    const qint64 rssTrimmed = residentKb();
    const QByteArray startFigures = QStringLiteral("first_frame_ms=%1 splash_end_ms=%2 rows_ms=%3 after_splash_ms=%4 "
                                                   "after_splash_cpu_ms=%5 after_splash_main_cpu_ms=%6 rss_kb=%7 "
                                                   "rss_after_trim_kb=%8 splash_gap_ms=%9 trim_ms=%10 ")
                                        .arg(firstFrame)
                                        .arg(splashEnd)
                                        .arg(firstRows)
                                        .arg(firstRows - splashEnd)
                                        .arg(atRows.process - atSplashEnd.process, 0, 'f', 1)
                                        .arg(atRows.thread - atSplashEnd.thread, 0, 'f', 1)
                                        .arg(rss)
                                        .arg(rssTrimmed)
                                        .arg(splashGap.load())
                                        .arg(trimMs, 0, 'f', 2)
                                        .toLatin1()
        + memory;
    ChatStore *chat = root.chat();
    if (startOnly) {
        std::printf("%s rows=%lld\n", startFigures.constData(), (long long)chat->conversations().size());
        std::fflush(stdout);
        endIfAsked();
        return 0;
    }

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
    std::printf("%s burst_ms=%lld events_ms=%lld rows=%lld\n", startFigures.constData(), (long long)burstMs,
                (long long)eventsMs, (long long)chat->conversations().size());
    std::fflush(stdout);
    return 0;
}

// Median with the lowest and highest of the runs.
struct Spread
{
    double median = 0, low = 0, high = 0;
};

Spread spread(QList<double> v)
{
    if (v.isEmpty())
        return {};
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return {n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2, v.first(), v.last()};
}

QString shown(const Spread &s, int decimals = 0)
{
    return QStringLiteral("%1 (%2..%3)").arg(s.median, 0, 'f', decimals).arg(s.low, 0, 'f', decimals).arg(s.high, 0, 'f', decimals);
}

using Figures = QHash<QByteArray, double>;

// Runs one child to its end and reads the key=value pairs it printed.
std::optional<Figures> runChild(const QStringList &arguments, const QProcessEnvironment &environment, const char *label, int run)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setProcessEnvironment(environment);
    // TOLVAN_BENCH_APP_WRAPPER runs the app's child under a tool, e.g. "heaptrack -o /tmp/app".
    const QStringList wrapper = qEnvironmentVariable("TOLVAN_BENCH_APP_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!wrapper.isEmpty() && arguments.value(0) == QStringLiteral("--child"))
        p.start(wrapper.first(), wrapper.mid(1) + QStringList{QCoreApplication::applicationFilePath()} + arguments);
    else
        p.start(QCoreApplication::applicationFilePath(), arguments);
    spin([&] { return p.state() == QProcess::NotRunning; }, 180000);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    // The app's trace may print lines of its own; the figures are the last line.
    const QByteArray out = p.readAllStandardOutput().trimmed();
    const QByteArray figures = out.mid(out.lastIndexOf('\n') + 1);
    std::printf("run %d %s: %s\n", run, label, out.constData());
    std::fflush(stdout);
    Figures v;
    for (const QByteArray &pair : figures.split(' ')) {
        const int eq = pair.indexOf('=');
        if (eq > 0)
            v.insert(pair.left(eq), pair.mid(eq + 1).toDouble());
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || v.isEmpty())
        return std::nullopt;
    return v;
}

// An X server of our own on a free display, ended with the benchmark.
struct OwnXServer
{
    QProcess server;
    QString display;

    bool start()
    {
        // Xvfb writes the display number it took to the given descriptor: its standard output here.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        if (!server.waitForStarted(10000))
            return false;
        spin([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }, 20000);
        const QByteArray number = server.readLine().trimmed();
        if (number.isEmpty())
            return false;
        display = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    ~OwnXServer()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
            server.waitForFinished();
        }
    }
};

// A stand-in service answering `count` conversations, and a staff member's local cache holding the same.
struct Inbox
{
    std::unique_ptr<TolvanService> service;
    QTemporaryDir data;
    int count = 0;

    static std::unique_ptr<Inbox> prepare(int count)
    {
        auto inbox = std::make_unique<Inbox>();
        inbox->count = count;
        ServiceOptions options;
        options.demoPassword = password;
        inbox->service = std::make_unique<TolvanService>(options);
        if (inbox->service->start() == 0)
            return nullptr;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QJsonArray all;
        QList<QJsonObject> objects;
        for (int i = 0; i < count; ++i) {
            all.append(conversationObject(i, now));
            objects.append(all.last().toObject());
        }
        const QByteArray body = QJsonDocument(QJsonObject{{"conversations", all}, {"incremental", false}, {"syncedAt", iso(now)}})
                                    .toJson(QJsonDocument::Compact);
        inbox->service->injectFault({ServiceFault::Respond, QStringLiteral("/api/conversations"), "GET", 200, 0, 1000000, body});

        ServiceConfig config;
        config.baseUrl = inbox->service->url();
        MemoryPreferences preferences;
        MemorySecretStore secrets;
        ApiClient api(config, &preferences, &secrets);
        awaitVoid(api.signIn(who, password));
        std::shared_ptr<LocalStore> store = await(LocalStore::open(api.staff->id, inbox->data.path()));
        if (!store)
            return nullptr;
        awaitVoid(store->saveConversations(objects, true));
        awaitVoid(store->close());
        return inbox;
    }

    QStringList childArguments(bool startOnly) const
    {
        QStringList arguments{QStringLiteral("--child"), service->url().toString(), data.path(), QString::number(count)};
        if (startOnly)
            arguments << QStringLiteral("--start-only");
        return arguments;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--bare") == 0)
        return bareChild(argc, argv);

    QCoreApplication app(argc, argv);
    int runs = 5;
    bool offscreen = false;
    bool startOnly = false;
    for (const QString &a : app.arguments().mid(1)) {
        if (a == QStringLiteral("--offscreen"))
            offscreen = true;
        else if (a == QStringLiteral("--start-only"))
            startOnly = true;
        else if (a.startsWith(QStringLiteral("--conversations=")))
            conversationCount = std::max(1, a.section(QLatin1Char('='), 1).toInt());
        else if (a.toInt() > 0)
            runs = a.toInt();
    }

    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    OwnXServer ownServer;
    QString platform;
    if (offscreen) {
        childEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        platform = QStringLiteral("offscreen");
    } else {
        QString display = qEnvironmentVariable("DISPLAY");
        if (display.isEmpty()) {
            if (!ownServer.start()) {
                std::fprintf(stderr, "no DISPLAY and Xvfb could not be started; --offscreen runs without one\n");
                return 1;
            }
            display = ownServer.display;
        }
        childEnvironment.insert(QStringLiteral("DISPLAY"), display);
        childEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        platform = QStringLiteral("xcb on display %1%2").arg(display, ownServer.display.isEmpty() ? QString() : QStringLiteral(" (own Xvfb)"));
    }

    // The inbox measured, and the same frame with one conversation: what the frame costs with
    // almost no data, so that the data's own share of the memory shows.
    const std::unique_ptr<Inbox> inbox = Inbox::prepare(conversationCount);
    const std::unique_ptr<Inbox> single = Inbox::prepare(1);
    if (!inbox || !single)
        return 1;

    std::printf("platform: %s\n", qPrintable(platform));
    QList<double> frame, splash, gaps, rows, afterSplash, afterCpu, afterMainCpu, rss, trimmed, bareRss, ratioRss, bursts, events;
    QList<double> fileRss, bareFileRss, singleRss, ratioSingle;
    for (int run = 1; run <= runs; ++run) {
        // The references first, so that all see the same moment of the machine's load.
        const std::optional<Figures> bare = runChild({QStringLiteral("--bare")}, childEnvironment, "bare window", run);
        const std::optional<Figures> one = runChild(single->childArguments(true), childEnvironment, "app, one conversation", run);
        const std::optional<Figures> v = runChild(inbox->childArguments(startOnly), childEnvironment, "app", run);
        if (!v || v->value("rows_ms", -1) < 0 || v->value("splash_end_ms", -1) < 0) {
            std::printf("run %d gave no figures\n", run);
            continue;
        }
        frame << v->value("first_frame_ms");
        splash << v->value("splash_end_ms");
        gaps << v->value("splash_gap_ms");
        rows << v->value("rows_ms");
        afterSplash << v->value("after_splash_ms");
        afterCpu << v->value("after_splash_cpu_ms");
        afterMainCpu << v->value("after_splash_main_cpu_ms");
        rss << v->value("rss_kb") / 1024.0;
        trimmed << v->value("rss_after_trim_kb") / 1024.0;
        if (v->contains("burst_ms")) {
            bursts << v->value("burst_ms");
            events << v->value("events_ms");
        }
        fileRss << v->value("file_kb") / 1024.0;
        if (bare && bare->value("rss_kb") > 0) {
            bareRss << bare->value("rss_kb") / 1024.0;
            bareFileRss << bare->value("file_kb") / 1024.0;
            ratioRss << v->value("rss_kb") / bare->value("rss_kb");
        }
        if (one && one->value("rss_kb") > 0) {
            singleRss << one->value("rss_kb") / 1024.0;
            ratioSingle << v->value("rss_kb") / one->value("rss_kb");
        }
    }
    const double rowsTarget = 120;
    const double rssTarget = 1.15;
    const Spread after = spread(afterSplash), cpu = spread(afterCpu), mainCpu = spread(afterMainCpu);
    const Spread memory = spread(rss), bareMemory = spread(bareRss), memoryRatio = spread(ratioRss);
    std::printf("\n%lld runs, %d cached conversations, %s; median (lowest..highest):\n", (long long)rows.size(),
                conversationCount, qPrintable(platform));
    std::printf("  first frame                 %s ms after process start (the set-up's sign-in taken off)\n",
                qPrintable(shown(spread(frame))));
    std::printf("  start screen ends           %s ms after process start\n", qPrintable(shown(spread(splash))));
    std::printf("  longest gap between frames while the start screen shows: %s ms\n", qPrintable(shown(spread(gaps))));
    std::printf("  first frame with rows       %s ms after process start\n", qPrintable(shown(spread(rows))));
    std::printf("  start-up to rows, from the end of the start screen:\n");
    std::printf("    wall                      %s ms   target %.0f ms   ratio %.2f\n", qPrintable(shown(after)), rowsTarget,
                after.median / rowsTarget);
    std::printf("    processor, whole process  %s ms   target %.0f ms   ratio %.2f\n", qPrintable(shown(cpu, 1)),
                rowsTarget, cpu.median / rowsTarget);
    std::printf("    processor, main thread    %s ms   target %.0f ms   ratio %.2f\n", qPrintable(shown(mainCpu, 1)),
                rowsTarget, mainCpu.median / rowsTarget);
    std::printf("  resident memory once settled:\n");
    std::printf("    app, rows on screen       %s MB\n", qPrintable(shown(memory, 1)));
    std::printf("    bare window, one button   %s MB (reference)\n", qPrintable(shown(bareMemory, 1)));
    std::printf("    ratio, each run's pair    %s   target %.2f\n", qPrintable(shown(memoryRatio, 2)), rssTarget);
    // Mapped files (libraries, fonts, the ICU data) count in full; what is left of the target for
    // everything else is this much.
    std::printf("    app's mapped files        %s MB, the bare window's %s MB; the target leaves %.1f MB for the rest "
                "(the bare window's own rest: %.1f MB)\n",
                qPrintable(shown(spread(fileRss), 1)), qPrintable(shown(spread(bareFileRss), 1)),
                rssTarget * bareMemory.median - spread(fileRss).median, bareMemory.median - spread(bareFileRss).median);
    std::printf("    app, one conversation     %s MB (the frame with almost no data)\n", qPrintable(shown(spread(singleRss), 1)));
    std::printf("    ratio to it               %s   (what %d conversations add)\n", qPrintable(shown(spread(ratioSingle), 2)),
                conversationCount);
    std::printf("    app after malloc_trim     %s MB (not counted: what the allocator held but had freed)\n",
                qPrintable(shown(spread(trimmed), 1)));
    if (bursts.isEmpty())
        return rows.isEmpty() ? 1 : 0;
    const Spread burst = spread(bursts), each = spread(events);
    std::printf("  %d realtime messages in one burst, then a frame: %s ms (%.2f ms each)\n", realtimeEvents,
                qPrintable(shown(burst)), burst.median / realtimeEvents);
    std::printf("  %d realtime messages one at a time, redraw between: %s ms (%.2f ms each)\n", realtimeEvents,
                qPrintable(shown(each)), each.median / realtimeEvents);
    return rows.isEmpty() ? 1 : 0;
}
