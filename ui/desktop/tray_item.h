#pragma once

#include "desktop/tray_types.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>

class QDBusServiceWatcher;
class StatusNotifierItemAdaptor;
class TrayMenuAdaptor;

// The app's item in the desktop's tray, spoken over the session bus as a status-notifier item
// with a menu beside it: the unread count on the icon and in the tooltip, and "Open",
// "Mute notifications for 1 hour" and "Quit". It also tells whether a tray is showing such items
// at all, so that closing the window can keep the app running only where it can be found again.
class TrayItem : public QObject
{
    Q_OBJECT
public:
    enum MenuEntry { RootEntry = 0, OpenEntry = 1, MuteEntry = 2, SeparatorEntry = 3, QuitEntry = 4 };

    explicit TrayItem(QDBusConnection bus, QImage mark, QObject *parent = nullptr);
    ~TrayItem() override;

    // Puts the item on the bus and offers it to the tray; false without a bus.
    bool start();

    void setUnread(int count);
    int unread() const { return count; }
    void setMuted(bool on);
    bool muted() const { return mutedNow; }
    // A tray that shows status-notifier items is running.
    bool hostPresent() const { return host; }
    // The name the item answers under.
    QString serviceName() const { return service; }

    // What the tray reads.
    QString status() const;
    TrayToolTip toolTip() const;
    TrayPixmaps iconPixmaps() const;
    MenuLayout layout(int parentId, int depth, const QStringList &names) const;
    QVariantMap entryProperties(int id, const QStringList &names = {}) const;
    uint menuRevision() const { return revision; }
    // A menu entry was picked (or hovered, which does nothing).
    bool menuEvent(int id, const QString &eventId);

    // The icon drawn at one size, with the count in a corner when there is one.
    static QImage badged(const QImage &mark, int size, int count);
    // The tooltip's line about the count.
    static QString unreadLine(int count);

    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString menuPath = QStringLiteral("/MenuBar");
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

signals:
    void openRequested();
    void muteToggled();
    void quitRequested();
    void hostPresenceChanged();

private slots:
    void refreshHost();

private:
    void offerToWatcher();
    void setHost(bool present);

    QDBusConnection bus;
    QImage mark;
    QString service;
    StatusNotifierItemAdaptor *itemAdaptor = nullptr;
    QObject *menuObject = nullptr;
    TrayMenuAdaptor *menuAdaptor = nullptr;
    QDBusServiceWatcher *watcher = nullptr;
    int count = 0;
    bool mutedNow = false;
    bool host = false;
    bool started = false;
    uint revision = 1;
};
