#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

// Names of the screens the app can show at the top level, for the frame and the review tool.
// A new screen adds one line to the table in screen_registry.cpp (or calls add()).
class ScreenRegistry : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Screens)
    QML_SINGLETON
    Q_PROPERTY(QString forced READ forced NOTIFY changed)
public:
    static ScreenRegistry *instance();
    static ScreenRegistry *create(QQmlEngine *, QJSEngine *);

    static void add(const QString &name, const QUrl &url);
    static QStringList names();
    static bool has(const QString &name);
    Q_INVOKABLE QUrl urlFor(const QString &name) const;

    // The screen the review tool pins; empty lets the application root choose.
    QString forced() const { return forcedName; }
    void force(const QString &name);

signals:
    void changed();

private:
    explicit ScreenRegistry(QObject *parent = nullptr) : QObject(parent) {}
    QString forcedName;
};
