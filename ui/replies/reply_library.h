#pragma once

#include "replies/reply_lists.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class ChatStore;
class TemplateComposer;

// The reply library sheet's state: suggestions for the open conversation, the saved replies and
// the approved templates, the search over them, and the template composer opened from a row.
// Each opening fetches everything again; answers that arrive after the sheet closed are dropped.
class ReplyLibrary : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatStore *store READ getStore WRITE setStore NOTIFY storeChanged)
    Q_MOC_INCLUDE("chat_store.h")
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool suggesting READ isSuggesting NOTIFY changed)
    Q_PROPERTY(QString errorText READ getErrorText NOTIFY changed)
    Q_PROPERTY(QString query READ getQuery WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ getSuggestions NOTIFY changed)
    Q_PROPERTY(ReplySearchFilter *saved READ savedRows CONSTANT)
    Q_PROPERTY(ReplySearchFilter *templates READ templateRows CONSTANT)
    Q_PROPERTY(int savedCount READ savedCount NOTIFY changed)
    Q_PROPERTY(int templateCount READ templateCount NOTIFY changed)
    Q_PROPERTY(TemplateComposer *composer READ getComposer NOTIFY composerChanged)
    Q_MOC_INCLUDE("replies/template_composer.h")
public:
    explicit ReplyLibrary(QObject *parent = nullptr);
    ~ReplyLibrary() override;

    ChatStore *getStore() const { return store; }
    void setStore(ChatStore *store);
    bool isShown() const { return shown; }
    bool isLoading() const { return loading; }
    bool isSuggesting() const { return suggesting; }
    QString getErrorText() const { return errorText; }
    QString getQuery() const { return query; }
    void setQuery(const QString &text);
    QStringList getSuggestions() const { return suggestions; }
    ReplySearchFilter *savedRows() const { return savedFilter; }
    ReplySearchFilter *templateRows() const { return templateFilter; }
    int savedCount() const { return savedFilter->rowCount(); }
    int templateCount() const { return templateFilter->rowCount(); }
    TemplateComposer *getComposer() const { return composer; }
    // The unfiltered lists, for tests and the composer.
    SavedReplyModel *savedModel() const { return savedList; }
    TemplateListModel *templateModel() const { return templateList; }

    // The sheet opened: fresh lists, loading and suggesting both start at once.
    Q_INVOKABLE void open();
    // The sheet closed: late answers are dropped and the search and the composer go.
    Q_INVOKABLE void close();
    // "Try again" on a failed load.
    Q_INVOKABLE void reload();
    // "Try again" and "Suggest again".
    Q_INVOKABLE void suggestAgain();
    // The content of a shown saved reply, or "" for a row that is not there.
    Q_INVOKABLE QString savedContent(int row) const;
    // Opens the template composer for a shown template row.
    Q_INVOKABLE void composeTemplate(int row);
    // The composer was dismissed without sending; the library stays as it is.
    Q_INVOKABLE void closeComposer();

signals:
    void storeChanged();
    void changed();
    void composerChanged();
    // The composer sent its template: the library closes with nothing to hand back.
    void templateSent();

private:
    QCoro::Task<void> _load(int opening);
    QCoro::Task<void> _suggest(int opening);

    QPointer<ChatStore> store;
    SavedReplyModel *savedList;
    TemplateListModel *templateList;
    ReplySearchFilter *savedFilter;
    ReplySearchFilter *templateFilter;
    QPointer<TemplateComposer> composer;
    QStringList suggestions;
    QString query;
    QString errorText;
    bool shown = false;
    bool loading = true;
    bool suggesting = true;
    // Counts openings: an answer for an earlier opening belongs to a sheet that has gone.
    int opening = 0;
};
