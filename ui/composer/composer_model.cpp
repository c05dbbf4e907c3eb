/*
 * Holds the state of the reply bar and turns its actions into sends on the chat store. Store
 * changes come in through one signal, which first checks for a switched conversation and then
 * looks for customer news. Sends run as detached coroutines and end in _report(), which sets the
 * status line. Since this object or the store can go away during an await, coroutines hold a
 * QPointer to themselves and test it before touching members again. Drafts are guarded by a
 * generation number, so a slow load cannot replace newer text.
 */
#include "composer/composer_model.h"

#include "api_client.h"
#include "chat_store.h"
#include "composer/media_devices.h"
#include "kit/toaster.h"
#include "local_store.h"
#include "task.h"

#include <QBuffer>
#include <algorithm>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>

using namespace std::chrono_literals;

namespace {
const QString attachmentFailed = QStringLiteral("That attachment could not be sent");

// One list of issued references for the whole app, so that two composers never share one.
composer::PaymentReferences &paymentReferences()
{
    static composer::PaymentReferences references;
    return references;
}

// Conversation 42 has its draft under "draft:42", in the same key and text storage that cursor()
// and setCursor() reach.
QString draftKey(const QString &conversationId) { return QStringLiteral("draft:") + conversationId; }
} // namespace

ComposerModel::ComposerModel(QObject *parent) : QObject(parent) {}

ComposerModel::~ComposerModel()
{
    // The tick callback uses this object, so the timer goes before the recorder is disposed of.
    ticker.reset();
    if (recorder)
        recorder->dispose();
}

void ComposerModel::setStore(ChatStore *store)
{
    if (chat == store)
        return;
    // Without this, changes in the old store would go on driving this composer.
    if (chat)
        chat->disconnect(this);
    chat = store;
    if (chat) {
        // The order matters: a switch resets lastInboundId and openedAt, which _watchCustomer()
        // then compares with. The other way round, the new thread would be measured against the
        // old conversation.
        connect(chat, &ChatStore::changed, this, [this] {
            _conversationMaybeChanged();
            _watchCustomer();
            emit stateChanged();
        });
    }
    _conversationMaybeChanged();
    emit storeChanged();
    emit stateChanged();
}

// Null means the system clock, so clock is never null. A recorder that already exists keeps the
// clock it was built with.
void ComposerModel::setClock(Clock *c) { clock = c ? c : Clock::system(); }

void ComposerModel::setAudioCapture(std::unique_ptr<AudioCapture> c)
{
    // The recorder holds a raw pointer to the capture and must go before the capture is replaced.
    // The next recording builds a new one.
    recorder.reset();
    capture = std::move(c);
}

void ComposerModel::setLocationSource(std::unique_ptr<LocationSource> source) { location = std::move(source); }

void ComposerModel::setRecordingsDirectory(const QString &directory)
{
    // The directory is given to the recorder when it is built, so a new one is needed for the
    // change to count.
    recorder.reset();
    recordingsDir = directory;
}

bool ComposerModel::busy() const { return chat && chat->sending(); }

bool ComposerModel::canSend() const
{
    // Without a known staff record the service decides; a viewer never gets the bar.
    return chat && (!chat->api()->staff || chat->api()->staff->canSendMessages());
}

QString ComposerModel::elapsedText() const
{
    return composer::recordingClock(recorder && isRecording ? recorder->elapsed() : 0ms);
}

QString ComposerModel::mapLinkPrefix() const
{
    // Without a store the default configuration supplies the prefix, so the quick replies can
    // still be listed.
    return chat ? chat->api()->config.mapLinkPrefix : ServiceConfig().mapLinkPrefix;
}

QVariantList ComposerModel::quickReplyList() const
{
    QVariantList list;
    for (const composer::QuickReply &r : composer::matchQuickReplies(composer::quickReplies(mapLinkPrefix()), current))
        list.append(QVariantMap{{"cmd", r.cmd}, {"title", r.title}, {"label", r.cmd + QStringLiteral(" · ") + r.title}});
    return list;
}

QVariantList ComposerModel::attachmentKindList() const
{
    QVariantList list;
    for (const composer::AttachmentKind &k : composer::attachmentKinds())
        list.append(QVariantMap{{"label", k.label}, {"hint", k.hint}, {"icon", k.icon}, {"kind", k.kind}});
    return list;
}

void ComposerModel::setText(const QString &text)
{
    // Stops the echo when the field writes back the text it was just given, and saves no draft for
    // it.
    if (text == current)
        return;
    current = text;
    // The notice warns about a reply in progress; with nothing but spaces left there is none.
    if (current.trimmed().isEmpty())
        noticeText.clear();
    _saveDraft();
    emit textChanged();
    emit stateChanged();
}

