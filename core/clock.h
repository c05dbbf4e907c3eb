#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

// Wall time and one-shot timers, behind an interface so that a test can move time by hand. Every
// wait of a session (reconnect, typing hold, ringing, tile stamps, search debounce) goes through
// one of these.
class Clock
{
public:
    // A pending one-shot timer; destroying it cancels it.
    class Timer
    {
    public:
        virtual ~Timer() = default;
    };

    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Runs `fire` once after `delay` on the event loop, unless the returned timer is gone by then.
    // The system clock's timers are precise to the millisecond.
    virtual std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // The real clock of the process.
    static Clock *system();
};
