#include "audio_playback/audio_playback_plugin.h"

#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QPointer>

Q_LOGGING_CATEGORY(lcAudioPlayback, "palvo.plugins.audio_playback")

namespace {

QUrl normalisedSource(const QUrl &source)
{
    // A bare path (no scheme) is a local file.
    if (source.scheme().isEmpty())
        return QUrl::fromLocalFile(source.toString());
    return source;
}

/// One QMediaPlayer with its own QAudioOutput. The output is always attached: with no
/// sound device the GStreamer backend then plays silently to the end; without an output
/// it fails the stream instead.
class QtAudioPlayer final : public palvo::AudioPlayer {
public:
    explicit QtAudioPlayer(QObject *parent) : palvo::AudioPlayer(parent), m_output(this), m_player(this)
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            if (s == QMediaPlayer::PlayingState)
                setState(palvo::PlayerState::Playing);
            else if (s == QMediaPlayer::PausedState)
                setState(palvo::PlayerState::Paused);
            else if (m_state != palvo::PlayerState::Completed)
                setState(palvo::PlayerState::Stopped);
        });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia && !m_loop) {
                setState(palvo::PlayerState::Completed);
                emit completed();
            }
        });
        connect(&m_player, &QMediaPlayer::positionChanged, this, &palvo::AudioPlayer::positionChanged);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &palvo::AudioPlayer::durationChanged);
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
            qCDebug(lcAudioPlayback) << "playback failed:" << text;
            // Nobody waits for a completion that can no longer come.
            setState(palvo::PlayerState::Stopped);
            emit errorOccurred(text.isEmpty() ? QStringLiteral("Playback failed") : text);
        });
    }

    void play(const QUrl &source, bool loop) override
    {
        m_loop = loop;
        m_player.stop();
        m_state = palvo::PlayerState::Stopped;
        m_player.setLoops(loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
        m_player.setSource(normalisedSource(source));
        m_player.play();
    }
    void pause() override { m_player.pause(); }
    void resume() override
    {
        if (m_state == palvo::PlayerState::Paused)
            m_player.play();
    }
    void stop() override
    {
        m_player.stop();
        setState(palvo::PlayerState::Stopped);
    }
    void seek(qint64 positionMs) override { m_player.setPosition(std::max<qint64>(0, positionMs)); }
    void setVolume(double volume) override { m_output.setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0))); }
    palvo::PlayerState state() const override { return m_state; }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }

private:
    void setState(palvo::PlayerState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged(state);
    }

    // The output outlives the player that plays into it.
    QAudioOutput m_output;
    QMediaPlayer m_player;
    bool m_loop = false;
    palvo::PlayerState m_state = palvo::PlayerState::Stopped;
};

class QtAudioPlayback final : public palvo::AudioPlaybackFacility {
public:
    using palvo::AudioPlaybackFacility::AudioPlaybackFacility;
    palvo::AudioPlayer *createPlayer(QObject *parent) override { return new QtAudioPlayer(parent); }
};

} // namespace

void RegisterAudioPlaybackPlugin(DesktopPluginRegistrar *registrar)
{
    if (!registrar)
        return;
    QPointer<QObject> facility = new QtAudioPlayback;
    registrar->publishFacility(QString::fromLatin1(palvo::facility::kAudioPlayback), facility);
    registrar->setDestructionHandler([facility] { delete facility.data(); });
}
