/*
 * Gives C++ and QML one shared hub, created on first use and parented to the application object.
 */
#include "replies/replies_hub.h"

#include <QCoreApplication>

RepliesHub *RepliesHub::instance()
{
    static RepliesHub *theInstance = nullptr;
    if (!theInstance)
        theInstance = new RepliesHub(qApp);
    return theInstance;
}

RepliesHub *RepliesHub::create(QQmlEngine *, QJSEngine *)
{
    RepliesHub *hub = instance();
    // Keeps the QML engine from deleting an object that C++ also holds.
    QQmlEngine::setObjectOwnership(hub, QQmlEngine::CppOwnership);
    return hub;
}
