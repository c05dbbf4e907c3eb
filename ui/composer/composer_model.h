#pragma once

#include "attachments.h"
#include "chat_store.h"
#include "clock.h"
#include "send_outcome.h"
#include "composer/composer_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>
#include <memory>

// The reply bar of the open conversation: its text (kept as a draft per conversation), the
// quick replies, voice notes, attachments and payment links. Every send goes to the chat store,
// and what became of it is shown here.
class ComposerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QVariantList quickReplies READ quickReplyList NOTIFY textChanged)
    Q_PROPERTY(bool showSend READ showSend NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY stateChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool statusFailed READ statusFailed NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(QVariantList attachmentKinds READ attachmentKindList CONSTANT)
public:
    explicit ComposerModel(QObject *parent = nullptr);
    ~ComposerModel() override;

    ChatStore *store() const { return chat; }
    void setStore(ChatStore *store);
    QString text() const { return current; }
    void setText(const QString &text);
    QVariantList quickReplyList() const;
    bool showSend() const { return !current.trimmed().isEmpty() || busy(); }
    bool busy() const;
    bool canSend() const;
    bool recording() const { return isRecording; }
    QString elapsedText() const;
    QString status() const { return statusText; }
    bool statusFailed() const { return statusIsFailure; }
    QString notice() const { return noticeText; }
    QVariantList attachmentKindList() const;

    // Facilities a test or another desktop replaces.
    void setClock(Clock *clock);
    void setAudioCapture(std::unique_ptr<AudioCapture> capture);
    void setLocationSource(std::unique_ptr<LocationSource> source);
    void setRecordingsDirectory(const QString &directory);

    // Sends the text (Enter or the send button); an empty text does nothing.
    Q_INVOKABLE void send();
    Q_INVOKABLE void chooseQuickReply(int index);
    // A text chosen in the reply library: after what is typed, on a line of its own.
    Q_INVOKABLE void insertText(const QString &text);
    Q_INVOKABLE void microphoneTapped();
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void finishRecording(bool send);
    // The attachment sheet's answer; pickers that need a window ask through fileRequested().
    Q_INVOKABLE void attach(const QString &kind);
    // Files chosen in the file dialog for `kind` ("gallery" or "document"), or dropped ("").
    Q_INVOKABLE void filesChosen(const QList<QUrl> &urls, const QString &kind);
    Q_INVOKABLE void pasteImage();
    Q_INVOKABLE bool clipboardHasImage() const;
    Q_INVOKABLE QString amountError(const QString &amount) const { return composer::amountError(amount); }
    Q_INVOKABLE QString descriptionError(const QString &text) const { return composer::descriptionError(text); }
    // The finished payment message for a valid form (an empty text otherwise).
    Q_INVOKABLE QString paymentMessage(const QString &amount, const QString &description);
    Q_INVOKABLE void sendPayment(const QString &message);
    Q_INVOKABLE void dismissNotice();

    static QString noticeFor(const QString &content);

signals:
    void storeChanged();
    void textChanged();
    void stateChanged();
    // The text was replaced from outside the field: the cursor goes to its end.
    void textReplaced();
    void fileRequested(QString kind);
    void paymentDialogRequested();
    void libraryRequested();
    void sendFinished(int kind, QString text);

private:
    QCoro::Task<void> _send(QString text, bool fromField);
    QCoro::Task<void> _startRecording();
    QCoro::Task<void> _finishRecording(bool send);
    QCoro::Task<void> _sendFile(PickedFile file, QString type);
    QCoro::Task<void> _attachPicked(QString kind);
    QCoro::Task<void> _loadDraft(QString conversationId);
    void _report(const SendOutcome &outcome, bool attachment);
    void _tick();
    void _conversationMaybeChanged();
    void _watchCustomer();
    void _saveDraft();
    void _replaceText(const QString &text);
    QString mapLinkPrefix() const;

    QPointer<ChatStore> chat;
    Clock *clock = Clock::system();
    QString current;
    QString conversation;
    QString lastInboundId;
    QDateTime openedAt;
    quint64 draftGeneration = 0;
    bool isRecording = false;
    bool recorderBusy = false;
    QString statusText;
    bool statusIsFailure = false;
    QString noticeText;
    QString recordingsDir;
    std::unique_ptr<AudioCapture> capture;
    std::unique_ptr<VoiceRecorder> recorder;
    std::unique_ptr<LocationSource> location;
    std::unique_ptr<Clock::Timer> ticker;
};
