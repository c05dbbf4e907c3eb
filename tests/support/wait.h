/*
 * Lets ordinary test code block on a coroutine. waitTask starts runToEnd, which puts the result or
 * the exception into waitTask's own locals, sets done and quits the loop; waitTask then rethrows
 * or returns.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

// Runs the event loop until the task ends and rethrows what it threw. (QCoro::waitFor never
// returns when the task throws.)
namespace detail {
template<typename T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, QEventLoop &loop, bool &done, std::exception_ptr &error,
                           std::optional<T> &result)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        // Kept rather than let out, so that done and quit() are reached after a failure too.
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> runToEnd(QCoro::Task<void> task, QEventLoop &loop, bool &done, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

template<typename T>
T waitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    auto runner = detail::runToEnd(std::move(task), loop, done, error, result);
    // A task that never suspends has ended by now, and its quit() came before exec(), where it has
    // no effect; entering the loop would hang.
    if (!done)
        loop.exec();
    // Must come before the return, because result is empty when the task threw.
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void waitTask(QCoro::Task<void> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto runner = detail::runToEnd(std::move(task), loop, done, error);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}
