#include "clock.h"

#include <QTimer>

namespace {

class QtTimer final : public Clock::Timer
{
public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> fire)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer, std::move(fire));
        timer.start(delay);
    }

private:
    QTimer timer;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return std::make_unique<QtTimer>(delay, std::move(fire));
    }
};

} // namespace

Clock *Clock::system()
{
    static SystemClock clock;
    return &clock;
}
