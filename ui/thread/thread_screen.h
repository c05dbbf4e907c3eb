#pragma once

#include "chat_store.h"
#include "thread/thread_model.h"
#include "thread/thread_rules.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

// State of the open conversation's screen: the header, the in-thread search, the rows, where the
// list should go when messages arrive, and the message actions (copy, translate, reply).
class ThreadScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatStore *store READ getStore WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(ThreadModel *rows READ getRows CONSTANT)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
    Q_PROPERTY(bool botActive READ botActive NOTIFY changed)
    Q_PROPERTY(bool viewer READ viewer NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool sessionOpen READ sessionOpen NOTIFY changed)
    Q_PROPERTY(bool typingShown READ typingShown NOTIFY changed)
    Q_PROPERTY(bool searching READ isSearching WRITE setSearching NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QString foundText READ foundText NOTIFY changed)
public:
    enum Position { Stay = 0, Jump = 1, Animate = 2 };
    Q_ENUM(Position)

    explicit ThreadScreen(QObject *parent = nullptr);

    ChatStore *getStore() const { return store; }
    void setStore(ChatStore *store);
    ThreadModel *getRows() { return &model; }
    bool hasConversation() const;
    QString name() const;
    QString phone() const;
    QString initials() const;
    bool botActive() const;
    bool viewer() const;
    bool loading() const;
    bool sessionOpen() const;
    bool typingShown() const;
    bool isSearching() const { return searching; }
    void setSearching(bool on);
    QString query() const { return model.query(); }
    QString foundText() const;

    void setClock(Clock *clock) { model.setClock(clock); }

    // The search field's text changed.
    Q_INVOKABLE void setSearchText(const QString &text);
    // The search bar's close button: back to the header and every message.
    Q_INVOKABLE void closeSearch();
    // Puts the conversation's number on the clipboard as the conversation holds it.
    Q_INVOKABLE void copyNumber();
    Q_INVOKABLE void copyText(int row);
    Q_INVOKABLE void toggleTranslation(const QString &messageId);
    // The reply swipe ended: says which message is answered.
    Q_INVOKABLE void replyTo(int row);
    Q_INVOKABLE bool openLink(const QString &url);
    // Whether a reader this far from the newest message is moved to a new one.
    Q_INVOKABLE static bool nearEnd(double distance) { return thread::nearEnd(distance); }

signals:
    void storeChanged();
    void changed();
    // After the frame that shows them, the list goes to the newest message (Jump at once,
    // Animate only for a reader near the end).
    void positionRequested(int position);
    // Rows are about to come (or the whole list to change): the list notes where the reader is.
    void rowsChanging();
    // The whole list was replaced.
    void rowsReset();
    // The composer's place takes the focus so that the reply can be typed.
    void replyStarted(const QString &excerpt);

private:
    void onStoreChanged();

    QPointer<ChatStore> store;
    ThreadModel model;
    thread::TailFollower follower;
    bool searching = false;
};
