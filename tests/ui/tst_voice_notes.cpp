/*
 * Runs the voice recorder and the audio player on real media, with a tone capture in place of the
 * microphone and recordings written to a temporary directory. Time held comes from a fake clock,
 * so the tests first wait until enough audio has been captured and then advance the clock by hand.
 * The recorder's start, stop and cancel are waited for through ServiceFixture::wait, while the
 * player is polled with QTRY checks. The directory listing shows what was kept or deleted, and an
 * opener set on the shared UrlLauncher records the addresses sent outside.
 */
#include "attachments.h"
#include "composer/audio_player_model.h"
#include "composer/media_devices.h"
#include "fake_clock.h"
#include "service_fixture.h"
#include "tone_capture.h"
#include "url_launcher.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {
QStringList filesIn(const QTemporaryDir &dir) { return QDir(dir.path()).entryList(QDir::Files); }
} // namespace

class TestVoiceNotes : public QObject
{
    Q_OBJECT
private slots:
    // GStreamer must be initialised before any of its elements is created; null arguments mean
    // there is no command line to read.
    void initTestCase() { gst_init(nullptr, nullptr); }

    void keptFromSevenHundredMilliseconds_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("kept");
        // The limit is inclusive: 699 ms is dropped and 700 ms is kept.
        QTest::newRow("699 ms") << 699 << false;
        QTest::newRow("700 ms") << 700 << true;
        QTest::newRow("1.5 s") << 1500 << true;
    }
    void keptFromSevenHundredMilliseconds()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        FakeClock clock;
        ToneCapture tone;
        VoiceRecorder recorder(&tone, &clock, dir.path());
        QVERIFY(ServiceFixture::wait(recorder.start()));
        QVERIFY(recorder.recording());
        // Real audio flows for at least as long as the clock says the button was held.
        QTRY_VERIFY_WITH_TIMEOUT(tone.recordedMs() >= heldMs, 10000);
        clock.advance(std::chrono::milliseconds(heldMs));
        QCOMPARE(recorder.elapsed(), std::chrono::milliseconds(heldMs));
        const std::optional<PickedFile> note = ServiceFixture::wait(recorder.stop());
        QCOMPARE(note.has_value(), kept);
        // The elapsed time goes back to zero whether the note was kept or dropped.
        QCOMPARE(recorder.elapsed(), 0ms);
        if (!kept) {
            QVERIFY(filesIn(dir).isEmpty());
            return;
        }
        QVERIFY(QRegularExpression("^voice_[0-9]+\\.m4a$").match(note->name).hasMatch());
        QCOMPARE(note->mimeType, "audio/mp4");
        // An MPEG-4 file: its first box is "ftyp".
        QCOMPARE(note->bytes.mid(4, 4), QByteArray("ftyp"));
        // The file stays for the pruning to remove later.
        QCOMPARE(filesIn(dir), QStringList{note->name});

        // The player plays what was recorded and seeks in it.
        AudioPlayerModel player;
        QStringList launched;
        // Notes any address opened outside. The list must still be empty at the end, which shows
        // that the player handled the file itself.
        UrlLauncher::instance()->setOpener([&](const QUrl &u) { launched << u.toString(); return true; });
        player.setSource(QUrl::fromLocalFile(dir.filePath(note->name)));
        // Until the duration is known the slider ends at 1, not 0, so its range is never empty.
        QCOMPARE(player.sliderTo(), 1);
        QCOMPARE(player.durationText(), "00:00");
        player.togglePlay();
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 10000);
        // The length of the encoded file may differ a little from the time held, so 100 ms of
        // slack is allowed: 600 ms is enough for a 700 ms note.
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() >= heldMs - 100, 10000);
        QCOMPARE(player.sliderTo(), player.duration());
        player.seek(player.duration() / 2);
        QTRY_VERIFY(player.position() >= player.duration() / 2 - 50);
        player.togglePlay();
        QTRY_VERIFY(!player.playing());
        QVERIFY(launched.isEmpty());
    }

    void stopOrCancelWithoutStart()
    {
        QTemporaryDir dir;
        // Named like the recorder's own files, so a stop or cancel that removed files without a
        // recording of its own would be noticed.
        QFile other(dir.filePath("voice_1.m4a"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        FakeClock clock;
        ToneCapture tone;
        VoiceRecorder recorder(&tone, &clock, dir.path());
        QVERIFY(!ServiceFixture::wait(recorder.stop()));
        ServiceFixture::wait(recorder.cancel());
        QCOMPARE(filesIn(dir), QStringList{"voice_1.m4a"});
    }

    void cancelDeletesTheRecording()
    {
        QTemporaryDir dir;
        FakeClock clock;
        ToneCapture tone;
        VoiceRecorder recorder(&tone, &clock, dir.path());
        QVERIFY(ServiceFixture::wait(recorder.start()));
        QTRY_VERIFY_WITH_TIMEOUT(tone.recordedMs() >= 300, 10000);
        // Three seconds is well above the 700 ms limit, so the file is gone because of the cancel
        // and not because the note was too short.
        clock.advance(3s);
        ServiceFixture::wait(recorder.cancel());
        QVERIFY(filesIn(dir).isEmpty());
        QVERIFY(!recorder.recording());
    }

    void noMicrophoneNoRecording()
    {
        QTemporaryDir dir;
        FakeClock clock;
        ToneCapture tone;
        tone.allowed = false;
        VoiceRecorder recorder(&tone, &clock, dir.path());
        QVERIFY(!ServiceFixture::wait(recorder.start()));
        QVERIFY(!recorder.recording());
        // The desktop's own recorder on this machine: no input device, so no recording either.
        QtAudioCapture desktop;
        // The outcome depends on the machine. Where an input device exists, the real recorder is
        // not started at all.
        QCOMPARE(desktop.microphoneAllowed(), !QMediaDevices::audioInputs().isEmpty());
        VoiceRecorder real(&desktop, &clock, dir.path());
        if (!desktop.microphoneAllowed())
            QVERIFY(!ServiceFixture::wait(real.start()));
        QVERIFY(filesIn(dir).isEmpty());
    }

    void playbackFailureOpensOutside()
    {
        QStringList launched;
        UrlLauncher::instance()->setOpener([&](const QUrl &u) { launched << u.toString(); return true; });
        AudioPlayerModel player;
        // A rate chosen before play is kept for when playback starts.
        player.togglePlaybackRate();
        QCOMPARE(player.rateText(), "1.5x");
        const QString url = unreachableUrl().toString() + "/media/m1/voice_2.m4a";
        player.setSource(QUrl(url));
        player.togglePlay();
        QTRY_VERIFY_WITH_TIMEOUT(player.failed(), 10000);
        // The address is handed over once and unchanged, and the chosen rate outlasts the failure.
        QCOMPARE(launched, QStringList{url});
        QCOMPARE(player.rate(), 1.5);
    }
};

QTEST_MAIN(TestVoiceNotes)
#include "tst_voice_notes.moc"