void ComposerModel::_replaceText(const QString &text)
{
    setText(text);
    // Sent even when the text was the same and setText() returned early, so the cursor still
    // moves.
    emit textReplaced();
}

void ComposerModel::send() { fireAndForget(_send(current, true), "composer send"); }

// The text is taken by value because clearing the field empties current while this coroutine still
// needs the words. Payment messages pass fromField as false, which leaves a half-typed reply
// alone.
QCoro::Task<void> ComposerModel::_send(QString text, bool fromField)
{
    if (text.trimmed().isEmpty() || !chat || !canSend())
        co_return;
    QPointer self(this);
    if (fromField) {
        // Cleared before the await, so that what is typed during the send is not wiped when it
        // ends. Going through setText() empties the stored draft too.
        setText(QString());
        noticeText.clear();
        emit stateChanged();
    }
    const SendOutcome outcome = co_await chat->send(text);
    if (self)
        self->_report(outcome, false);
}

// Turns an outcome into the status line and sendFinished(). Failed attachments also raise a toast.
void ComposerModel::_report(const SendOutcome &report, bool attachment)
{
    switch (report.kind) {
    case SendOutcome::Sent:
        statusText = QStringLiteral("Sent");
        statusIsFailure = false;
        break;
    case SendOutcome::Queued:
        statusText = QStringLiteral("Waiting to send");
        statusIsFailure = false;
        break;
    case SendOutcome::Failed:
    case SendOutcome::Busy:
        // An attachment or place that did not go gets the composer's own sentence; a busy store
        // says itself what to wait for.
        if (attachment && report.kind == SendOutcome::Failed)
            statusText = attachmentFailed;
        else
            statusText = report.text.isEmpty() ? QStringLiteral("The message was not sent") : report.text;
        statusIsFailure = true;
        if (attachment)
            Toaster::instance()->notifyFor(statusText, 4000);
        break;
    case SendOutcome::Skipped:
        // Nothing was tried, so the earlier status stays and no signal goes out.
        return;
    }
    emit stateChanged();
    emit sendFinished(report.kind, statusText);
}

void ComposerModel::chooseQuickReply(int index)
{
    // The index counts rows of the filtered list on screen, so the list is built again from the
    // same text. A row from an older, longer list can fall outside it and is ignored.
    const QList<composer::QuickReply> shown =
        composer::matchQuickReplies(composer::quickReplies(mapLinkPrefix()), current);
    if (index < 0 || index >= shown.size())
        return;
    _replaceText(shown.at(index).text);
}

void ComposerModel::insertText(const QString &text)
{
    if (text.isEmpty())
        return;
    QString kept = current;
    // Trailing space goes first, so "Hi" with two spaces and a line break, plus "Bye", gives two
    // lines with no gap between them.
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    _replaceText(kept.isEmpty() ? text : kept + QLatin1Char('\n') + text);
}

void ComposerModel::microphoneTapped() { Toaster::instance()->notifyFor(QStringLiteral("Hold to record a voice note"), 2000); }

void ComposerModel::startRecording() { fireAndForget(_startRecording(), "voice note start"); }

QCoro::Task<void> ComposerModel::_startRecording()
{
    // recorderBusy covers the wait for start(), when isRecording is still false; a second press
    // would otherwise start the recorder twice.
    if (isRecording || recorderBusy || !canSend())
        co_return;
    if (!capture)
        capture = std::make_unique<QtAudioCapture>();
    // Built once and kept for later notes, until the capture or the directory is replaced.
    if (!recorder) {
        recorder = std::make_unique<VoiceRecorder>(capture.get(), clock,
                                                   recordingsDir.isEmpty() ? attachments::recordingsDirectory()
                                                                           : recordingsDir);
    }
    QPointer self(this);
    recorderBusy = true;
    const bool started = co_await recorder->start();
    if (!self)
        co_return;
    recorderBusy = false;
    if (!started) {
        Toaster::instance()->notifyFor(QStringLiteral("Microphone permission is off. Turn it on in Settings."), 4000);
        co_return;
    }
    isRecording = true;
    _tick();
    emit stateChanged();
}

void ComposerModel::_tick()
{
    emit stateChanged();
    // Each run schedules the next, which keeps elapsedText fresh about five times a second. The
    // chain ends once isRecording is false.
    ticker = clock->singleShot(200ms, [this] {
        if (isRecording)
            _tick();
    });
}

void ComposerModel::finishRecording(bool send) { fireAndForget(_finishRecording(send), "voice note end"); }

