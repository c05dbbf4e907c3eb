#pragma once

#include "theme/tone.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantAnimation>

class Appearance;

// The colour roles of one brightness.
struct Palette
{
    QColor accent, onAccent, card, page, raised, hairline, error, ink, soft, field, toast;
    // The warning amber of the connection banner and the archive swipe, and the text on it
    // (white on this amber reads below 3:1).
    QColor amber = QColor::fromRgba(0xFFFF6F00);
    QColor onAmber = QColor::fromRgba(0xFF0F172A);
    // Text on an error-filled badge.
    QColor onError = Qt::white;
    // Accent text on an accent tint (initials, count chips): the light-mode accent reads below 4.5:1
    // there, so light mode draws it a shade darker.
    QColor accentStrong = QColor::fromRgba(0xFF1D4ED8);
    // The fill of a highlighted panel (an unread or open inbox tile).
    QColor highlight = QColor::fromRgba(0xFFEFF4FF);
    static Palette light();
    static Palette dark();
};

// The theme every screen draws with: colour roles for the current brightness (which follows the
// theme mode, changing over 200 ms), tone colours, motion and shadows.
class Theme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(T)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(qreal blend READ blend NOTIFY changed)
    Q_PROPERTY(bool stillness READ stillness NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor page READ page NOTIFY changed)
    Q_PROPERTY(QColor raised READ raised NOTIFY changed)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor soft READ soft NOTIFY changed)
    Q_PROPERTY(QColor field READ field NOTIFY changed)
    Q_PROPERTY(QColor toast READ toast NOTIFY changed)
    Q_PROPERTY(QColor amber READ amber NOTIFY changed)
    Q_PROPERTY(QColor onAmber READ onAmber NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor highlight READ highlight NOTIFY changed)
    Q_PROPERTY(QColor accentStrong READ accentStrong NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor seed READ seed CONSTANT)
    // -1 follows the theme mode; 0 light, 1 dark (the review tool pins one).
    Q_PROPERTY(int forced READ forced WRITE setForced NOTIFY changed)
public:
    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    // Follows this appearance (and the desktop's colour scheme when it says "system").
    void follow(Appearance *appearance);

    bool dark() const { return isDark; }
    qreal blend() const { return blendValue; }
    bool stillness() const;
    QColor accent() const { return mix(&Palette::accent); }
    QColor onAccent() const { return mix(&Palette::onAccent); }
    QColor card() const { return mix(&Palette::card); }
    QColor page() const { return mix(&Palette::page); }
    QColor raised() const { return mix(&Palette::raised); }
    QColor hairline() const { return mix(&Palette::hairline); }
    QColor error() const { return mix(&Palette::error); }
    QColor ink() const { return mix(&Palette::ink); }
    QColor soft() const { return mix(&Palette::soft); }
    QColor field() const { return mix(&Palette::field); }
    QColor toast() const { return mix(&Palette::toast); }
    QColor amber() const { return mix(&Palette::amber); }
    QColor onAmber() const { return mix(&Palette::onAmber); }
    QColor onError() const { return mix(&Palette::onError); }
    QColor highlight() const { return mix(&Palette::highlight); }
    QColor accentStrong() const { return mix(&Palette::accentStrong); }
    QColor scrim() const { return QColor::fromRgba(0x8C0F172A); }
    QColor seed() const { return QColor::fromRgba(0xFF2563EB); }
    int forced() const { return forcedValue; }
    void setForced(int value);

    // The duration, or zero when the desktop asks for reduced motion.
    Q_INVOKABLE int motion(int ms) const { return stillness() ? 0 : ms; }

    // Tone colours for the current brightness.
    Q_INVOKABLE QColor toneForeground(int tone) const;
    Q_INVOKABLE QColor toneFill(int tone) const;
    Q_INVOKABLE QColor toneText(int tone) const;
    Q_INVOKABLE QColor toastIconColor(int tone) const;
    Q_INVOKABLE QString toastIcon(int tone) const;
    static QColor toneForeground(Tone tone, bool dark);
    static QColor toneFill(Tone tone, bool dark);
    static QColor toneText(Tone tone, bool dark);

    // Elevation of bars and headers: {dy, blur, color}.
    Q_INVOKABLE QVariantMap shadow(bool dark) const;
    // Card shadow of the F pieces.
    Q_INVOKABLE QVariantMap lift() const;

    // A colour at an opacity (QML has no short form for it).
    Q_INVOKABLE QColor alpha(const QColor &color, qreal opacity) const;

signals:
    void changed();

private:
    explicit Theme(QObject *parent = nullptr);
    void update();
    QColor mix(QColor Palette::*role) const;

    QPointer<Appearance> appearance;
    QVariantAnimation animation;
    bool isDark = false;
    qreal blendValue = 0;
    int forcedValue = -1;
};
