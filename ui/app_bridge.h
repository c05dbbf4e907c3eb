#pragma once

#include <QObject>
#include <QQmlEngine>

#include "inbox_app.h"

class ApiClient;

// Lets QML name the root's screens (InboxApp.LoginScreen, ...).
struct InboxAppForeign
{
    Q_GADGET
    QML_FOREIGN(InboxApp)
    QML_NAMED_ELEMENT(InboxApp)
    QML_UNCREATABLE("owned by the application")
};

struct AppearanceForeign
{
    Q_GADGET
    QML_FOREIGN(Appearance)
    QML_NAMED_ELEMENT(Appearance)
    QML_UNCREATABLE("owned by the application")
};

// The one door through which QML reaches the session objects the root owns.
class AppBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(InboxApp *root READ root CONSTANT)
    Q_PROPERTY(Appearance *appearance READ appearance CONSTANT)
public:
    static void setRoot(InboxApp *root);
    static InboxApp *currentRoot();
    static AppBridge *create(QQmlEngine *engine, QJSEngine *);

    InboxApp *root() const;
    Appearance *appearance() const;

private:
    explicit AppBridge(QObject *parent = nullptr) : QObject(parent) {}
};