QCoro::Task<void> ComposerModel::_finishRecording(bool send)
{
    ticker.reset();
    if (!isRecording)
        co_return;
    // Lowered before the awaits, so a second call for the same note returns above instead of
    // stopping the recorder again.
    isRecording = false;
    emit stateChanged();
    QPointer self(this);
    if (!send) {
        co_await recorder->cancel();
        co_return;
    }
    const std::optional<PickedFile> note = co_await recorder->stop();
    if (!self)
        co_return;
    // No file means the recorder did not keep the note; nothing is sent.
    if (!note) {
        Toaster::instance()->notifyFor(QStringLiteral("Too short — hold the button to record"), 4000);
        co_return;
    }
    co_await _sendFile(*note, QStringLiteral("AUDIO"));
}

// The file is taken by value, so its bytes live in the coroutine for as long as the upload lasts.
// The store is checked here because callers may arrive after an await of their own.
QCoro::Task<void> ComposerModel::_sendFile(PickedFile file, QString type)
{
    QPointer self(this);
    if (!chat)
        co_return;
    const SendOutcome outcome = co_await chat->sendAttachment(file.name, file.bytes, file.mimeType, type);
    if (self)
        self->_report(outcome, true);
}

void ComposerModel::attach(const QString &kind)
{
    if (!canSend())
        return;
    // These two need a file dialog, which the view owns; its answer comes back through
    // filesChosen().
    if (kind == QLatin1String("gallery") || kind == QLatin1String("document")) {
        emit fileRequested(kind);
    } else if (kind == QLatin1String("payment")) {
        // Asked before the dialog opens, so nobody fills in a form that would be refused. An
        // unknown staff record is no refusal.
        if (const std::optional<QString> refusal = composer::paymentRefusal(chat ? chat->api()->staff : std::nullopt))
            Toaster::instance()->notify(*refusal);
        else
            emit paymentDialogRequested();
    } else if (kind == QLatin1String("camera") || kind == QLatin1String("location")) {
        fireAndForget(_attachPicked(kind), "attachment");
    }
}

QCoro::Task<void> ComposerModel::_attachPicked(QString kind)
{
    QPointer self(this);
    try {
        if (kind == QLatin1String("camera")) {
            PickedFile photo = co_await takePhoto(recordingsDir.isEmpty() ? attachments::recordingsDirectory() : recordingsDir);
            if (self)
                co_await self->_sendFile(std::move(photo), QStringLiteral("IMAGE"));
            co_return;
        }
        if (!location)
            location = std::make_unique<QtLocationSource>();
        const auto [lat, lng] = co_await currentLocation(location.get());
        // Finding the position can take a while, and both the composer and the store may have gone
        // by then.
        if (!self || !self->chat)
            co_return;
        const SendOutcome outcome = co_await self->chat->sendLocation(lat, lng);
        if (self)
            self->_report(outcome, true);
    } catch (const AttachmentRefused &refused) {
        // A refusal carries its own sentence for the user; other exceptions get the general one
        // below.
        if (self)
            Toaster::instance()->notify(refused.message);
    } catch (const std::exception &) {
        if (self)
            Toaster::instance()->notifyFor(attachmentFailed, 4000);
    }
}

// An empty kind means dropped files, whose type is looked up one by one. A PNG chosen as
// "document" still goes as a document, while the same PNG dropped goes as a picture.
void ComposerModel::filesChosen(const QList<QUrl> &urls, const QString &kind)
{
    if (!canSend())
        return;
    static const QMimeDatabase mimes;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // A dropped file goes as a picture when it is one, else as a document.
        bool image = kind == QLatin1String("gallery");
        if (kind.isEmpty())
            image = mimes.mimeTypeForFile(path).name().startsWith(QLatin1String("image/"));
        // The try is inside the loop, so one refused file does not keep the others from being
        // sent.
        try {
            PickedFile file = attachments::readPicked(path, image ? attachments::imageMime : attachments::documentMime);
            fireAndForget(_sendFile(std::move(file), image ? QStringLiteral("IMAGE") : QStringLiteral("DOCUMENT")),
                          "file send");
        } catch (const AttachmentRefused &refused) {
            Toaster::instance()->notify(refused.message);
        }
    }
}

bool ComposerModel::clipboardHasImage() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

