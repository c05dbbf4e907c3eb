#pragma once

#include "clock.h"
#include "models/conversation.h"
#include "models/templates.h"
#include "realtime_io.h"
#include "send_outcome.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;

// The live inbox of one session: the conversation list, the open conversation, sending and the
// outbox, and the realtime stream that keeps both current. Every change emits changed(); the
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

    static constexpr std::chrono::milliseconds typingHold{6000};

    ApiClient *api() const { return client; }
    Clock *clock() const { return time; }
    const QList<Conversation> &conversations() const { return state.conversations; }
    const QList<Message> &messages() const { return state.messages; }
    const QList<Note> &notes() const { return state.notes; }
    std::optional<QString> openId() const { return state.openId; }
    QString openIdText() const { return state.openId.value_or(QString()); }
    bool sessionOpen() const { return state.sessionOpen; }
    int hoursLeft() const { return state.hoursLeft; }
    bool loadingConversations() const { return state.loadingConversations; }
    bool loadingThread() const { return state.loadingThread; }
    bool sending() const { return state.sending; }
    bool flushing() const { return state.flushing; }
    bool connected() const { return state.connected; }
    bool typing() const { return state.typing; }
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
    // The template goes out through `templateSender` (the templates unit installs it); none when
    // the service took it, else the text to show.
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
    void conversationChanged(int row);
    void messagesReset();
    void messageAppended(int row);
    void messageChanged(int row);
    // Once per text, attachment, location or template send, with what became of it.
    void sendFinished(const SendOutcome &outcome);

private:
    friend class TestChatStore;
    friend class TestChatRealtime;
    friend class TestChatDispatch;
    friend class BenchAccess;

    struct State
    {
        QList<Conversation> conversations;
        QList<Message> messages;
        QList<Note> notes;
        std::optional<QString> openId;
        bool sessionOpen = true;
        int hoursLeft = 0;
        bool loadingConversations = false;
        bool loadingThread = false;
        bool sending = false;
        bool connected = false;
        bool typing = false;
        bool flushing = false;
        QSet<QString> translating;
    };

    // The cached list, taken while nothing else is shown; true when it was.
    QCoro::Task<bool> _showCached();
    QCoro::Task<SendOutcome> _sendDirect(QString conversationId, QString text);
    static QList<Message> _withQueued(const QList<Message> &messages, const QList<QueuedMessage> &queued);

    // Realtime dispatch.
    void _connect();
    void _onEvent(const RealtimeEvent &event);
    void _onMessage(const RealtimeEvent &event);
    void _onTyping(const RealtimeEvent &event);
    void _onCall(const RealtimeEvent &event);
    // Text form of the first present key, or none.
    static std::optional<QString> _firstText(const QJsonObject &data, std::initializer_list<const char *> keys);
    // A message event's direction: outbound only when said so and not contradicted.
    static bool _isOutbound(const QJsonObject &data);
    // How a notification names a conversation: the name, with the phone in parentheses when it
    // adds something.
    static QString _title(const Conversation &c);

    void notify();
    void _badge();
    void _setConversations(QList<Conversation> list);
    void _setMessages(QList<Message> list);
    void _appendMessage(const Message &m);
    void _replaceMessage(const QString &id, const Message &m);
    // Takes a fresh thread for the open conversation: its messages (with refused replies kept
    // visible and the outbox rows at the end), notes and reply window.
    void _applyDetail(const ConversationDetail &detail, const QList<QueuedMessage> &queued, bool withNotes);
    QCoro::Task<QList<QueuedMessage>> _queuedFor(QString conversationId);
    // After a send or a flush: refetches the thread and, while that conversation stays open,
    // applies it with the outbox rows re-read. Says whether the fetch got an answer.
    enum class Refresh { Fetched, Failed, Expired };
    QCoro::Task<Refresh> _refreshAfterSend(QString conversationId, bool withNotes);
    QCoro::Task<void> _refreshOpen(QString id);
    QCoro::Task<void> _start();
    void _sortAfterChange(int row);
    SendOutcome _finish(SendOutcome outcome);

    void _show(const QString &body, const QString &conversationId, const QString &title);

    ApiClient *client;
    Clock *time;
    Listeners listeners;
    State state;
    std::unique_ptr<RealtimeConnection> connection;
    std::unique_ptr<Clock::Timer> typingTimer;
    bool disposed = false;
    // Replies refused (or failed) in this conversation while it stays open.
    QList<Message> failedHere;
    std::optional<QString> failedFor;
};
