#include "theme/type_scale.h"

#include <QGuiApplication>
#include <QScreen>

QStringList TypeScale::families()
{
    // Emoji come from the colour emoji font; without it in the list they can fall to a font that
    // draws them as boxes.
    return {QStringLiteral("Inter"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Color Emoji")};
}

QFont TypeScale::sized(qreal pixelSize, int weight)
{
    QFont f;
    f.setFamilies(families());
    f.setPixelSize(qRound(pixelSize));
    // Half sizes (13.5, 11.5) keep their fraction through the point size.
    if (pixelSize != qRound(pixelSize)) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
        f.setPointSizeF(pixelSize * 72.0 / (dpi > 0 ? dpi : 96.0));
    }
    f.setWeight(QFont::Weight(weight));
    // The base style writes button labels in capitals; ours keep their case.
    f.setCapitalization(QFont::MixedCase);
    return f;
}

QFont TypeScale::spaced(qreal pixelSize, int weight, qreal letterSpacing)
{
    QFont f = sized(pixelSize, weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QFont TypeScale::font(int style)
{
    struct Row { qreal size; int weight; qreal spacing; };
    static const Row rows[] = {
        {15, 400, 0}, {13.5, 400, 0}, {11.5, 700, 0.2}, {15, 700, -0.2}, {26, 700, -0.6},
    };
    const Row r = rows[qBound(0, style, int(PageTitle))];
    QFont f = sized(r.size, r.weight);
    if (r.spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, r.spacing);
    return f;
}

qreal TypeScale::lineHeight(int style)
{
    static const qreal heights[] = {1.45, 1.4, 1.2, 1.3, 1.15};
    return heights[qBound(0, style, int(PageTitle))];
}
