/*
 * Answers whether to reduce motion and whether the system is dark, each from a chain of sources.
 * An empty optional means that its source has said nothing, and the getters then fall to the next
 * one. The constructor reads kdeglobals at once but only sends the portal requests; their replies
 * come later through the event loop, so early readers get fallback values until changed is
 * emitted.
 */
#include "theme/desktop_settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>

DesktopSettings *DesktopSettings::instance()
{
    static DesktopSettings *theInstance = nullptr;
    if (!theInstance) {
        theInstance = new DesktopSettings(qApp);
    }
    return theInstance;
}

DesktopSettings *DesktopSettings::create(QQmlEngine *, QJSEngine *)
{
    DesktopSettings *s = instance();
    // The object is shared with C++ through instance(), so the QML engine must not delete it.
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

DesktopSettings::DesktopSettings(QObject *parent) : QObject(parent)
{
    const QByteArray env = qgetenv("TOLVAN_REDUCE_MOTION");
    fallback = env == "1" || env.toLower() == "true" || env.toLower() == "on";
    const QString kde = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (!kde.isEmpty())
        desktop = kdeReduceMotion(kde);
    // A motion answer from kdeglobals settles the matter; asking anyway would let a later reply
    // overwrite it.
    if (!desktop)
        askPortal();
    askColorScheme();
    // A palette change is how some desktops say the scheme changed.
    if (qApp)
        qApp->installEventFilter(this);
}

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

// The portal wraps a read value in one more variant than a changed one.
QVariant unwrapped(QVariant value)
{
    // The loop takes off as many layers as there are, so a value that readPortal has already
    // unwrapped passes through darkFromScheme unharmed.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

std::optional<bool> DesktopSettings::darkFromScheme(const QVariant &value)
{
    bool ok = false;
    const uint scheme = unwrapped(value).toUInt(&ok);
    if (!ok || (scheme != 1 && scheme != 2))
        return std::nullopt;
    return scheme == 1;
}

void DesktopSettings::askColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the read leaves no gap in which a change could be missed. The slot is
    // looked up by this text at run time, so its name and parameter types must match the
    // declaration.
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readPortal(appearanceGroup, schemeKey, [this](const QVariant &value) {
        // A value that states no preference empties schemeDark, which hands the decision back to
        // the palette.
        schemeDark = darkFromScheme(value);
        emit changed();
    });
}

void DesktopSettings::readPortal(const QString &group, const QString &key, std::function<void(QVariant)> answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    call << group << key;
    // The call does not block. After 2000 ms without a reply it finishes as an error, and answer
    // is not called.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [answer = std::move(answer)](QDBusPendingCallWatcher *w) {
        // The watcher is still emitting its signal here, so it can't be deleted directly.
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError())
            answer(unwrapped(reply.value().variant()));
    });
}

void DesktopSettings::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != schemeKey)
        return;
    schemeDark = darkFromScheme(value.variant());
    emit changed();
}

bool DesktopSettings::eventFilter(QObject *watched, QEvent *event)
{
    // While schemeDark is set, systemDark does not look at the palette, so there is nothing to
    // announce.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !schemeDark)
        emit changed();
    return QObject::eventFilter(watched, event);
}

std::optional<bool> DesktopSettings::kdeReduceMotion(const QString &kdeglobalsPath)
{
    QSettings file(kdeglobalsPath, QSettings::IniFormat);
    const QVariant factor = file.value(QStringLiteral("KDE/AnimationDurationFactor"));
    if (!factor.isValid())
        return std::nullopt;
    bool ok = false;
    const double value = factor.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // A factor of 0.5 gives false, which still counts as an answer and keeps the portal from being
    // asked; only a missing or unreadable factor gives none.
    return value <= 0.0;
}

void DesktopSettings::askPortal()
{
    readPortal(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), [this](const QVariant &value) {
        if (value.typeId() != QMetaType::Bool)
            return;
        // The setting says that animations are on, the opposite of reduced motion, hence the
        // negation.
        desktop = !value.toBool();
        emit changed();
    });
}

bool DesktopSettings::reduceMotion() const
{
    // This tests whether a value is present, not what it is: a forced false wins over a desktop
    // that says true.
    if (forced)
        return *forced;
    if (desktop)
        return *desktop;
    return fallback;
}

bool DesktopSettings::systemDark() const
{
    if (schemeDark)
        return *schemeDark;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

void DesktopSettings::setFallbackReduceMotion(bool on)
{
    if (fallback == on)
        return;
    fallback = on;
    emit changed();
}

void DesktopSettings::forceReduceMotion(std::optional<bool> on)
{
    forced = on;
    emit changed();
}
