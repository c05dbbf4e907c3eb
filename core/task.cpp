#include "task.h"

#include "errors.h"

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
    guarded(std::move(task), what);
}
