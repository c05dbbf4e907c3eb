#pragma once

#include "call_service.h"

#include <QObject>
#include <QPointer>

// Points `held` at `next` and runs `onChange` of `owner` after every change of that call service
// and when it goes away. False when it was already held.
template<typename Owner>
bool watchCalls(Owner *owner, QPointer<CallService> &held, CallService *next, void (Owner::*onChange)())
{
    if (held == next)
        return false;
    if (held)
        QObject::disconnect(held, nullptr, owner, nullptr);
    held = next;
    if (held) {
        QObject::connect(held, &CallService::changed, owner, onChange);
        QObject::connect(held, &QObject::destroyed, owner, onChange);
    }
    return true;
}
