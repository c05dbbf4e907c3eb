/*
 * Runs coroutines nobody waits for and drains outstanding work before shut-down. A started task is
 * wrapped in guarded(), which turns exceptions into log lines. settlePendingWork() pumps events by
 * hand, so that waiting coroutines can resume and end.
 */
#include "task.h"

#include "errors.h"
#include "local_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcTask, "tolvan.task", QtInfoMsg)

static QCoro::Task<void> guarded(QCoro::Task<void> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const SessionExpired &) {
        qCInfo(lcTask) << what << "ended: session expired";
    } catch (const ApiException &e) {
        qCInfo(lcTask) << what << "ended:" << e.message;
    } catch (const std::exception &e) {
        qCWarning(lcTask) << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcTask) << what << "failed with an unknown error";
    }
}

void fireAndForget(QCoro::Task<void> task, const char *what)
{
    // The returned task is dropped; the coroutine keeps itself alive until it ends. Only the
    // pointer `what` is kept, so its text must live that long, as a literal does.
    guarded(std::move(task), what);
}

void settlePendingWork(std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    // Quiet three rounds in a row: an answer that arrived may start one more step.
    for (int quiet = 0; quiet < 3 && clock.elapsed() < limit.count();) {
        QCoreApplication::sendPostedEvents();
        // processEvents() alone may leave deferred deletions waiting, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const bool busy = LocalStore::jobsInFlight() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0;
        // Work seen in any round restarts the count: after quiet, quiet, busy, three more quiet
        // rounds are needed.
        quiet = busy ? 0 : quiet + 1;
        if (busy)
            QThread::msleep(1);
    }
}
