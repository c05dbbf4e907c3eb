#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include "chat_store.h"

class Notifier;

// The signed-in frame's own state and layout rules; it holds no business data.
class ShellState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatStore *store READ getStore WRITE setStore NOTIFY changed)
    Q_PROPERTY(int section READ getSection WRITE select NOTIFY changed)
    Q_PROPERTY(bool threadOpen READ isThreadOpen NOTIFY changed)
    Q_PROPERTY(bool promptDismissed READ isPromptDismissed WRITE setPromptDismissed NOTIFY changed)
    Q_PROPERTY(bool detailsShown READ isDetailsShown WRITE setDetailsShown NOTIFY changed)
    Q_PROPERTY(double width READ getWidth WRITE setWidth NOTIFY changed)
    Q_PROPERTY(bool wide READ isWide NOTIFY changed)
    Q_PROPERTY(bool detailsColumn READ hasDetailsColumn NOTIFY changed)
    Q_PROPERTY(bool threadMode READ isThreadMode NOTIFY changed)
    Q_PROPERTY(bool topBar READ hasTopBar NOTIFY changed)
    Q_PROPERTY(bool bottomBar READ hasBottomBar NOTIFY changed)
    Q_PROPERTY(QString unreadBadge READ unreadBadge NOTIFY changed)
    Q_PROPERTY(QString chatsAccessibleName READ chatsAccessibleName NOTIFY changed)
    Q_PROPERTY(bool permissionGranted READ isPermissionGranted NOTIFY changed)
    Q_PROPERTY(bool promptShown READ isPromptShown NOTIFY changed)
public:
    static constexpr double wideFrom = 900;
    static constexpr double detailsFrom = 1180;

    explicit ShellState(QObject *parent = nullptr);

    ChatStore *getStore() const { return store; }
    void setStore(ChatStore *store);
    int getSection() const { return section; }
    // Choosing a destination, also the one already chosen.
    Q_INVOKABLE void select(int index);
    bool isThreadOpen() const { return threadOpen; }
    bool isPromptDismissed() const { return promptDismissed; }
    void setPromptDismissed(bool dismissed);
    bool isDetailsShown() const { return detailsShown; }
    void setDetailsShown(bool shown);
    double getWidth() const { return width; }
    void setWidth(double width);

    bool isWide() const { return width >= wideFrom; }
    bool hasDetailsColumn() const;
    bool isThreadMode() const;
    bool hasTopBar() const { return section != 0 && !isThreadMode(); }
    bool hasBottomBar() const { return !isWide() && !isThreadMode(); }
    int totalUnread() const;
    QString unreadBadge() const;
    QString chatsAccessibleName() const;

    // Opens a conversation; on a narrow window the thread takes the screen.
    Q_INVOKABLE void open(const QString &conversationId);
    // The thread's back action, the system back and a rightward swipe all close the thread.
    Q_INVOKABLE void back();
    // Returns true when the key was used (back in the narrow thread never leaves the app).
    Q_INVOKABLE bool systemBack();
    Q_INVOKABLE void dragUpdate(double dx);
    Q_INVOKABLE void toggleDetails() { setDetailsShown(!detailsShown); }
    // Asks for notification permission, then hides the prompt for the life of this shell.
    Q_INVOKABLE void enableNotifications();
    QCoro::Task<void> _enableNotifications();
    bool isPermissionGranted() const;
    bool isPromptShown() const { return !promptDismissed && !isPermissionGranted(); }
    // The run's notifier by default; tests give their own.
    void setNotifier(Notifier *notifier);

signals:
    void changed();

private:
    QPointer<ChatStore> store;
    int section = 0;
    bool threadOpen = false;
    bool promptDismissed = false;
    bool detailsShown = true;
    double width = 0;
    QPointer<Notifier> notifier;
};
