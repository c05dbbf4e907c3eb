#include "startup_trace.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// When /proc cannot be read: the moment this library was loaded, close to the process start.
struct LoadClock
{
    timespec at{};
    LoadClock() { clock_gettime(CLOCK_BOOTTIME, &at); }
};
const LoadClock loaded;

qint64 bootMs(const timespec &t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

}

qint64 StartupTrace::sinceProcessStart()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        // The command name may hold blanks; the fields after its closing parenthesis do not.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Field 22 of the line is the 20th after the name: the start in clock ticks since boot.
        bool ok = false;
        const qint64 ticks = fields.value(19).toLongLong(&ok);
        const long perSecond = sysconf(_SC_CLK_TCK);
        if (ok && perSecond > 0)
            return bootMs(now) - ticks * 1000 / perSecond;
    }
    return bootMs(now) - bootMs(loaded.at);
}

StartupTrace::StartupTrace(QObject *parent) : QObject(parent)
{
    print = qgetenv("TOLVAN_TRACE") == "1";
}

StartupTrace *StartupTrace::instance()
{
    static StartupTrace *one = new StartupTrace(qApp);
    return one;
}

StartupTrace *StartupTrace::create(QQmlEngine *, QJSEngine *)
{
    StartupTrace *t = instance();
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

void StartupTrace::watch(QQuickWindow *w)
{
    if (window)
        disconnect(window, nullptr, this, nullptr);
    window = w;
    if (!window)
        return;
    connect(window, &QQuickWindow::afterSynchronizing, this, &StartupTrace::synced, Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, this, &StartupTrace::frameDone, Qt::DirectConnection);
}

void StartupTrace::rowsShown()
{
    if (rowsPending.exchange(true))
        return;
    if (window)
        window->update();
}

void StartupTrace::synced()
{
    // The scene now holds what the interface had when it asked, rows included.
    if (rowsPending)
        rowsSynced = true;
}

void StartupTrace::frameDone()
{
    const qint64 ms = sinceProcessStart();
    const bool first = !framed.exchange(true);
    const bool rows = rowsSynced && !rowsFramed.exchange(true);
    if (first || rows)
        QMetaObject::invokeMethod(this, [this, first, rows, ms] { report(first, rows, ms); }, Qt::QueuedConnection);
}

void StartupTrace::report(bool first, bool rows, qint64 ms)
{
    if (first) {
        if (print) {
            std::printf("tolvan-trace: first frame %lld ms\n", static_cast<long long>(ms));
            std::fflush(stdout);
        }
        emit firstFrame(ms);
    }
    if (rows) {
        if (print) {
            std::printf("tolvan-trace: first inbox rows %lld ms\n", static_cast<long long>(ms));
            std::fflush(stdout);
        }
        emit firstRowsFrame(ms);
    }
}
