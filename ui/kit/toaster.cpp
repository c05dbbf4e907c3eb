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

Toaster::Toaster(QObject *parent) : QObject(parent)
{
    timer.setSingleShot(true);
    // A coarse timer may fire a little early; a toast gets its whole time.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &Toaster::hide);
}

void Toaster::notify(const QString &message, int tone)
{
    // The toast that is showing goes at once; the new one gets its full time.
    timer.stop();
    isShowing = true;
    text = message;
    currentTone = qBound(0, tone, int(Tones::Danger));
    ++count;
    timer.start(showMs);
    emit changed();
}

void Toaster::notifyFor(const QString &message, int ms)
{
    notify(message, Tones::Neutral);
    timer.start(qMax(0, ms));
}

void Toaster::hide()
{
    timer.stop();
    if (!isShowing)
        return;
    isShowing = false;
    emit changed();
}
