#include "app_bridge.h"

static InboxApp *theRoot = nullptr;

void AppBridge::setRoot(InboxApp *root) { theRoot = root; }

InboxApp *AppBridge::currentRoot() { return theRoot; }

AppBridge *AppBridge::create(QQmlEngine *engine, QJSEngine *)
{
    // One per engine: it holds nothing itself, the root stays where setRoot put it.
    return new AppBridge(engine);
}

InboxApp *AppBridge::root() const { return theRoot; }
Appearance *AppBridge::appearance() const { return theRoot ? theRoot->appearance() : nullptr; }
