#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "clock.h"

class ChatStore;
class DesktopNativeSide;
class InboxApp;
class Preferences;
class QWindow;
class SingleInstance;
class TrayItem;

// How the running app sits on the desktop: another launch brings its window forward (and opens
// the conversation it was given), the tray item carries the unread count and its menu, closing
// the window keeps the app in the tray when a tray can show it and quits otherwise, and quitting
// ends the session in order without signing out.
class DesktopPresence : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        InboxApp *root = nullptr;
        SingleInstance *instance = nullptr; // may be none
        TrayItem *tray = nullptr;           // may be none
        DesktopNativeSide *native = nullptr; // may be none: nothing to mute
        Preferences *preferences = nullptr;
        Clock *clock = Clock::system();
        // Stops the event loop once the session has ended in order.
        std::function<void()> endLoop = [] { QCoreApplication::quit(); };
    };

    explicit DesktopPresence(Parts parts, QObject *parent = nullptr);
    ~DesktopPresence() override;

    // Takes care of this window's close button from now on.
    void attach(QWindow *window);
    // Opens the conversation once the signed-in frame shows (at once when it does already).
    void requestConversation(const QString &conversationId);
    // Shows the window in front of the others.
    void bringForward();
    // Ends the session in order, then the event loop.
    void quit();
    // Starts the hour of quiet, or ends it early.
    void toggleMute();

    bool isQuitting() const { return quitting; }

    // The preference that remembers the tray was explained once.
    static inline const QString toldKey = QStringLiteral("tolvan_tray_explained");
    static inline const QString trayToast =
        QStringLiteral("TolVan is still running in the tray. Choose \"Quit\" there to end it.");

signals:
    // The orderly end is done; the event loop is asked to stop right after.
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followChat();
    void deliverPending();
    void hideToTray();

    Parts parts;
    QPointer<QWindow> window;
    QPointer<ChatStore> chat;
    QString pendingConversation;
    std::unique_ptr<Clock::Timer> muteEnd;
    bool quitting = false;
    bool explainOnShow = false;
};
