#include "kit/toaster.h"

#include <QGuiApplication>

Toaster *Toaster::instance()
{
    static Toaster *theInstance = nullptr;
    if (!theInstance)
        theInstance = new Toaster(qApp);
    return theInstance;
}

Toaster *Toaster::create(QQmlEngine *, QJSEngine *)
{
    Toaster *t = instance();
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

Toaster::Toaster(QObject *parent) : QObject(parent) {}

void Toaster::setClock(Clock *c) { clock = c ? c : Clock::system(); }

int Toaster::remainingMs() const { return timer ? int(qMax<qint64>(0, clock->now().msecsTo(due))) : 0; }

void Toaster::hideAfter(int ms)
{
    // The system clock's timers are precise, so a toast gets its whole time.
    due = clock->now().addMSecs(ms);
    timer = clock->singleShot(std::chrono::milliseconds(ms), [this] { hide(); });
}

void Toaster::notify(const QString &message, int tone)
{
    // The toast that is showing goes at once; the new one gets its full time.
    timer.reset();
    isShowing = true;
    text = message;
    currentTone = qBound(0, tone, int(Tones::Danger));
    ++count;
    hideAfter(showMs);
    emit changed();
}

void Toaster::notifyFor(const QString &message, int ms)
{
    notify(message, Tones::Neutral);
    hideAfter(qMax(0, ms));
}

void Toaster::hide()
{
    timer.reset();
    if (!isShowing)
        return;
    isShowing = false;
    emit changed();
}
