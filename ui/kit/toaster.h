#pragma once

#include "clock.h"
#include "theme/tone.h"

#include <QObject>
#include <QQmlEngine>
#include <memory>

// The one floating toast: a new one replaces the one showing and gets its full three seconds.
class Toaster : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Toast)
    QML_SINGLETON
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(int tone READ tone NOTIFY changed)
    Q_PROPERTY(int serial READ serial NOTIFY changed)
public:
    static constexpr int showMs = 3000;

    static Toaster *instance();
    static Toaster *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void notify(const QString &message, int tone = Tones::Neutral);
    // A plain toast that stays for `ms` instead of the usual three seconds.
    Q_INVOKABLE void notifyFor(const QString &message, int ms);
    Q_INVOKABLE void hide();

    bool showing() const { return isShowing; }
    QString message() const { return text; }
    int tone() const { return currentTone; }
    // Counts toasts, so a repeated message still starts afresh.
    int serial() const { return count; }
    int remainingMs() const;
    // The clock that times the toasts (the system's unless a test moves time by hand).
    void setClock(Clock *clock);

signals:
    void changed();

private:
    explicit Toaster(QObject *parent = nullptr);

    void hideAfter(int ms);

    Clock *clock = Clock::system();
    std::unique_ptr<Clock::Timer> timer;
    QDateTime due;
    bool isShowing = false;
    QString text;
    int currentTone = Tones::Neutral;
    int count = 0;
};

// Shows a toast from anywhere in the app.
inline void notify(const QString &message, Tone tone = Tones::Neutral) { Toaster::instance()->notify(message, tone); }
