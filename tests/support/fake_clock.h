/*
 * Lets a test drive code that waits on a Clock without real time passing. singleShot adds an entry
 * to a pending list and returns a handle to that same entry; advance and fire pick the earliest
 * live entry through next and call it through run.
 */
#pragma once

#include "clock.h"

#include <QList>
#include <algorithm>
#include <memory>

// A clock that moves only when the test says so; due timers fire in order of their due time.
class FakeClock final : public Clock
{
public:
    QDateTime now() const override { return current; }
    void setNow(const QDateTime &time) { current = time; }

    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        delays << int(delay.count());
        auto entry = std::make_shared<Entry>(Entry{current.addMSecs(delay.count()), std::move(fire), true});
        pending.append(entry);
        return std::make_unique<Handle>(entry);
    }

    // Timers started by a callback fire in the same call if due: a 2 s timer that rearms itself
    // runs at 2 s and 4 s of a 5 s advance, and the one due at 6 s stays pending.
    void advance(std::chrono::milliseconds by)
    {
        const QDateTime until = current.addMSecs(by.count());
        while (std::shared_ptr<Entry> entry = next()) {
            if (entry->due > until)
                break;
            // setNow can leave a timer overdue; its earlier due time must not turn the clock back.
            current = std::max(current, entry->due);
            run(entry);
        }
        current = until;
    }

    // Fires the earliest pending timer now, without moving the time; false when none is pending.
    bool fire()
    {
        std::shared_ptr<Entry> entry = next();
        if (!entry)
            return false;
        run(entry);
        return true;
    }

    int pendingTimers() const
    {
        return int(std::count_if(pending.cbegin(), pending.cend(), [](const auto &e) { return e->alive; }));
    }

    // Every delay asked for, in order.
    QList<int> delays;

private:
    struct Entry
    {
        QDateTime due;
        std::function<void()> fire;
        bool alive;
    };
    struct Handle final : Timer
    {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        // Dropping the handle cancels the timer; next() sweeps the dead entry out later.
        ~Handle() override { entry->alive = false; }
        std::shared_ptr<Entry> entry;
    };

    std::shared_ptr<Entry> next()
    {
        pending.removeIf([](const std::shared_ptr<Entry> &e) { return !e->alive; });
        auto it = std::min_element(pending.begin(), pending.end(), [](const auto &a, const auto &b) { return a->due < b->due; });
        return it == pending.end() ? nullptr : *it;
    }
    void run(const std::shared_ptr<Entry> &entry)
    {
        // Retired before the call, so the callback can start a new timer or drop its own handle.
        pending.removeOne(entry);
        entry->alive = false;
        entry->fire();
    }

    QDateTime current = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    QList<std::shared_ptr<Entry>> pending;
};
