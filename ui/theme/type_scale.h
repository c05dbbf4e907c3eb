#pragma once

#include <QFont>
#include <QObject>
#include <QQmlEngine>

// The type scale. Colours come from the theme: body, section and page titles in ink, the rest in
// soft text.
class TypeScale : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Type)
    QML_SINGLETON
public:
    enum Style { Body, Secondary, Label, Section, PageTitle };
    Q_ENUM(Style)

    static TypeScale *create(QQmlEngine *engine, QJSEngine *) { return new TypeScale(engine); }

    // Inter, with Noto for Arabic letters and the colour emoji font for emoji.
    static QStringList families();
    Q_INVOKABLE static QFont font(int style);
    Q_INVOKABLE static QFont sized(qreal pixelSize, int weight);
    Q_INVOKABLE static QFont spaced(qreal pixelSize, int weight, qreal letterSpacing);
    Q_INVOKABLE static qreal lineHeight(int style);
    // True for the styles drawn in soft text (`Type._soft`), false for ink (`Type._ink`).
    Q_INVOKABLE static bool soft(int style) { return style == Secondary || style == Label; }

private:
    explicit TypeScale(QObject *parent = nullptr) : QObject(parent) {}
};
