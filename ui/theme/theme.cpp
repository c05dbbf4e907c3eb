/*
 * Blends a light and a dark palette by one number, blendValue. Changes in the appearance, the
 * desktop settings or the forced value all lead to update, which picks the brightness and moves
 * blendValue to 0 or 1, at once or by animation. The role getters mix the two palettes at that
 * number on each read, and changed, emitted at each animation step, makes bindings read again.
 * Tone colours go by isDark instead, so they switch at once while the roles glide.
 */
#include "theme/theme.h"

#include "appearance.h"
#include "theme/desktop_settings.h"

#include <QGuiApplication>

Palette Palette::light()
{
    // The values are matched by position to the fields from accent to toast, so reordering those
    // fields would silently swap colours. The fields after toast keep their defaults, which are
    // the light values.
    return {QColor::fromRgba(0xFF2563EB), Qt::white,           QColor(Qt::white),    QColor::fromRgba(0xFFF8FAFC),
            QColor::fromRgba(0xFFF1F5F9), QColor::fromRgba(0xFFE2E8F0), QColor::fromRgba(0xFFB91C1C),
            QColor::fromRgba(0xFF0F172A), QColor::fromRgba(0xFF5B6B80), QColor(Qt::white),
            QColor::fromRgba(0xFF0F172A)};
}

Palette Palette::dark()
{
    // White on the light dark-mode accent reads at 2.5:1; the deep ink reads at 7:1. The light-mode
    // error red is as dark as the card, so dark mode draws errors in a lighter red.
    Palette p{QColor::fromRgba(0xFF60A5FA), QColor::fromRgba(0xFF0F172A), QColor::fromRgba(0xFF0F1521), QColor::fromRgba(0xFF090D14),
            QColor::fromRgba(0xFF16202F), QColor::fromRgba(0xFF1E293B), QColor::fromRgba(0xFFF87171),
            QColor::fromRgba(0xFFE2E8F0), QColor::fromRgba(0xFF94A3B8), QColor::fromRgba(0xFF141C28),
            QColor::fromRgba(0xFF1E293B)};
    // These replace defaults meant for light mode; amber and onAmber are left alone and so are the
    // same in both palettes.
    p.onError = QColor::fromRgba(0xFF0F172A);
    // The first byte is the alpha: 0x14 is 20 of 255, about 8 %, so the panel beneath shows
    // through.
    p.highlight = QColor::fromRgba(0x14EFF4FF);
    p.accentStrong = p.accent;
    return p;
}

Theme *Theme::instance()
{
    static Theme *theInstance = nullptr;
    if (!theInstance)
        theInstance = new Theme(qApp);
    return theInstance;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *t = instance();
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

Theme::Theme(QObject *parent) : QObject(parent)
{
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    connect(&animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        blendValue = v.toReal();
        emit changed();
    });
    connect(DesktopSettings::instance(), &DesktopSettings::changed, this, &Theme::update);
    update();
    blendValue = isDark ? 1 : 0;
}

void Theme::follow(Appearance *a)
{
    // The pointer clears itself when its object is destroyed, so this only touches a living
    // appearance. Without it, the old one would go on triggering update.
    if (appearance)
        disconnect(appearance, nullptr, this, nullptr);
    appearance = a;
    if (a)
        connect(a, &Appearance::changed, this, &Theme::update);
    update();
}

void Theme::setForced(int value)
{
    if (value == forcedValue)
        return;
    forcedValue = value;
    update();
}

bool Theme::stillness() const { return DesktopSettings::instance()->reduceMotion(); }

void Theme::update()
{
    bool wanted = false;
    // A forced value comes first, then an explicit light or dark mode, then the desktop. Any
    // forced value from 0 up pins the theme, but only 1 means dark.
    if (forcedValue >= 0)
        wanted = forcedValue == 1;
    else if (appearance && appearance->mode() != Appearance::System)
        wanted = appearance->mode() == Appearance::Dark;
    else
        wanted = DesktopSettings::instance()->systemDark();
    if (wanted == isDark) {
        // The brightness is the same, but stillness or forced may have changed, and they share
        // this signal.
        emit changed();
        return;
    }
    isDark = wanted;
    // A run still under way would otherwise go on writing blendValue over the target set below.
    animation.stop();
    const qreal target = isDark ? 1.0 : 0.0;
    const int duration = motion(200);
    // The review tool and reduced motion show the new theme at once.
    if (duration == 0 || forcedValue >= 0) {
        blendValue = target;
        emit changed();
        return;
    }
    // Starting from the current blend avoids a jump when the theme turns back midway: at 0.3 on
    // the way to dark, it runs from 0.3 to 0.
    animation.setStartValue(blendValue);
    animation.setEndValue(target);
    animation.setDuration(duration);
    animation.start();
    // isDark has already flipped, so readers of dark and the tone colours are told without waiting
    // for the first step.
    emit changed();
}

