#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QQmlEngine>

// The start screen's one 1100 ms clock and the five animations read from it.
class SplashClock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(qreal glow READ glow NOTIFY changed)
    Q_PROPERTY(qreal mascotFade READ mascotFade NOTIFY changed)
    Q_PROPERTY(qreal mascotRise READ mascotRise NOTIFY changed)
    Q_PROPERTY(qreal wordFade READ wordFade NOTIFY changed)
    Q_PROPERTY(qreal wordSlide READ wordSlide NOTIFY changed)
    Q_PROPERTY(QColor centreColor READ centreColor NOTIFY changed)
    Q_PROPERTY(int duration READ duration CONSTANT)
public:
    explicit SplashClock(QObject *parent = nullptr) : QObject(parent) {}

    static constexpr int durationMs = 1100;
    static inline const QColor green = QColor::fromRgba(0xFF0B703F);
    static inline const QColor bright = QColor::fromRgba(0xFF12944A);

    // The eased value of an interval [begin, end] of the clock's progress.
    static qreal interval(qreal progress, qreal begin, qreal end, const QEasingCurve &curve);
    // The common "ease-out" curve, a cubic Bézier through (0, 0), (0.58, 1).
    static const QEasingCurve &easeOut();
    static const QEasingCurve &easeOutCubic();

    qreal progress() const { return t; }
    void setProgress(qreal value);
    int duration() const { return durationMs; }

    qreal glow() const { return interval(t, 0.0, 0.70, easeOut()); }
    qreal mascotFade() const { return interval(t, 0.0, 0.45, easeOut()); }
    qreal mascotRise() const { return interval(t, 0.0, 0.60, easeOutCubic()); }
    qreal wordFade() const { return interval(t, 0.32, 0.80, easeOut()); }
    qreal wordSlide() const { return interval(t, 0.32, 0.85, easeOutCubic()); }
    // Green blended towards the bright green by 0.45 + 0.55 × glow.
    QColor centreColor() const;

signals:
    void changed();

private:
    qreal t = 0;
};
