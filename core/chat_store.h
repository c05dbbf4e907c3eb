#pragma once

#include "chat_events.h"
#include "chat_thread.h"
#include "clock.h"
#include "models/conversation.h"
#include "models/templates.h"
#include "outbox.h"
#include "realtime_io.h"
#include "send_outcome.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;

// The live inbox of one session, and the facade the screens use: the conversation list is kept
// here; the open conversation is a ChatThread, every send goes through the Outbox, and realtime
// events are read into chatevent records before they act. Every change emits changed(); the
// finer signals say what changed so that list models can apply it row by row.
class ChatStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loadingConversations READ loadingConversations NOTIFY changed)
    Q_PROPERTY(bool loadingThread READ loadingThread NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool typing READ typing NOTIFY changed)
    Q_PROPERTY(bool sessionOpen READ sessionOpen NOTIFY changed)
    Q_PROPERTY(int hoursLeft READ hoursLeft NOTIFY changed)
    Q_PROPERTY(int totalUnread READ totalUnread NOTIFY changed)
    Q_PROPERTY(QString openId READ openIdText NOTIFY changed)
public:
    explicit ChatStore(ApiClient *api, Clock *clock = Clock::system(), QObject *parent = nullptr);
    ~ChatStore() override;

    // Where local notifications, the badge and call events go; the application root connects
    // them to the notifier and the call service. Unset ones are skipped.
    struct Listeners
    {
        std::function<void(QString body, QString conversationId, QString title)> showNotification;
        std::function<void(int count)> setBadge;
        std::function<void(QString callId, QString customerName, std::optional<QString> from, QString offer)> incomingCall;
        std::function<void(QString callId)> callEndedElsewhere;
    };
    void setListeners(Listeners listeners);

    static constexpr std::chrono::milliseconds typingHold = ChatThread::typingHold;

    // What an in-place change of a row touched, so that list models redo only what depends on it.
    enum class Field { Unread = 0x1, Preview = 0x2, Time = 0x4 };
    Q_DECLARE_FLAGS(Fields, Field)
    Q_FLAG(Fields)

    ApiClient *api() const { return client; }
    Clock *clock() const { return time; }
    const QList<Conversation> &conversations() const { return state.conversations; }
    const QList<Message> &messages() const { return thread->messages(); }
    const QList<Note> &notes() const { return thread->notes(); }
    std::optional<QString> openId() const { return thread->openId(); }
    QString openIdText() const { return thread->openId().value_or(QString()); }
    bool sessionOpen() const { return thread->sessionOpen(); }
    int hoursLeft() const { return thread->hoursLeft(); }
    bool loadingConversations() const { return state.loadingConversations; }
    bool loadingThread() const { return thread->loading(); }
    bool sending() const { return outbox->sending(); }
    bool flushing() const { return outbox->flushing(); }
    bool connected() const { return state.connected; }
    bool typing() const { return thread->typing(); }
    const QSet<QString> &translating() const { return state.translating; }
    Q_INVOKABLE bool isTranslating(const QString &messageId) const { return state.translating.contains(messageId); }
    int totalUnread() const;
    std::optional<Conversation> openConversation() const;
    bool isDisposed() const { return disposed; }

    // Loads the list, then opens the realtime stream; started without waiting.
    Q_INVOKABLE void start();
    // The local store opened after the list was asked for: its cached list shows while the service answers.
    QCoro::Task<void> cacheOpened();
    QCoro::Task<void> loadConversations();
    QCoro::Task<void> open(QString id);
    // The same, started without waiting (for screens).
    Q_INVOKABLE void openById(const QString &id);
    QCoro::Task<void> refreshAll();
    QCoro::Task<void> setBotActive(bool active);
    // None when the note was saved (or there was nothing to save), else the sentence that says why not.
    QCoro::Task<std::optional<QString>> addNote(QString text);
    QCoro::Task<void> toggleTranslation(QString messageId);

    // Sending and the outbox. Each send says what became of it, and so does sendFinished().
    QCoro::Task<SendOutcome> send(QString text);
    QCoro::Task<void> flushOutbox();
    QCoro::Task<SendOutcome> sendAttachment(QString fileName, QByteArray bytes, QString mimeType, QString type);
    QCoro::Task<SendOutcome> sendLocation(double latitude, double longitude);
    // The template goes out through `sender`; none when the service took it, else the text to show.
    using TemplateSender = std::function<QCoro::Task<void>(QString conversationId)>;
    QCoro::Task<std::optional<QString>> sendTemplate(TemplateSender sender);
    // The template composer's send: the values go to ApiClient::sendTemplate for the open conversation.
    QCoro::Task<std::optional<QString>> sendTemplate(QList<TemplateCardValues> cards,
                                                     std::optional<QString> headerDocumentName,
                                                     std::optional<QString> headerMediaType,
                                                     std::optional<QString> headerMediaUrl, QString language,
                                                     QString templateName, QString content, QStringList variables);

    // Ends the store: no listener is called after this.
    void dispose();

