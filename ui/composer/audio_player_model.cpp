/*
 * Plays one clip through a Qt media player that is built on the first play or seek, so a message
 * that is merely shown costs no audio device. The player's signals are copied into plain fields
 * and passed on through changed(). The source and the speed may be set before a player exists, and
 * are handed to it later.
 */
#include "composer/audio_player_model.h"

#include "composer/composer_rules.h"
#include "url_launcher.h"

#include <QAudioOutput>
#include <QMediaPlayer>

using namespace std::chrono;

AudioPlayerModel::AudioPlayerModel(QObject *parent) : QObject(parent) {}

AudioPlayerModel::~AudioPlayerModel()
{
    // The player member is destroyed before the QObject base, so its signals could still reach the
    // lambdas while this object is half gone.
    if (player)
        player->disconnect(this);
}

void AudioPlayerModel::setSource(const QUrl &source)
{
    if (source == url)
        return;
    url = source;
    if (player) {
        player->stop();
        player->setSource(url);
    }
    pos = 0;
    length = 0;
    hasFailed = false;
    emit sourceChanged();
    emit changed();
}

QString AudioPlayerModel::positionText() const { return composer::playbackClock(milliseconds(pos)); }
QString AudioPlayerModel::durationText() const { return composer::playbackClock(milliseconds(length)); }
QString AudioPlayerModel::rateText() const { return composer::playbackRateLabel(speed); }

void AudioPlayerModel::_ensurePlayer()
{
    if (player)
        return;
    player = std::make_unique<QMediaPlayer>();
    output = std::make_unique<QAudioOutput>();
    player->setAudioOutput(output.get());
    connect(player.get(), &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        isPlaying = state == QMediaPlayer::PlayingState;
        emit changed();
    });
    connect(player.get(), &QMediaPlayer::positionChanged, this, [this](qint64 p) {
        pos = p;
        emit changed();
    });
    connect(player.get(), &QMediaPlayer::durationChanged, this, [this](qint64 d) {
        length = d;
        emit changed();
    });
    connect(player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            _openOutside();
    });
    // Set after the connections, so that a duration or an error reported while loading is heard.
    player->setSource(url);
}

void AudioPlayerModel::_openOutside()
{
    // One clip may report several errors; the flag opens it outside once, until setSource() clears
    // it.
    if (hasFailed)
        return;
    hasFailed = true;
    emit changed();
    UrlLauncher::instance()->open(url.toString());
}

void AudioPlayerModel::togglePlay()
{
    if (isPlaying) {
        player->pause();
        return;
    }
    _ensurePlayer();
    player->play();
    // The speed may have been picked before there was a player to take it.
    if (speed != 1.0)
        player->setPlaybackRate(speed);
}

void AudioPlayerModel::seek(qint64 ms)
{
    _ensurePlayer();
    // While no duration is known, sliderTo() is 1, so a seek to 5000 becomes 1.
    player->setPosition(std::clamp<qint64>(ms, 0, sliderTo()));
}

void AudioPlayerModel::togglePlaybackRate()
{
    speed = composer::nextPlaybackRate(speed);
    if (player)
        player->setPlaybackRate(speed);
    emit changed();
}
