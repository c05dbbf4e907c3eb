#pragma once

#include "attachments.h"

#include <QObject>
#include <memory>

class QMediaCaptureSession;
class QMediaRecorder;
class QAudioInput;
class QGeoPositionInfoSource;

// Voice notes through Qt Multimedia's recorder: AAC-LC, 128 kbit/s, 44.1 kHz, stereo, in MPEG-4.
class QtAudioCapture final : public QObject, public AudioCapture
{
    Q_OBJECT
public:
    explicit QtAudioCapture(QObject *parent = nullptr);
    ~QtAudioCapture() override;

    bool microphoneAllowed() override;
    QCoro::Task<bool> start(QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void release() override;

signals:
    void settled();

private:
    std::unique_ptr<QMediaCaptureSession> session;
    std::unique_ptr<QAudioInput> input;
    std::unique_ptr<QMediaRecorder> recorder;
};

// The desktop's position through Qt Positioning. This Qt asks no permission of its own: a source
// that answered "access denied" counts as refused until the app starts again.
class QtLocationSource final : public QObject, public LocationSource
{
    Q_OBJECT
public:
    explicit QtLocationSource(QObject *parent = nullptr);
    ~QtLocationSource() override;

    Permission permission() override;
    QCoro::Task<Permission> requestPermission() override;
    bool serviceEnabled() override;
    QCoro::Task<std::pair<double, double>> currentPosition() override;

signals:
    void settled();

private:
    QGeoPositionInfoSource *source();
    QGeoPositionInfoSource *made = nullptr;
    bool triedToMake = false;
    bool accessDenied = false;
};

// One still picture from the first camera, written as JPEG; refused when the desktop has none.
QCoro::Task<PickedFile> takePhoto(QString directory);