signals:
    void changed();
    // Row-level news for list models; changed() follows each.
    void conversationsReset();
    void conversationMoved(int from, int to);
    void conversationChanged(int row, ChatStore::Fields fields);
    void messagesReset();
    void messageAppended(int row);
    void messageChanged(int row);
    // Once per text, attachment, location or template send, with what became of it.
    void sendFinished(const SendOutcome &outcome);

private:
    friend class TestChatStore;
    friend class TestChatDispatch;
    friend class BenchAccess;

    struct State
    {
        QList<Conversation> conversations;
        bool loadingConversations = false;
        bool connected = false;
        QSet<QString> translating;
        // Counts the rows realtime events changed in place, so that a list answer can tell that
        // it may be older than what it replaces.
        quint64 listEdits = 0;
        // The list is known to be newest first (a change put it so); unknown for a list set whole.
        bool inOrder = false;
        bool reloading = false;
        bool reloadAgain = false;
        // Each row's last text as the list set whole gave it, kept from the first event that
        // changes the row until the next list.
        QHash<QString, std::optional<QString>> listedTexts;
        // Counts the replies this store queued and showed, so that an outbox read asked before
        // one of them can tell that it may have missed it.
        quint64 queuedShown = 0;
    };

    QCoro::Task<void> _start();
    // loadConversations, telling whether the service's list arrived.
    QCoro::Task<bool> _loadConversations();
    // A reload that must land: the one a (re)connection asks for, and one after an answer that
    // may have undone an event. It goes round again while events change the list under it; one
    // that fails is tried again after the reconnect delays while the stream stays up. Otherwise
    // what was missed stays missing. One runs at a time; a call meanwhile makes it go round again.
    QCoro::Task<void> _reloadUntilCurrent();
    // The cached list, taken while nothing else is shown; true when it was.
    QCoro::Task<bool> _showCached();
    void _setConversations(QList<Conversation> list);
    // Puts the changed `row` where a stable sort would and announces it; returns where it now stands.
    qsizetype _sortAfterChange(qsizetype row, Fields fields);

    // Fetches the thread of `conversationId` and, while it stays open, applies it with its outbox
    // rows read again: every refresh after open goes through here.
    enum class Refresh { Fetched, Failed, Expired };
    QCoro::Task<Refresh> _refreshThread(QString conversationId, bool withNotes);
    // The same for a caller that goes on whatever happened; `result`, when given, is told.
    QCoro::Task<void> _refreshQuietly(QString conversationId, bool withNotes, Refresh *result = nullptr);

    // The outbox rows of `conversationId`, read again while a reply was queued and shown during
    // the read: that read may have been answered before the reply's write and heard after it.
    QCoro::Task<QList<QueuedMessage>> _queuedFor(std::shared_ptr<LocalStore> store, QString conversationId);
    // A reply the outbox holds now, shown at the end of the open thread unless already there.
    void _showQueued(const QueuedMessage &row);
    QCoro::Task<SendOutcome> _sendDirect(QString conversationId, QString text);
    // Flushes the outbox and marks its refused rows; the report says what became of each row.
    QCoro::Task<Outbox::FlushReport> _flush();
    QCoro::Task<void> _afterFlush(Outbox::FlushReport *report);
    // An attachment or a location: straight to the service, then the thread again.
    QCoro::Task<SendOutcome> _sendToOpen(std::function<QCoro::Task<void>(QString conversationId)> deliver, QString failure);
    SendOutcome _finish(SendOutcome outcome);

    // Realtime dispatch.
    void _connect();
    void _onEvent(const RealtimeEvent &event);
    void _onMessage(const chatevent::MessageEvent &event);
    void _onTyping(const chatevent::TypingEvent &event);
    void _onCall(const chatevent::CallEvent &event);

    void notify();
    void _badge();
    void _show(const QString &body, const QString &conversationId, const QString &title);

    ApiClient *client;
    Clock *time;
    Listeners listeners;
    State state;
    ChatThread *thread;
    Outbox *outbox;
    std::unique_ptr<RealtimeConnection> connection;
    std::unique_ptr<Clock::Timer> reloadRetry;
    int reloadFailures = 0;
    bool disposed = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ChatStore::Fields)
