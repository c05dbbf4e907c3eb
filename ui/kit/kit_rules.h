#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <optional>

// The rules behind the avatar circle.
class Avatar
{
public:
    // Up to two letters for a display name; "?" when there is no word.
    static QString _initials(const QString &name);
    // Where the avatar picture is; none for a blank address (the initials show).
    static std::optional<QString> _resolvedUrl(const QString &url, const QUrl &base);
};

class FilterPill
{
public:
    // What a screen reader hears: the label, and the count when there is one.
    static QString accessibleLabel(const QString &label, int count);
};

// The kit's rules and text direction, offered to QML.
class KitRules : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Kit)
    QML_SINGLETON
public:
    static KitRules *create(QQmlEngine *engine, QJSEngine *) { return new KitRules(engine); }

    Q_INVOKABLE static QString initials(const QString &name) { return Avatar::_initials(name); }
    // "" when there is no picture to load.
    Q_INVOKABLE static QString resolvedUrl(const QString &url);
    Q_INVOKABLE static QString pillLabel(const QString &label, int count) { return FilterPill::accessibleLabel(label, count); }

    // Script, per text.
    Q_INVOKABLE static bool isRtl(const QString &text);
    Q_INVOKABLE static int alignFor(const QString &text);
    Q_INVOKABLE static int directionOf(const QString &text);

    // Only web links leave the app through the URL launcher.
    Q_INVOKABLE static bool openExternal(const QString &url);
    // Message text with its web addresses as anchors, escaped first; "" when it has none.
    Q_INVOKABLE static QString linkedText(const QString &plain);

private:
    explicit KitRules(QObject *parent = nullptr) : QObject(parent) {}
};
