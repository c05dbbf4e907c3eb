#include "clock.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

class QtTimer final : public Clock::Timer
{
public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> fire) : timer(new QTimer(QCoreApplication::instance()))
    {
        // A back-off adds a few hundred milliseconds of jitter; a coarse timer would round it away.
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(fire));
        timer->start(delay);
    }
    ~QtTimer() override
    {
        timer->stop();
        // The timer may be the sender whose timeout is running right now.
        timer->deleteLater();
    }

private:
    QTimer *timer;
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
