// Audio playback and recording on a machine without sound devices.
#include "audio_playback/audio_playback_plugin.h"
#include "audio_recording/audio_recording_plugin.h"
#include "audio_recording/wav_writer.h"
#include "fake_registrar.h"
#include "media_start/media_start.h"
#include "palvo/facilities.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>
#include <QSignalSpy>

namespace {

// Each case starts its own facility, and each player's first command builds a GStreamer
// pipeline and probes the sound system on the media thread. Under the sanitizers on a busy
// machine that start alone has taken 6-9 s, longer than QTRY's default 5 s, and the suite
// then failed now and then though the player was right. Every wait that includes a start
// allows for it; none of what the cases check depends on how long a start takes.
constexpr int kStartMs = 30000;

QByteArray pcm16(const QList<qint16> &samples)
{
    QByteArray out;
    for (const qint16 s : samples) {
        char b[2];
        qToLittleEndian(s, b);
        out.append(b, 2);
    }
    return out;
}

QList<qint16> samplesOf(const QByteArray &pcm)
{
    QList<qint16> out;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        out << qFromLittleEndian<qint16>(pcm.constData() + i);
    return out;
}

/// A WAV file of `ms` milliseconds of a quiet tone, written by our own writer.
QString writeWav(const QString &path, int ms)
{
    palvo::plugins::WavWriter writer;
    if (!writer.open(path))
        return {};
    QList<qint16> samples;
    const int count = palvo::plugins::kRecordingRate * ms / 1000;
    for (int i = 0; i < count; ++i)
        samples << qint16((i % 40 < 20) ? 800 : -800);
    writer.write(pcm16(samples));
    return writer.finish() ? path : QString();
}

} // namespace

class AudioPluginsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // GStreamer's one start per process, with the plug-in scan a fresh registry needs,
        // before any case's clock runs.
        palvo::media::initGStreamer();
    }

    void wavWriterPatchesTheHeader()
    {
        const QString path = m_dir.filePath(QStringLiteral("header.wav"));
        palvo::plugins::WavWriter writer;
        QVERIFY(writer.open(path));
        QVERIFY(writer.write(pcm16({1, -2, 3})));
        QVERIFY(writer.write(pcm16({4})));
        QVERIFY(writer.finish());

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        QCOMPARE(data.size(), 44 + 8);
        QCOMPARE(data.left(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(data.constData() + 4), quint32(36 + 8));
        QCOMPARE(data.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint16>(data.constData() + 22), quint16(1));      // mono
        QCOMPARE(qFromLittleEndian<quint32>(data.constData() + 24), quint32(16000)); // rate
        QCOMPARE(qFromLittleEndian<quint16>(data.constData() + 34), quint16(16));    // bits
        QCOMPARE(qFromLittleEndian<quint32>(data.constData() + 40), quint32(8));
        QCOMPARE(samplesOf(data.mid(44)), QList<qint16>({1, -2, 3, 4}));
    }

    void converterMakes16kMono_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("inputFrames");
        QTest::addColumn<int>("outputSamples");
        QTest::newRow("16k mono passes through") << 16000 << 1 << 1600 << 1600;
        QTest::newRow("48k stereo") << 48000 << 2 << 4800 << 1600;
        QTest::newRow("44.1k mono") << 44100 << 1 << 4410 << 1600;
        QTest::newRow("8k mono doubles") << 8000 << 1 << 800 << 1600;
    }
    void converterMakes16kMono()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, inputFrames);
        QFETCH(int, outputSamples);
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        palvo::plugins::PcmConverter converter(format);
        QList<qint16> input;
        for (int i = 0; i < inputFrames * channels; ++i)
            input << qint16(i % 2 ? 1000 : 3000); // stereo: left 3000, right 1000
        const QByteArray all = pcm16(input);
        // Fed in odd-sized chunks: incomplete frames carry over.
        QByteArray out;
        for (qsizetype at = 0; at < all.size(); at += 333)
            out += converter.convert(all.mid(at, 333));
        QVERIFY(std::abs(int(out.size() / 2) - outputSamples) <= 1);
        if (channels == 2)
            QCOMPARE(samplesOf(out).value(0), qint16(2000)); // the channels' mean
    }

    void converterReadsFloatSamples()
    {
        QAudioFormat format;
        format.setSampleRate(16000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Float);
        palvo::plugins::PcmConverter converter(format);
        QByteArray in;
        for (const float f : {0.5f, -1.0f, 2.0f}) {
            char b[4];
            qToLittleEndian(f, b);
            in.append(b, 4);
        }
        QCOMPARE(samplesOf(converter.convert(in)), QList<qint16>({16384, -32767, 32767}));
    }

    void playsAShortWavToItsEndWithoutADevice()
    {
        const QString wav = writeWav(m_dir.filePath(QStringLiteral("short.wav")), 300);
        QVERIFY(!wav.isEmpty());
        FakeRegistrar registrar;
        RegisterAudioPlaybackPlugin(&registrar);
        auto *playback = registrar.facility<palvo::AudioPlaybackFacility>(palvo::facility::kAudioPlayback);
        QVERIFY(playback);

        std::unique_ptr<palvo::AudioPlayer> player(playback->createPlayer(nullptr));
        QSignalSpy completed(player.get(), &palvo::AudioPlayer::completed);
        QSignalSpy states(player.get(), &palvo::AudioPlayer::stateChanged);
        QSignalSpy errors(player.get(), &palvo::AudioPlayer::errorOccurred);
        player->play(QUrl(wav), false); // a bare path
        QVERIFY(completed.wait(kStartMs));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(player->state(), palvo::PlayerState::Completed);
        QCOMPARE(states.first().first().value<palvo::PlayerState>(), palvo::PlayerState::Playing);
        QVERIFY(std::abs(player->duration() - 300) <= 20);

        // A missing file ends in an error, not in a wait that never ends.
        QSignalSpy failed(player.get(), &palvo::AudioPlayer::errorOccurred);
        player->play(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.wav"))), false);
        QVERIFY(failed.wait(kStartMs));
        QCOMPARE(player->state(), palvo::PlayerState::Stopped);
        player.reset();
        registrar.destroy();
        QVERIFY(registrar.facilities.value(QString::fromLatin1(palvo::facility::kAudioPlayback)).isNull());
    }

    // The message tone plays the same file for every message: stop, then play it again.
    void playingTheSameSoundAgainStartsOver_data()
    {
        QTest::addColumn<bool>("firstLoops");
        QTest::addColumn<bool>("stopFirst");
        QTest::addColumn<bool>("whilePlaying");
        QTest::newRow("after its end") << false << false << false;
        QTest::newRow("stopped after its end") << false << true << false;
        QTest::newRow("stopped while playing") << false << true << true;
        QTest::newRow("while playing") << false << false << true;
        // A ring preview after the ring itself: the same file, once instead of looping.
        QTest::newRow("stopped while looping") << true << true << true;
    }
    void playingTheSameSoundAgainStartsOver()
    {
        QFETCH(bool, firstLoops);
        QFETCH(bool, stopFirst);
        QFETCH(bool, whilePlaying);
        const QString wav = writeWav(m_dir.filePath(QStringLiteral("again.wav")), 250);
        FakeRegistrar registrar;
        RegisterAudioPlaybackPlugin(&registrar);
        auto *playback = registrar.facility<palvo::AudioPlaybackFacility>(palvo::facility::kAudioPlayback);
        std::unique_ptr<palvo::AudioPlayer> player(playback->createPlayer(nullptr));
        QSignalSpy completed(player.get(), &palvo::AudioPlayer::completed);
        QSignalSpy errors(player.get(), &palvo::AudioPlayer::errorOccurred);

        player->play(QUrl::fromLocalFile(wav), firstLoops);
        if (whilePlaying)
            QTRY_COMPARE_WITH_TIMEOUT(player->state(), palvo::PlayerState::Playing, kStartMs);
        else
            QVERIFY(completed.wait(kStartMs));
        if (stopFirst)
            player->stop();
        completed.clear();
        player->play(QUrl::fromLocalFile(wav), false);
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), palvo::PlayerState::Playing, kStartMs);
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kStartMs);
        QCOMPARE(player->state(), palvo::PlayerState::Completed);
        QCOMPARE(errors.count(), 0);
    }

    void aLoopingPlayerKeepsPlayingUntilStopped()
    {
        const QString wav = writeWav(m_dir.filePath(QStringLiteral("ring.wav")), 200);
        FakeRegistrar registrar;
        RegisterAudioPlaybackPlugin(&registrar);
        auto *playback = registrar.facility<palvo::AudioPlaybackFacility>(palvo::facility::kAudioPlayback);
        std::unique_ptr<palvo::AudioPlayer> player(playback->createPlayer(nullptr));
        QSignalSpy completed(player.get(), &palvo::AudioPlayer::completed);
        bool wrapped = false;
        qint64 last = -1;
        connect(player.get(), &palvo::AudioPlayer::positionChanged, this, [&](qint64 p) {
            wrapped = wrapped || p < last;
            last = p;
        });
        player->play(QUrl::fromLocalFile(wav), true);
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), palvo::PlayerState::Playing, kStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(wrapped, kStartMs); // it started over
        QCOMPARE(completed.count(), 0);
        QCOMPARE(player->state(), palvo::PlayerState::Playing);

        player->pause();
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), palvo::PlayerState::Paused, kStartMs);
        player->resume();
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), palvo::PlayerState::Playing, kStartMs);
        player->stop();
        QCOMPARE(player->state(), palvo::PlayerState::Stopped);
        QCOMPARE(completed.count(), 0);
    }

    // The player's calls are carried out later, on the media thread: a report of an
    // earlier call that arrives after a newer one must not undo it.
    void aStopRightAfterPlayWins()
    {
        const QString wav = writeWav(m_dir.filePath(QStringLiteral("loop.wav")), 200);
        FakeRegistrar registrar;
        RegisterAudioPlaybackPlugin(&registrar);
        auto *playback = registrar.facility<palvo::AudioPlaybackFacility>(palvo::facility::kAudioPlayback);
        playback->prepare();
        std::unique_ptr<palvo::AudioPlayer> player(playback->createPlayer(nullptr));
        QSignalSpy states(player.get(), &palvo::AudioPlayer::stateChanged);
        player->play(QUrl::fromLocalFile(wav), true);
        player->stop();
        QTest::qWait(600);
        QCOMPARE(player->state(), palvo::PlayerState::Stopped);
        QCOMPARE(states.count(), 0);

        // It still plays when asked again.
        player->play(QUrl::fromLocalFile(wav), true);
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), palvo::PlayerState::Playing, kStartMs);
    }

    // The engine tears its plug-ins down before the application's last objects go: a
    // player that outlives its facility does nothing, and goes without a crash.
    void aPlayerOutlivingItsFacilityDoesNothing()
    {
        const QString wav = writeWav(m_dir.filePath(QStringLiteral("late.wav")), 200);
        FakeRegistrar registrar;
        RegisterAudioPlaybackPlugin(&registrar);
        auto *playback = registrar.facility<palvo::AudioPlaybackFacility>(palvo::facility::kAudioPlayback);
        std::unique_ptr<palvo::AudioPlayer> player(playback->createPlayer(nullptr));
        player->play(QUrl::fromLocalFile(wav), true);
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), palvo::PlayerState::Playing, kStartMs);
        registrar.destroy();
        QSignalSpy states(player.get(), &palvo::AudioPlayer::stateChanged);
        player->play(QUrl::fromLocalFile(wav), false);
        player->setVolume(0.5);
        QTest::qWait(200);
        QCOMPARE(states.count(), 0);
        player.reset();
    }

    void recordingReportsAClearErrorWithoutAnInputDevice()
    {
        if (!QMediaDevices::defaultAudioInput().isNull())
            QSKIP("this machine has an audio input");
        FakeRegistrar registrar;
        RegisterAudioRecordingPlugin(&registrar);
        auto *recording = registrar.facility<palvo::AudioRecordingFacility>(palvo::facility::kAudioRecording);
        QVERIFY(recording);
        QVERIFY(!recording->hasInputDevice());

        std::unique_ptr<palvo::AudioRecorder> recorder(recording->createRecorder(nullptr));
        QSignalSpy errors(recorder.get(), &palvo::AudioRecorder::errorOccurred);
        QString error;
        QVERIFY(!recorder->start(m_dir.filePath(QStringLiteral("voice.wav")), &error));
        QCOMPARE(error, QStringLiteral("No audio input device is available"));
        QCOMPARE(errors.count(), 1);
        QVERIFY(!recorder->isRecording());
        QVERIFY(recorder->stop().isEmpty());
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("voice.wav"))));
    }
};

QTEST_MAIN(AudioPluginsTest)
#include "tst_audio_plugins.moc"
