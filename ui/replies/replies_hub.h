#pragma once

#include <QObject>
#include <QQmlEngine>

// Opens the reply library from anywhere with one call, and hands back what was picked there.
// The shell holds the one library sheet; the thread's composer listens for replyChosen.
class RepliesHub : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Replies)
    QML_SINGLETON
public:
    static RepliesHub *instance();
    static RepliesHub *create(QQmlEngine *, QJSEngine *);

    // Opens the library on Templates when `templatesFirst`, else on Suggested.
    Q_INVOKABLE void showReplyLibrary(bool templatesFirst = false) { emit libraryRequested(templatesFirst); }
    // The library closed with a suggestion or saved reply: it goes into the composer, never out.
    Q_INVOKABLE void choose(const QString &text) { emit replyChosen(text); }

signals:
    void libraryRequested(bool templatesFirst);
    void replyChosen(const QString &text);

private:
    explicit RepliesHub(QObject *parent = nullptr) : QObject(parent) {}
};
