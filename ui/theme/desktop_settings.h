#pragma once

#include <QObject>
#include <QQmlEngine>
#include <optional>

// What the desktop says about motion and colour: reduced motion from its accessibility setting
// where it can be read (GNOME through the settings portal, KDE through kdeglobals), else from
// the app's own setting (TOLVAN_REDUCE_MOTION); the system colour scheme from its palette.
class DesktopSettings : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Desktop)
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool systemDark READ systemDark NOTIFY changed)
public:
    static DesktopSettings *instance();
    static DesktopSettings *create(QQmlEngine *, QJSEngine *);

    bool reduceMotion() const;
    bool systemDark() const;

    // The app's own setting, used when the desktop does not say.
    void setFallbackReduceMotion(bool on);
    // Overrides both the desktop and the setting (tests, review tool); none lets them speak again.
    void forceReduceMotion(std::optional<bool> on);

    // Reads "AnimationDurationFactor" of a kdeglobals file; none when it is not set there.
    static std::optional<bool> kdeReduceMotion(const QString &kdeglobalsPath);

signals:
    void changed();

private:
    explicit DesktopSettings(QObject *parent = nullptr);
    void askPortal();

    std::optional<bool> desktop;
    std::optional<bool> forced;
    bool fallback = false;
};
