#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <memory>

class QMediaPlayer;
class QAudioOutput;

// One audio message's player: play/pause, seek, the two clocks and the speed chip. When the
// clip cannot be played here it is opened outside the app.
class AudioPlayerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(qint64 position READ position NOTIFY changed)
    Q_PROPERTY(qint64 duration READ duration NOTIFY changed)
    // The seek bar's end: the duration, or 1 while none is known.
    Q_PROPERTY(qint64 sliderTo READ sliderTo NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(double rate READ rate NOTIFY changed)
    Q_PROPERTY(QString rateText READ rateText NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
public:
    explicit AudioPlayerModel(QObject *parent = nullptr);
    ~AudioPlayerModel() override;

    QUrl source() const { return url; }
    void setSource(const QUrl &source);
    bool playing() const { return isPlaying; }
    qint64 position() const { return pos; }
    qint64 duration() const { return length; }
    qint64 sliderTo() const { return length > 0 ? length : 1; }
    QString positionText() const;
    QString durationText() const;
    double rate() const { return speed; }
    QString rateText() const;
    bool failed() const { return hasFailed; }

    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seek(qint64 ms);
    Q_INVOKABLE void togglePlaybackRate();

signals:
    void sourceChanged();
    void changed();

private:
    void _ensurePlayer();
    void _openOutside();

    QUrl url;
    std::unique_ptr<QAudioOutput> output;
    std::unique_ptr<QMediaPlayer> player;
    bool isPlaying = false;
    qint64 pos = 0;
    qint64 length = 0;
    double speed = 1.0;
    bool hasFailed = false;
};
