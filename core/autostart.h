#pragma once

#include <QString>

// The app's entry in the user's autostart folder ($XDG_CONFIG_HOME/autostart, ~/.config/autostart
// when that is not set), which desktops read at log-in.
class Autostart
{
public:
    // `program` is what the entry starts (the running binary).
    explicit Autostart(QString program);

    static QString folder();
    QString entryPath() const;

    // An entry is there and not switched off by the desktop's own settings.
    bool isEnabled() const;
    // Writes the entry whole or removes it; false when the folder cannot be changed.
    bool setEnabled(bool on);

    // One program path as an Exec value: quoted when it holds reserved characters, and escaped
    // for the desktop file's string rules.
    static QString execValue(const QString &program);

private:
    QString program;
};