QColor Theme::mix(QColor Palette::*role) const
{
    // Built once, since mix runs for each role at every animation step.
    static const Palette l = Palette::light();
    static const Palette d = Palette::dark();
    const QColor a = l.*role;
    const QColor b = d.*role;
    const qreal t = blendValue;
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // Alpha is blended too, which highlight needs: halfway, it goes from opaque and 8 % to about
    // 54 %.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor Theme::alpha(const QColor &color, qreal opacity) const
{
    QColor c = color;
    // The opacity scales the alpha the colour already has: 0.5 applied to a half-transparent
    // colour gives 0.25.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QColor Theme::toneForeground(Tone tone, bool dark)
{
    // The light-mode tone colours are too dark to read on the dark card; dark mode lightens them.
    if (dark) {
        switch (tone) {
        case Tones::Brand: return QColor::fromRgba(0xFF93C5FD);
        case Tones::Success: return QColor::fromRgba(0xFF34D399);
        case Tones::Pending: return QColor::fromRgba(0xFFFBBF24);
        case Tones::Danger: return QColor::fromRgba(0xFFFCA5A5);
        case Tones::Neutral: return Palette::dark().soft;
        }
    }
    switch (tone) {
    case Tones::Brand: return QColor::fromRgba(0xFF2563EB);
    case Tones::Success: return QColor::fromRgba(0xFF047857);
    case Tones::Pending: return QColor::fromRgba(0xFFB45309);
    case Tones::Danger: return QColor::fromRgba(0xFFB91C1C);
    case Tones::Neutral: break;
    }
    // Light neutral ends here, as does a value outside the enum in either brightness.
    return dark ? Palette::dark().soft : Palette::light().soft;
}

QColor Theme::toneFill(Tone tone, bool dark)
{
    if (dark) {
        // Dark fills are derived from the foreground at 16 %, so a change to a dark tone colour
        // also changes its fill.
        QColor c = toneForeground(tone, true);
        c.setAlphaF(0.16);
        return c;
    }
    switch (tone) {
    case Tones::Brand: return QColor::fromRgba(0xFFEFF4FF);
    case Tones::Success: return QColor::fromRgba(0xFFECFDF5);
    case Tones::Pending: return QColor::fromRgba(0xFFFFFBEB);
    case Tones::Danger: return QColor::fromRgba(0xFFFEF2F2);
    case Tones::Neutral: break;
    }
    return Palette::light().raised;
}

QColor Theme::toneText(Tone tone, bool dark)
{
    QColor c = toneForeground(tone, dark);
    if (dark)
        c.setAlphaF(0.95);
    return c;
}

// QML passes plain integers: -1 becomes Neutral and 9 becomes Danger. The bound relies on Danger
// being the last tone, so one added after it would be drawn as Danger.
static Tone clampTone(int tone) { return Tone(qBound(0, tone, int(Tones::Danger))); }

QColor Theme::toneForeground(int tone) const { return toneForeground(clampTone(tone), isDark); }
QColor Theme::toneFill(int tone) const { return toneFill(clampTone(tone), isDark); }
QColor Theme::toneText(int tone) const { return toneText(clampTone(tone), isDark); }

QColor Theme::toastIconColor(int tone) const
{
    // isDark plays no part because the toast role is a dark colour in both palettes. Neutral and
    // Brand share the default.
    switch (clampTone(tone)) {
    case Tones::Success: return QColor::fromRgba(0xFF34D399);
    case Tones::Pending: return QColor::fromRgba(0xFFFBBF24);
    case Tones::Danger: return QColor::fromRgba(0xFFF87171);
    default: return QColor::fromRgbF(1, 1, 1, 0.7);
    }
}

QString Theme::toastIcon(int tone) const
{
    switch (clampTone(tone)) {
    case Tones::Success: return QStringLiteral("check_circle");
    case Tones::Pending: return QStringLiteral("schedule");
    case Tones::Danger: return QStringLiteral("error");
    default: return QStringLiteral("info");
    }
}

QVariantMap Theme::shadow(bool dark) const
{
    // The brightness comes from the caller here, while lift uses the theme's own.
    return {{QStringLiteral("dy"), 2},
            {QStringLiteral("blur"), 8},
            {QStringLiteral("color"), dark ? QColor::fromRgbF(0, 0, 0, 0.45) : alpha(QColor::fromRgba(0xFF0F172A), 0.05)}};
}

QVariantMap Theme::lift() const
{
    return {{QStringLiteral("dy"), 2},
            {QStringLiteral("blur"), 10},
            {QStringLiteral("color"), isDark ? QColor::fromRgbF(0, 0, 0, 0.40) : alpha(QColor::fromRgba(0xFF0F172A), 0.05)}};
}
