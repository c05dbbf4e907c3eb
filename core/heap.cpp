#include "heap.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void releaseFreedHeap()
{
#if defined(__GLIBC__)
    static std::atomic<bool> asked = false;
    if (!QCoreApplication::instance() || asked.exchange(true))
        return;
    // After the current event: the models drop the replaced records while it is handled.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        QThreadPool::globalInstance()->start([] {
            malloc_trim(0);
            asked = false;
        });
    });
#endif
}
