#pragma once

#include "clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

// A picked or recorded file, held whole in memory until it is sent.
struct PickedFile
{
    QString name;
    QByteArray bytes;
    QString mimeType;
};

// A picker, the microphone or the location service said no; `message` is shown as is.
class AttachmentRefused : public std::exception
{
public:
    explicit AttachmentRefused(QString text) : message(std::move(text)), utf8(message.toUtf8()) {}
    const char *what() const noexcept override { return utf8.constData(); }
    QString message;

private:
    QByteArray utf8;
};

namespace attachments {

inline const QString imageMime = QStringLiteral("image/jpeg");
inline const QString documentMime = QStringLiteral("application/octet-stream");
inline const QString audioMime = QStringLiteral("audio/mp4");

inline const QString locationPermissionOff =
    QStringLiteral("Location permission is off. Turn it on in Settings to share a location.");
inline const QString locationServiceOff = QStringLiteral("Location services are switched off on this device.");
inline const QString noCamera = QStringLiteral("No camera is available on this device.");
inline const QString unreadableFile = QStringLiteral("That file could not be read.");

// A local file read whole as a picked file labelled `mimeType`; refused when it cannot be read.
PickedFile readPicked(const QString &path, const QString &mimeType);

// Where voice notes are written: a folder of the app's own cache, made when missing.
QString recordingsDirectory();
// "voice_<digits>.m4a" and nothing else: only these are ever pruned.
bool isVoiceNoteName(const QString &fileName);
constexpr std::chrono::seconds recordingMaxAge{1'209'600};
// Deletes the voice notes of `directory` (not its subfolders) older than 14 days before `now`.
// Never throws; returns how many files went.
int pruneOldRecordings(const QString &directory, const QDateTime &now);

} // namespace attachments

// The device's position, behind an interface so that a machine without one can be tested.
class LocationSource
{
public:
    enum class Permission { Granted, Denied, DeniedForever };
    virtual ~LocationSource() = default;
    virtual Permission permission() = 0;
    virtual QCoro::Task<Permission> requestPermission() = 0;
    virtual bool serviceEnabled() = 0;
    // Latitude and longitude; throws AttachmentRefused or another error when none comes.
    virtual QCoro::Task<std::pair<double, double>> currentPosition() = 0;
};

// Asks once for a denied permission, then for the position; refusals as AttachmentRefused.
QCoro::Task<std::pair<double, double>> currentLocation(LocationSource *source);

// The platform's audio recorder: AAC in an MPEG-4 file at the path given.
class AudioCapture
{
public:
    virtual ~AudioCapture() = default;
    // A microphone the app may use.
    virtual bool microphoneAllowed() = 0;
    // True once recording into `path` has begun.
    virtual QCoro::Task<bool> start(QString path) = 0;
    // The path of the finished file, or none.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual void release() = 0;
};

// One voice note at a time: recorded into the recordings folder, kept only from 700 ms on.
class VoiceRecorder
{
public:
    static constexpr std::chrono::milliseconds minimumLength{700};

    VoiceRecorder(AudioCapture *capture, Clock *clock, QString directory = attachments::recordingsDirectory());
    ~VoiceRecorder();

    // False when the microphone may not be used; nothing else changes then.
    QCoro::Task<bool> start();
    std::chrono::milliseconds elapsed() const;
    bool recording() const { return startedAt.has_value(); }
    // The note as a file, or none when too short or nothing was written.
    QCoro::Task<std::optional<PickedFile>> stop();
    // Ends the recording and deletes what it wrote.
    QCoro::Task<void> cancel();
    void dispose();

private:
    AudioCapture *capture;
    Clock *clock;
    QString directory;
    QString currentPath;
    std::optional<QDateTime> startedAt;
    bool disposed = false;
};
