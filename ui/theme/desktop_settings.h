#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <optional>

// What the desktop says about motion and colour: reduced motion from its accessibility setting
// where it can be read (GNOME through the settings portal, KDE through kdeglobals), else from
// the app's own setting (TOLVAN_REDUCE_MOTION); the system colour scheme from the settings
// portal's light/dark preference, followed live, else from the palette.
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
    // The portal's colour-scheme value: 1 prefers dark, 2 prefers light, anything else says nothing.
    static std::optional<bool> darkFromScheme(const QVariant &value);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    explicit DesktopSettings(QObject *parent = nullptr);
    void askPortal();
    void askColorScheme();
    // Reads one portal setting and hands over its value; nothing happens when it cannot be read.
    void readPortal(const QString &group, const QString &key, std::function<void(QVariant)> answer);

    std::optional<bool> desktop;
    std::optional<bool> forced;
    std::optional<bool> schemeDark;
    bool fallback = false;
};
