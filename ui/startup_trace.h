#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <atomic>

class QQuickWindow;

// Start-up milestones, measurable from outside: with TOLVAN_TRACE=1 the app prints, once each, the
// milliseconds from process start to the first frame and to the first frame that shows inbox rows.
class StartupTrace : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StartupTrace)
    QML_SINGLETON
public:
    static StartupTrace *instance();
    static StartupTrace *create(QQmlEngine *, QJSEngine *);

    // Printing is on when TOLVAN_TRACE is 1; the signals are sent either way.
    bool printing() const { return print; }
    void setPrinting(bool on) { print = on; }

    void watch(QQuickWindow *window);
    // The inbox has rows on screen; the next frame is the one that shows them.
    Q_INVOKABLE void rowsShown();

    // Milliseconds since the process started (the kernel's start time, 10 ms steps).
    static qint64 sinceProcessStart();

signals:
    void firstFrame(qint64 ms);
    void firstRowsFrame(qint64 ms);

private:
    explicit StartupTrace(QObject *parent = nullptr);
    // Both run on the render thread, which may not be this one.
    void synced();
    void frameDone();
    void report(bool first, bool rows, qint64 ms);

    QPointer<QQuickWindow> window;
    bool print = false;
    std::atomic<bool> framed = false;
    std::atomic<bool> rowsPending = false;
    std::atomic<bool> rowsSynced = false;
    std::atomic<bool> rowsFramed = false;
};
