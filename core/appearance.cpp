/*
 * Loads, changes and stores the theme choice, announcing it through changed().
 */
#include "appearance.h"

#include "settings.h"
#include "task.h"

Appearance::Appearance(Preferences *preferences, QObject *parent) : QObject(parent), preferences(preferences) {}

QCoro::Task<void> Appearance::restore()
{
    // A missing or unknown stored value ends as System.
    const QString stored = preferences->value(key).value_or(QString());
    if (stored == QLatin1String("light"))
        current = Light;
    else if (stored == QLatin1String("dark"))
        current = Dark;
    else
        current = System;
    emit changed();
    co_return;
}

QCoro::Task<void> Appearance::set(Mode mode)
{
    // Choosing the current mode again neither signals nor writes.
    if (mode == current)
        co_return;
    current = mode;
    emit changed();
    // Indexed by Mode, so the order must match the enum: Dark is 2 and gives "dark".
    static const char *const names[] = {"system", "light", "dark"};
    preferences->setValue(key, QString::fromLatin1(names[mode]));
}

void Appearance::setMode(int mode)
{
    // Rejects numbers outside 0 to 2 before the cast, since set() uses the mode as an array index.
    if (mode < System || mode > Dark)
        return;
    fireAndForget(set(static_cast<Mode>(mode)), "appearance");
}
