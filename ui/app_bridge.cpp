#include "app_bridge.h"

static InboxApp *theRoot = nullptr;

void AppBridge::setRoot(InboxApp *root) { theRoot = root; }

AppBridge *AppBridge::create(QQmlEngine *engine, QJSEngine *)
{
    static AppBridge *instance = nullptr;
    if (!instance)
        instance = new AppBridge(engine);
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

InboxApp *AppBridge::root() const { return theRoot; }
Appearance *AppBridge::appearance() const { return theRoot ? theRoot->appearance() : nullptr; }
