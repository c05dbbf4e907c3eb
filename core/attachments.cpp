/*
 * Reads picked files and voice notes whole into memory, deletes old notes, and fetches the
 * device's position once permission and service allow it. A VoiceRecorder writes one note at a
 * time through the AudioCapture it is given. start() sets startedAt once capture has begun, and
 * stop() and cancel() clear it before they wait, so that one field tells whether a note is
 * running. The names start() gives match isVoiceNoteName(), which is how pruneOldRecordings()
 * recognises notes left on disk.
 */
#include "attachments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcAttachments, "tolvan.attachments", QtInfoMsg)

namespace attachments {

PickedFile readPicked(const QString &path, const QString &mimeType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AttachmentRefused(unreadableFile);
    return PickedFile{.name = QFileInfo(path).fileName(), .bytes = file.readAll(), .mimeType = mimeType};
}

QString recordingsDirectory()
{
    // The app's own cache: another user's programs cannot plant or read notes there.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/voice");
    QDir().mkpath(dir);
    return dir;
}

bool isVoiceNoteName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^voice_[0-9]+\\.m4a$"));
    return pattern.match(fileName).hasMatch();
}

int pruneOldRecordings(const QString &directory, const QDateTime &now)
{
    const QDir dir(directory);
    // A QDir made from an empty path stands for the working directory, which exists, so the empty
    // string needs its own check or pruning would run there.
    if (directory.isEmpty() || !dir.exists())
        return 0;
    // With `now` at 15 March 12:00 UTC the cutoff is 1 March 12:00 UTC. A note modified at exactly
    // that moment stays, because the test below is >=.
    const QDateTime cutoff = now.addSecs(-recordingMaxAge.count());
    int removed = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (!isVoiceNoteName(entry.fileName()) || entry.lastModified() >= cutoff)
            continue;
        // A file that will not go is left for the next start.
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
        else
            qCDebug(lcAttachments) << "could not delete an old voice note";
    }
    return removed;
}

} // namespace attachments

QCoro::Task<std::pair<double, double>> currentLocation(LocationSource *source)
{
    LocationSource::Permission permission = source->permission();
    // Only Denied leads to a request. DeniedForever skips it and falls through to the refusal
    // below.
    if (permission == LocationSource::Permission::Denied)
        permission = co_await source->requestPermission();
    if (permission != LocationSource::Permission::Granted)
        throw AttachmentRefused(attachments::locationPermissionOff);
    if (!source->serviceEnabled())
        throw AttachmentRefused(attachments::locationServiceOff);
    co_return co_await source->currentPosition();
}

VoiceRecorder::VoiceRecorder(AudioCapture *capture, Clock *clock, QString directory)
    : capture(capture), clock(clock), directory(std::move(directory))
{
}

VoiceRecorder::~VoiceRecorder() { dispose(); }

QCoro::Task<bool> VoiceRecorder::start()
{
    if (disposed || startedAt || !capture->microphoneAllowed())
        co_return false;
    // The name carries the clock's milliseconds: at 1700000000000 the file is
    // voice_1700000000000.m4a, the form isVoiceNoteName() accepts. Another form would never be
    // pruned.
    currentPath = directory + QStringLiteral("/voice_") + QString::number(clock->now().toMSecsSinceEpoch())
        + QStringLiteral(".m4a");
    const bool began = co_await capture->start(currentPath);
    if (!began)
        co_return false;
    startedAt = clock->now();
    co_return true;
}

std::chrono::milliseconds VoiceRecorder::elapsed() const
{
    if (!startedAt)
        return std::chrono::milliseconds::zero();
    return std::chrono::milliseconds(startedAt->msecsTo(clock->now()));
}

QCoro::Task<std::optional<PickedFile>> VoiceRecorder::stop()
{
    if (!startedAt)
        co_return std::nullopt;
    // Measured before startedAt is cleared, since elapsed() returns zero after that. A note of 699
    // ms is too short, one of 700 ms is kept.
    const bool tooShort = elapsed() < minimumLength;
    // Cleared before the wait, so a second stop() or a cancel() arriving meanwhile returns at once
    // and does not stop the capture again.
    startedAt.reset();
    const std::optional<QString> path = co_await capture->stop();
    if (!path || !QFileInfo::exists(*path))
        co_return std::nullopt;
    if (tooShort) {
        QFile::remove(*path);
        co_return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return PickedFile{.name = QFileInfo(*path).fileName(), .bytes = file.readAll(), .mimeType = attachments::audioMime};
}

QCoro::Task<void> VoiceRecorder::cancel()
{
    if (!startedAt)
        co_return;
    startedAt.reset();
    const std::optional<QString> path = co_await capture->stop();
    if (path)
        QFile::remove(*path);
}

void VoiceRecorder::dispose()
{
    if (disposed)
        return;
    // The destructor calls dispose() too, so this flag keeps release() to a single call. Unless
    // dispose() ran earlier, the capture must still exist when the recorder is destroyed.
    disposed = true;
    capture->release();
}
