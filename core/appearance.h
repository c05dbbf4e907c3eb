/*
 * Declares the observable theme setting, which starts as System until restore() reads the stored
 * choice.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

class Preferences;

// The light/dark/system theme choice; survives restarts.
class Appearance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode NOTIFY changed)
public:
    // The numbers index the stored names and bound setMode's range check, so keep them contiguous
    // from 0.
    enum Mode { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(Mode)

    static inline const QString key = QStringLiteral("tolvan_theme_mode");

    explicit Appearance(Preferences *preferences, QObject *parent = nullptr);

    Mode mode() const { return current; }
    QCoro::Task<void> restore();
    QCoro::Task<void> set(Mode mode);
    Q_INVOKABLE void setMode(int mode);

signals:
    void changed();

private:
    // Not owned; it must outlive this object.
    Preferences *preferences;
    Mode current = System;
};
