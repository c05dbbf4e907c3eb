// Kill runs for the outbox: starts the stand-in service, then for every run starts the headless
// client on a fresh data directory, kills it with SIGKILL at seeded random moments, starts it
// again on the same directory, lets the last start finish, and compares what the service holds
// with what was typed. Exits 1 when a typed reply never reached the service; duplicates (a kill
// after the service took a reply and before the row was deleted) are counted and printed.
//
//   crash_kill --service PATH --client PATH [--runs N] [--seed S] [--replies N] [--max-kills N]

#include "api_client.h"
#include "settings.h"
#include "wait.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

void out(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Runs the event loop until the process ends or `ms` pass; true when it ended.
bool waitForExit(QProcess &process, int ms)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    limit.start(ms);
    loop.exec();
    return process.state() == QProcess::NotRunning;
}

// Runs the event loop until the client says it has begun typing (true), or it ends, or `ms` pass.
// What it printed so far is gathered in `seenOut`.
bool waitForTyping(QProcess &process, int ms, QByteArray *seenOut)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool typing = false;
    QByteArray &seen = *seenOut;
    const auto look = [&] {
        seen += process.readAllStandardOutput();
        if (seen.contains("typing\n")) {
            typing = true;
            loop.quit();
        }
    };
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, look);
    look();
    if (!typing && process.state() != QProcess::NotRunning) {
        limit.start(ms);
        loop.exec();
    }
    return typing;
}

struct Service
{
    QProcess process;
    QUrl url;

    bool start(const QString &program, const QString &password)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo-password"), password});
        if (!process.waitForStarted(10000))
            return false;
        static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
        QByteArray seen;
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            seen += process.readAll();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(seen));
            if (m.hasMatch()) {
                url = QUrl(m.captured(1));
                return true;
            }
        }
        std::fprintf(stderr, "crash_kill: the service did not start:\n%s\n", seen.constData());
        return false;
    }

    ~Service()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};

struct Totals
{
    int runs = 0;
    int typed = 0;
    int lost = 0;
    int duplicated = 0;
    int kills = 0;
    int finishedBeforeKill = 0;
    int clientFailures = 0;
    int restartsWithQueued = 0;
    int queuedAtRestart = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kills the headless client at random moments and checks that no reply is lost."));
    parser.addHelpOption();
    const QCommandLineOption serviceOption({QStringLiteral("service")}, QStringLiteral("tolvan-service binary."), QStringLiteral("path"));
    const QCommandLineOption clientOption({QStringLiteral("client")}, QStringLiteral("crash_client binary."), QStringLiteral("path"));
    const QCommandLineOption runsOption({QStringLiteral("runs")}, QStringLiteral("Runs (default 5)."), QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption seedOption({QStringLiteral("seed")}, QStringLiteral("Seed (default: random, printed)."), QStringLiteral("n"));
    const QCommandLineOption repliesOption({QStringLiteral("replies")}, QStringLiteral("Replies per run (default 8)."), QStringLiteral("n"),
                                           QStringLiteral("8"));
    const QCommandLineOption killsOption({QStringLiteral("max-kills")}, QStringLiteral("Most kills per run (default 4)."), QStringLiteral("n"),
                                         QStringLiteral("4"));
    parser.addOptions({serviceOption, clientOption, runsOption, seedOption, repliesOption, killsOption});
    parser.process(app);

    const QString client = parser.value(clientOption);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int replies = std::max(1, parser.value(repliesOption).toInt());
    const int maxKills = std::max(1, parser.value(killsOption).toInt());
    const quint32 seed = parser.isSet(seedOption) ? parser.value(seedOption).toUInt() : QRandomGenerator::system()->generate();
    QRandomGenerator rng(seed);
    out(QStringLiteral("crash_kill: seed %1 (repeat with --seed %1), %2 runs, %3 replies each").arg(seed).arg(runs).arg(replies));

    // A throwaway password for this service only; the client reads it from its environment.
    const QString password = QStringLiteral("crash-") + QString::number(QRandomGenerator::system()->generate64(), 36);
    Service service;
    if (!service.start(parser.value(serviceOption), password))
        return 2;

    MemoryPreferences preferences;
    MemorySecretStore secrets;
    ServiceConfig config;
    config.baseUrl = service.url;
    ApiClient api(config, &preferences, &secrets);
    QStringList conversations;
    try {
        waitTask(api.signIn(QStringLiteral("agent@tolvan.demo"), password));
        for (const Conversation &c : waitTask(api.conversations()))
            conversations << c.id;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "crash_kill: cannot read the service: %s\n", e.what());
        return 2;
    }
    if (conversations.isEmpty())
        return 2;

    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVAN_CRASH_PASSWORD"), password);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));

