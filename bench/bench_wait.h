/*
 * Lets sequential code wait on coroutines: await and awaitVoid wrap a task in a coroutine that
 * records its end, and spin polls that record for up to two minutes.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <optional>

// Waiting in the benchmarks: the event loop turns until a condition holds or a task ends.
namespace benchwait {

// Success and timeout return alike, so a caller must test its condition again to tell them apart.
inline void spin(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QEventLoop loop;
        // Ends the nested loop after 5 ms; without it, exec() would not return to recheck done().
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T> *slot) -> QCoro::Task<void> { *slot = co_await std::move(t); };
    auto running = wrapper(std::move(task), &out);
    spin([&] { return out.has_value(); }, 120000);
    return *out;
}

inline void awaitVoid(QCoro::Task<void> task)
{
    bool done = false;
    auto wrapper = [](QCoro::Task<void> t, bool *flag) -> QCoro::Task<void> {
        co_await std::move(t);
        *flag = true;
    };
    auto running = wrapper(std::move(task), &done);
    spin([&] { return done; }, 120000);
}

} // namespace benchwait
