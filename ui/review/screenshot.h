#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class InboxApp;
class QQuickWindow;

// `tolvan --screenshot FILE [--size WxH] [--theme light|dark] [--screen NAME]`: draws one screen
// offscreen against the configured service and writes it as a PNG.
struct ScreenshotRequest
{
    QString file;
    QSize size{1280, 800};
    int theme = -1; // -1: the stored theme mode; 0 light; 1 dark
    QString screen; // empty: the screen the application root chooses
    // Signs in first (password from TOLVAN_PASSWORD), so the signed-in frame shows real data.
    QString signIn;
    // A conversation to open once signed in.
    QString open;

    // True when the raw arguments ask for a screenshot (read before the application exists).
    static bool wanted(int argc, char **argv);
    // None (with `problem` set) when an option is malformed.
    static std::optional<ScreenshotRequest> fromArguments(const QStringList &args, QString *problem);
};

// Waits until the screen has settled (the start-up restore finished and the animations ran),
// then writes the picture. Returns the process exit code.
int takeScreenshot(QQuickWindow *window, InboxApp &root, const ScreenshotRequest &request);
