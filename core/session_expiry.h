#pragma once

#include "errors.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <optional>
#include <type_traits>

Q_DECLARE_LOGGING_CATEGORY(lcChat)

// The answer of one awaited call whose failure the caller survives: the value, or none after a
// failure (logged). An expired session is held back so that the caller can first put its own
// flags right, then pass it on with passOnExpiry().
template<typename T>
struct Attempt
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    bool expired = false;

    void passOnExpiry() const
    {
        if (expired)
            throw SessionExpired();
    }
};

template<typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task, const char *what)
{
    Attempt<T> out;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out.value = true;
        } else {
            out.value = co_await std::move(task);
        }
    } catch (const SessionExpired &) {
        out.expired = true;
    } catch (const std::exception &e) {
        qCInfo(lcChat) << what << e.what();
    }
    co_return out;
}
