#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <memory>
#include <utility>

#include <glib-object.h>

// Carries callbacks from GStreamer's threads to the owner's thread, and stops carrying them once
// the owner is cut off or gone.
struct GstRelay
{
    QMutex mutex;
    QPointer<QObject> target;

    template<typename F>
    void post(F &&f)
    {
        QMutexLocker lock(&mutex);
        if (target)
            QMetaObject::invokeMethod(target.data(), std::forward<F>(f), Qt::QueuedConnection);
    }
    void cut()
    {
        QMutexLocker lock(&mutex);
        target = nullptr;
    }
    // For the rare callback that must act on GStreamer's own thread.
    QObject *current()
    {
        QMutexLocker lock(&mutex);
        return target.data();
    }
};

// Each signal handler or promise holds its own reference, freed by GLib with these.
using GstRelayRef = std::shared_ptr<GstRelay>;
inline void freeGstRelayRef(gpointer data) { delete static_cast<GstRelayRef *>(data); }
inline void freeGstRelayRefClosure(gpointer data, GClosure *) { delete static_cast<GstRelayRef *>(data); }
