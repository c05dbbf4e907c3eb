/*
 * Records voice notes, finds the desktop's position and takes still pictures by turning Qt's
 * signal-driven devices into coroutines that wait with a time limit. The recorder and the position
 * source each pass the signals that can end a wait into their own settled signal, and the
 * coroutine then reads state to learn what happened. For audio, start builds fresh capture
 * objects, stop yields the file's path and release tears the objects down. Audio failures come
 * back as false or an empty optional, while the position and photo calls throw.
 */
#include "composer/media_devices.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCameraDevice>
#include <QCamera>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>
#include <stdexcept>

using namespace std::chrono_literals;

QtAudioCapture::QtAudioCapture(QObject *parent) : QObject(parent) {}

QtAudioCapture::~QtAudioCapture() { release(); }

bool QtAudioCapture::microphoneAllowed() { return !QMediaDevices::audioInputs().isEmpty(); }

QCoro::Task<bool> QtAudioCapture::start(QString path)
{
    // The object can be destroyed while the coroutine is suspended, so self is tested before any
    // member is touched after a wait.
    QPointer self(this);
    session = std::make_unique<QMediaCaptureSession>();
    input = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
    recorder = std::make_unique<QMediaRecorder>();
    session->setAudioInput(input.get());
    session->setRecorder(recorder.get());
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    recorder->setMediaFormat(format);
    recorder->setEncodingMode(QMediaRecorder::AverageBitRateEncoding);
    recorder->setAudioBitRate(128'000);
    recorder->setAudioSampleRate(44'100);
    recorder->setAudioChannelCount(2);
    recorder->setOutputLocation(QUrl::fromLocalFile(path));
    connect(recorder.get(), &QMediaRecorder::recorderStateChanged, this, &QtAudioCapture::settled);
    // Errors also end the wait, so a recorder that fails does not hold the caller for the full
    // five seconds.
    connect(recorder.get(), &QMediaRecorder::errorOccurred, this, &QtAudioCapture::settled);
    recorder->record();
    // When record() has already reached its state or failed, the signal has gone by and waiting
    // for it would only run into the limit.
    if (recorder->recorderState() != QMediaRecorder::RecordingState && recorder->error() == QMediaRecorder::NoError)
        co_await qCoro(this, &QtAudioCapture::settled, 5s);
    // A timeout, an error and a release() during the wait all come out as false here.
    co_return self && recorder && recorder->recorderState() == QMediaRecorder::RecordingState;
}

QCoro::Task<std::optional<QString>> QtAudioCapture::stop()
{
    QPointer self(this);
    if (!recorder)
        co_return std::nullopt;
    recorder->stop();
    if (recorder->recorderState() != QMediaRecorder::StoppedState)
        co_await qCoro(this, &QtAudioCapture::settled, 5s);
    if (!self || !recorder)
        co_return std::nullopt;
    // The recorder may adjust the file name it was given, so the path is read back from it.
    const QString path = recorder->actualLocation().toLocalFile();
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

void QtAudioCapture::release()
{
    // Cut off first, so that tearing the recorder down cannot emit settled on an object that may
    // itself be in its destructor.
    if (recorder)
        recorder->disconnect(this);
    recorder.reset();
    input.reset();
    session.reset();
}

QtLocationSource::QtLocationSource(QObject *parent) : QObject(parent) {}

QtLocationSource::~QtLocationSource() = default;

QGeoPositionInfoSource *QtLocationSource::source()
{
    // A null result is remembered too, so creation is attempted once; the source is a child of
    // this object and goes with it.
    if (!triedToMake) {
        triedToMake = true;
        made = QGeoPositionInfoSource::createDefaultSource(this);
    }
    return made;
}

LocationSource::Permission QtLocationSource::permission()
{
    return accessDenied ? Permission::Denied : Permission::Granted;
}

QCoro::Task<LocationSource::Permission> QtLocationSource::requestPermission() { co_return permission(); }

bool QtLocationSource::serviceEnabled()
{
    QGeoPositionInfoSource *s = source();
    return s && s->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<std::pair<double, double>> QtLocationSource::currentPosition()
{
    QPointer self(this);
    QGeoPositionInfoSource *s = source();
    if (!s)
        throw AttachmentRefused(attachments::locationServiceOff);
    std::optional<QGeoPositionInfo> got;
    std::optional<QGeoPositionInfoSource::Error> failed;
    // Both handlers write to locals of this coroutine and must fill them before emitting settled,
    // which can resume it. They are disconnected right after the wait, before those locals go
    // away.
    auto a = connect(s, &QGeoPositionInfoSource::positionUpdated, this, [&](const QGeoPositionInfo &info) {
        got = info;
        emit settled();
    });
    auto b = connect(s, &QGeoPositionInfoSource::errorOccurred, this, [&](QGeoPositionInfoSource::Error e) {
        failed = e;
        emit settled();
    });
    // The source's own limit of 15 s is shorter than the 20 s wait, so its timeout error normally
    // arrives first.
    s->requestUpdate(15'000);
    co_await qCoro(this, &QtLocationSource::settled, 20s);
    if (!self)
        throw std::runtime_error("location source gone");
    disconnect(a);
    disconnect(b);
    // An empty optional equals no error code, so these checks fall through when a position arrived
    // or the wait ran out.
    if (failed == QGeoPositionInfoSource::AccessError) {
        accessDenied = true;
        throw AttachmentRefused(attachments::locationPermissionOff);
    }
    if (failed == QGeoPositionInfoSource::ClosedError)
        throw AttachmentRefused(attachments::locationServiceOff);
    if (!got || !got->isValid())
        throw std::runtime_error("no position");
    co_return std::pair{got->coordinate().latitude(), got->coordinate().longitude()};
}

QCoro::Task<PickedFile> takePhoto(QString directory)
{
    if (QMediaDevices::videoInputs().isEmpty())
        throw AttachmentRefused(attachments::noCamera);
    // These locals live in the coroutine's frame and so outlast both waits below.
    QMediaCaptureSession session;
    QCamera camera(QMediaDevices::defaultVideoInput());
    QImageCapture capture;
    session.setCamera(&camera);
    session.setImageCapture(&capture);
    camera.start();
    if (!capture.isReadyForCapture())
        co_await qCoro(&capture, &QImageCapture::readyForCaptureChanged, 5s);
    if (!capture.isReadyForCapture())
        throw AttachmentRefused(attachments::noCamera);
    capture.setFileFormat(QImageCapture::JPEG);
    // With directory "/tmp" at clock 1700000000123 the file is "/tmp/photo_1700000000123.jpg".
    const QString path = directory + QStringLiteral("/photo_") + QString::number(QDateTime::currentMSecsSinceEpoch())
        + QStringLiteral(".jpg");
    capture.captureToFile(path);
    // The signal carries the capture id and the file name, hence get<1> below; a timeout gives an
    // empty optional.
    const auto saved = co_await qCoro(&capture, &QImageCapture::imageSaved, 10s);
    camera.stop();
    if (!saved)
        throw std::runtime_error("no picture");
    PickedFile file = attachments::readPicked(std::get<1>(*saved), attachments::imageMime);
    QFile::remove(std::get<1>(*saved));
    co_return file;
}