    const auto startClient = [&](QProcess &p, int run, const QString &dir, const QString &conversation, const QString &tag) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(client, {QStringLiteral("--service"), service.url.toString(), QStringLiteral("--data"), dir,
                         QStringLiteral("--conversation"), conversation, QStringLiteral("--tag"), tag,
                         QStringLiteral("--replies"), QString::number(replies),
                         QStringLiteral("--seed"), QString::number(seed ^ quint32(run * 7919 + 1))});
        return p.waitForStarted(10000);
    };

    // One uninterrupted run measures the two parts of a client's life: starting (sign-in, store,
    // list, stream, the flush of what an earlier start left, the thread) and typing with its
    // flushes. A kill moment is drawn over both, the second part counted from the client's own
    // word that it began typing, so that a slow start does not push the kills out of the sends.
    int startMs = 0, typingMs = 0;
    {
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        const bool started = startClient(p, -1, root.filePath(QStringLiteral("calibration")), conversations.first(),
                                         QStringLiteral("calibration"));
        QByteArray said;
        const bool typing = started && waitForTyping(p, 60000, &said);
        startMs = int(timer.elapsed());
        if (!typing || !waitForExit(p, 60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "crash_kill: the client does not run to its end without kills\n");
            return 2;
        }
        typingMs = int(timer.elapsed()) - startMs;
    }
    out(QStringLiteral("crash_kill: an uninterrupted client starts in %1 ms and types and sends for %2 ms").arg(startMs).arg(typingMs));

    Totals totals;
    for (int run = 0; run < runs; ++run) {
        const QString dir = root.filePath(QStringLiteral("run-%1").arg(run));
        const QString conversation = conversations.at(run % conversations.size());
        const QString tag = QStringLiteral("crash %1/%2").arg(seed).arg(run);
        const int kills = 1 + int(rng.bounded(maxKills));
        int landed = 0;
        bool clientFailed = false;
        // Replies a start found queued by the start killed before it.
        const auto noteLeftovers = [&](QProcess &p, QByteArray said) {
            said += p.readAllStandardOutput();
            static const QRegularExpression queued(QStringLiteral("still queued (\\d+)"));
            const QRegularExpressionMatch m = queued.match(QString::fromUtf8(said));
            if (m.hasMatch() && m.captured(1).toInt() > 0) {
                totals.restartsWithQueued += 1;
                totals.queuedAtRestart += m.captured(1).toInt();
            }
        };
        for (int k = 0; k < kills && !clientFailed; ++k) {
            QProcess p;
            if (!startClient(p, run, dir, conversation, tag)) {
                clientFailed = true;
                break;
            }
            const int at = int(rng.bounded(startMs + typingMs + 1));
            bool ended = false;
            QByteArray said;
            if (at < startMs)
                ended = waitForExit(p, at);
            else
                ended = !waitForTyping(p, 60000, &said) || waitForExit(p, at - startMs);
            if (ended && waitForExit(p, 60000)) {
                // It finished first: the run has nothing left to do.
                ++totals.finishedBeforeKill;
                clientFailed = p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0;
                noteLeftovers(p, said);
                break;
            }
            p.kill();
            waitForExit(p, 10000);
            noteLeftovers(p, said);
            ++landed;
        }
        if (!clientFailed) {
            QProcess p;
            clientFailed = !startClient(p, run, dir, conversation, tag) || !waitForExit(p, 120000)
                || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0;
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                waitForExit(p, 10000);
            }
            noteLeftovers(p, QByteArray());
        }

        // What the service holds for this run's replies.
        QHash<QString, int> received;
        try {
            for (const Message &m : waitTask(api.conversationDetail(conversation)).messages) {
                if (m.content.startsWith(tag + QStringLiteral(" reply ")))
                    received[m.content] += 1;
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "crash_kill: cannot read the thread: %s\n", e.what());
            return 2;
        }
        int lost = 0, duplicated = 0;
        for (int i = 0; i < replies; ++i) {
            const int n = received.value(QStringLiteral("%1 reply %2").arg(tag).arg(i));
            if (n == 0)
                ++lost;
            duplicated += std::max(0, n - 1);
        }
        totals.runs += 1;
        totals.typed += replies;
        totals.lost += lost;
        totals.duplicated += duplicated;
        totals.kills += landed;
        totals.clientFailures += clientFailed ? 1 : 0;
        out(QStringLiteral("run %1: %2, %3 kills, lost %4, duplicated %5%6")
                .arg(run)
                .arg(conversation)
                .arg(landed)
                .arg(lost)
                .arg(duplicated)
                .arg(clientFailed ? QStringLiteral(", CLIENT FAILED") : QString()));
    }

    out(QStringLiteral("crash_kill: seed %1: %2 runs, %3 replies typed, %4 kills (%5 starts ended before their kill), "
                       "%6 starts found %7 replies still queued, lost %8, duplicated %9, client failures %10")
            .arg(seed)
            .arg(totals.runs)
            .arg(totals.typed)
            .arg(totals.kills)
            .arg(totals.finishedBeforeKill)
            .arg(totals.restartsWithQueued)
            .arg(totals.queuedAtRestart)
            .arg(totals.lost)
            .arg(totals.duplicated)
            .arg(totals.clientFailures));
    return totals.lost == 0 && totals.clientFailures == 0 ? 0 : 1;
}