void ComposerModel::pasteImage()
{
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull() || !canSend())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The clipboard holds pixels, not a file, so they are encoded here, and the name is made from
    // the clock's milliseconds.
    image.save(&buffer, "JPEG", 90);
    const QString name = QStringLiteral("pasted_") + QString::number(clock->now().toMSecsSinceEpoch()) + QStringLiteral(".jpg");
    fireAndForget(_sendFile(PickedFile{.name = name, .bytes = bytes, .mimeType = attachments::imageMime},
                            QStringLiteral("IMAGE")),
                  "pasted picture");
}

QString ComposerModel::paymentMessage(const QString &amount, const QString &description)
{
    // Checked before a reference is issued, so an invalid form uses up no number. Each valid call
    // issues a new one, so this must not be called just to redraw a preview.
    if (!composer::amountError(amount).isEmpty() || !composer::descriptionError(description).isEmpty())
        return {};
    // The same rounded text goes into the message and the link: "12.5" becomes "12.500" in both.
    const QString value = composer::amountText(amount);
    const QString reference = paymentReferences().issue(clock->now());
    const QString base = chat ? chat->api()->baseUrl.toString() : QString();
    return composer::paymentMessage(description, value, reference, composer::paymentLink(base, reference, value));
}

void ComposerModel::sendPayment(const QString &message)
{
    if (!message.trimmed().isEmpty())
        fireAndForget(_send(message, false), "payment link");
}

void ComposerModel::dismissNotice()
{
    noticeText.clear();
    emit stateChanged();
}

QString ComposerModel::noticeFor(const QString &content)
{
    // Line breaks and runs of spaces become single spaces to fit one line. A message without words
    // is shown as an attachment.
    const QString line = content.simplified();
    return QStringLiteral("New message from the customer: ") + (line.isEmpty() ? QStringLiteral("(attachment)") : line);
}

void ComposerModel::_watchCustomer()
{
    if (!chat)
        return;
    const QList<Message> &messages = chat->messages();
    auto newest = std::find_if(messages.crbegin(), messages.crend(),
                               [](const Message &m) { return m.direction == MessageDirection::inbound; });
    if (newest == messages.crend() || newest->id == lastInboundId)
        return;
    // Noted before the checks below, so a message that came while the field was empty is not
    // announced later, when typing begins.
    lastInboundId = newest->id;
    // Only news: written after this conversation was opened, while a reply is being written,
    // since that reply may answer a question that just changed.
    if (newest->createdAt < openedAt || current.trimmed().isEmpty())
        return;
    noticeText = noticeFor(newest->content);
    emit stateChanged();
}

// Runs on every store change and does its work only when the open id differs. It resets what
// belonged to the old conversation, then asks for the new one's draft.
void ComposerModel::_conversationMaybeChanged()
{
    const QString id = chat ? chat->openIdText() : QString();
    if (id == conversation)
        return;
    conversation = id;
    // The thread that is shown when a conversation opens is not news.
    lastInboundId = QString();
    openedAt = clock->now();
    // Makes a draft load still running for the previous conversation give up.
    ++draftGeneration;
    noticeText.clear();
    statusText.clear();
    // The unfinished note is dropped, or it could end up in the conversation just opened.
    if (isRecording)
        finishRecording(false);
    // The field empties at once; the new conversation's draft follows from the store.
    current.clear();
    // The text was cleared directly because setText() would save an empty draft under the new id,
    // before the stored one is read.
    emit textChanged();
    emit stateChanged();
    if (!id.isEmpty())
        fireAndForget(_loadDraft(id), "draft load");
}

QCoro::Task<void> ComposerModel::_loadDraft(QString conversationId)
{
    if (!chat || !chat->api()->store)
        co_return;
    QPointer self(this);
    const quint64 generation = draftGeneration;
    // The shared pointer keeps the local store alive during the read, even if the chat store goes.
    const std::shared_ptr<LocalStore> cache = chat->api()->store;
    const std::optional<QString> draft = co_await cache->cursor(draftKey(conversationId));
    // Typing already began, or another conversation opened: the stored draft is older.
    if (!self || generation != draftGeneration || !current.isEmpty() || !draft || draft->isEmpty())
        co_return;
    // Set directly, not through setText(), since saving back what was just read would serve
    // nothing.
    current = *draft;
    emit textChanged();
    emit textReplaced();
    emit stateChanged();
}

void ComposerModel::_saveDraft()
{
    if (!chat || conversation.isEmpty() || !chat->api()->store)
        return;
    // Covers typing and then clearing the field during a load: the text is empty again, but the
    // changed number still keeps the old draft out.
    ++draftGeneration;
    // An empty draft is stored as an empty text: the column takes no null.
    fireAndForget(chat->api()->store->setCursor(draftKey(conversation), current.isEmpty() ? QStringLiteral("") : current),
                  "draft save");
}
