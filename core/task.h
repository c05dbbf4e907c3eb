#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcTask)

// Starts a task nobody waits for. Whatever it throws is logged here so that an exception never
// reaches the event loop.
void fireAndForget(QCoro::Task<void> task, const char *what = "task");

// Lets work already under way end before a shut-down: store jobs and pooled parses finish, and the
// coroutines waiting on them resume and end instead of staying suspended. At most `limit` long.
void settlePendingWork(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

template<typename T>
void fireAndForget(QCoro::Task<T> task, const char *what = "task")
{
    fireAndForget([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task)), what);
}
