#pragma once

#include "realtime_io.h"

#include <QDateTime>
#include <QList>

// A clock whose time moves only when the test says so; its one timer fires when the time passes
// its deadline (advance) or on demand (fire).
class FakeRealtimeClock : public RealtimeClock
{
public:
    QDateTime now() const override { return fixed.addMSecs(elapsedMs); }
    void start(std::chrono::milliseconds delay, std::function<void()> f) override
    {
        delays << int(delay.count());
        deadline = elapsedMs + delay.count();
        pending = std::move(f);
    }
    void cancel() override { pending = nullptr; }
    bool armed() const { return bool(pending); }
    void fire()
    {
        if (auto f = std::exchange(pending, nullptr))
            f();
    }
    void advance(qint64 ms)
    {
        elapsedMs += ms;
        if (pending && deadline <= elapsedMs)
            fire();
    }

    QDateTime fixed = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 12, 437));
    qint64 elapsedMs = 0;
    qint64 deadline = 0;
    QList<int> delays;
    std::function<void()> pending;
};
