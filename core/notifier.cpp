/*
 * Makes the shared notifier on first use and announces the permission once, when it first turns
 * true.
 */
#include "notifier.h"

#include "task.h"

Notifier *Notifier::instance()
{
    static Notifier *one = createNotifier();
    return one;
}

void Notifier::askPermission() { fireAndForget(requestPermission(), "notification permission"); }

void Notifier::grantPermission()
{
    if (permissionGranted)
        return;
    permissionGranted = true;
    emit changed();
}
