/*
 * Turns one progress value into eased part-animations. setProgress clamps and stores it, then
 * emits changed; the getters work their values out again through interval at each read, so the
 * progress is the only state.
 */
#include "splash/splash_clock.h"

#include <QPointF>

const QEasingCurve &SplashClock::easeOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

const QEasingCurve &SplashClock::easeOutCubic()
{
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    return curve;
}

qreal SplashClock::interval(qreal progress, qreal begin, qreal end, const QEasingCurve &curve)
{
    if (progress <= begin)
        return 0;
    if (progress >= end)
        return 1;
    // Both ends have returned by now, so equal bounds never divide by zero. Progress 0.56 in 0.32
    // to 0.80 hands the curve 0.5.
    return curve.valueForProgress((progress - begin) / (end - begin));
}

void SplashClock::setProgress(qreal value)
{
    value = qBound<qreal>(0, value, 1);
    if (value == t)
        return;
    t = value;
    emit changed();
}

QColor SplashClock::centreColor() const
{
    const qreal k = 0.45 + 0.55 * glow();
    return QColor::fromRgbF(green.redF() + (bright.redF() - green.redF()) * k,
                            green.greenF() + (bright.greenF() - green.greenF()) * k,
                            green.blueF() + (bright.blueF() - green.blueF()) * k);
}
