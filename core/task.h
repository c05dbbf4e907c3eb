#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTask)

// Starts a task nobody waits for. Whatever it throws is logged here so that an exception never
// reaches the event loop.
void fireAndForget(QCoro::Task<void> task, const char *what = "task");

template<typename T>
void fireAndForget(QCoro::Task<T> task, const char *what = "task")
{
    fireAndForget([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task)), what);
}
