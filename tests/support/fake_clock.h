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

    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        auto entry = std::make_shared<Entry>(Entry{current.addMSecs(delay.count()), std::move(fire), true});
        pending.append(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(std::chrono::milliseconds by)
    {
        const QDateTime until = current.addMSecs(by.count());
        for (;;) {
            pending.removeIf([](const std::shared_ptr<Entry> &e) { return !e->alive; });
            auto next = std::min_element(pending.begin(), pending.end(),
                                         [](const auto &a, const auto &b) { return a->due < b->due; });
            if (next == pending.end() || (*next)->due > until)
                break;
            const std::shared_ptr<Entry> entry = *next;
            pending.erase(next);
            current = std::max(current, entry->due);
            entry->alive = false;
            entry->fire();
        }
        current = until;
    }

    int pendingTimers() const
    {
        return int(std::count_if(pending.cbegin(), pending.cend(), [](const auto &e) { return e->alive; }));
    }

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
        ~Handle() override { entry->alive = false; }
        std::shared_ptr<Entry> entry;
    };

    QDateTime current = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    QList<std::shared_ptr<Entry>> pending;
};
