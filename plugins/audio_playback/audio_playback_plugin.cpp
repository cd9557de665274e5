#include "audio_playback/audio_playback_plugin.h"

#include "media_start/media_start.h"
#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QPointer>
#include <QThread>

Q_LOGGING_CATEGORY(lcAudioPlayback, "palvo.plugins.audio_playback")

// Every player's media objects live on one media thread, not on the UI thread: starting
// GStreamer, probing the sound system and building a pipeline take tens to hundreds of
// milliseconds, which the window must not wait for. The UI side (QtAudioPlayer) forwards
// its calls as queued calls and mirrors the state the media side reports back.

namespace {

QUrl normalisedSource(const QUrl &source)
{
    // A bare path (no scheme) is a local file.
    if (source.scheme().isEmpty())
        return QUrl::fromLocalFile(source.toString());
    return source;
}

/// The media side of one player, on the media thread: a QMediaPlayer with its own
/// QAudioOutput. The output is always attached: with no sound device the GStreamer backend
/// then plays silently to the end; without an output it fails the stream instead.
/// Every report carries the number of the last command it follows, so the UI side can
/// drop reports that a newer command made stale.
class PlayerCore final : public QObject {
    Q_OBJECT
public:
    /// Runs on the media thread, before any command.
    void init()
    {
        palvo::media::initGStreamer();
        m_output = new QAudioOutput(this);
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(m_output);
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            if (s == QMediaPlayer::PlayingState)
                setState(palvo::PlayerState::Playing);
            else if (s == QMediaPlayer::PausedState)
                setState(palvo::PlayerState::Paused);
            else if (m_state != palvo::PlayerState::Completed)
                setState(palvo::PlayerState::Stopped);
        });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia && !m_loop) {
                setState(palvo::PlayerState::Completed);
                emit completed(m_command);
            }
        });
        connect(m_player, &QMediaPlayer::positionChanged, this,
                [this](qint64 ms) { emit positionChanged(m_command, ms); });
        connect(m_player, &QMediaPlayer::durationChanged, this,
                [this](qint64 ms) { emit durationChanged(m_command, ms); });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
            qCDebug(lcAudioPlayback) << "playback failed:" << text;
            // Nobody waits for a completion that can no longer come.
            m_state = palvo::PlayerState::Stopped;
            emit errorOccurred(m_command, text.isEmpty() ? QStringLiteral("Playback failed") : text);
        });
    }

    void play(int command, const QUrl &source, bool loop)
    {
        m_command = command;
        m_loop = loop;
        m_player->stop();
        m_state = palvo::PlayerState::Stopped;
        m_player->setLoops(loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
        m_player->setSource(source);
        m_player->play();
    }
    void pause(int command)
    {
        m_command = command;
        m_player->pause();
    }
    void resume(int command)
    {
        m_command = command;
        if (m_state == palvo::PlayerState::Paused)
            m_player->play();
    }
    void stop(int command)
    {
        m_command = command;
        m_player->stop();
        setState(palvo::PlayerState::Stopped);
    }
    void seek(qint64 positionMs) { m_player->setPosition(positionMs); }
    void setVolume(float volume) { m_output->setVolume(volume); }

signals:
    void stateChanged(int command, int state);
    void positionChanged(int command, qint64 positionMs);
    void durationChanged(int command, qint64 durationMs);
    void completed(int command);
    void errorOccurred(int command, const QString &message);

private:
    void setState(palvo::PlayerState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged(m_command, int(state));
    }

    QAudioOutput *m_output = nullptr;
    QMediaPlayer *m_player = nullptr;
    bool m_loop = false;
    int m_command = 0;
    palvo::PlayerState m_state = palvo::PlayerState::Stopped;
};

/// The media thread and the one owner of every player's core, on the UI thread. A core is
/// deleted on the media thread, and only through here: when its player goes (release) or,
/// blocking, when the facility goes. Nothing on the UI thread ever looks at a core that
/// another thread may be deleting: a player that outlives the facility sees the owner gone
/// (a pointer of its own thread) and does nothing.
class MediaThread final : public QObject {
public:
    ~MediaThread() override
    {
        if (!m_thread.isRunning())
            return;
        // The media objects go on their own thread, while it still runs. Each core here is
        // alive: only release() takes one out, and its deletion comes after these calls.
        QList<QObject *> owned(m_cores.cbegin(), m_cores.cend());
        if (m_context)
            owned.append(m_context);
        for (QObject *object : std::as_const(owned))
            QMetaObject::invokeMethod(object, [object] { delete object; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    PlayerCore *createCore()
    {
        start();
        auto *core = new PlayerCore;
        core->moveToThread(&m_thread);
        m_cores.append(core);
        QMetaObject::invokeMethod(core, &PlayerCore::init, Qt::QueuedConnection);
        return core;
    }

    /// The player of `core` is gone: the core goes on the media thread, after the calls
    /// already queued to it.
    void release(PlayerCore *core)
    {
        if (m_cores.removeOne(core))
            core->deleteLater();
    }

    /// Runs `job` on the media thread, soon.
    template <typename Job>
    void post(Job job)
    {
        start();
        QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
    }

private:
    void start()
    {
        if (m_thread.isRunning())
            return;
        m_thread.setObjectName(QStringLiteral("palvo-media"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }

    QThread m_thread;
    QObject *m_context = nullptr; // lives on the media thread, for its jobs
    QList<PlayerCore *> m_cores;
};

/// The UI side: every call returns at once. State, position and duration are what the
/// media side last reported for the newest command; stop() is Stopped at once.
class QtAudioPlayer final : public palvo::AudioPlayer {
public:
    QtAudioPlayer(MediaThread *media, QObject *parent)
        : palvo::AudioPlayer(parent), m_media(media), m_core(media->createCore())
    {
        PlayerCore *core = m_core;
        // Queued both ways: the core lives on the media thread. A report still on its way
        // when this player goes is dropped with it.
        connect(core, &PlayerCore::stateChanged, this,
                [this](int command, int state) {
                    if (command == m_command)
                        setState(palvo::PlayerState(state));
                },
                Qt::QueuedConnection);
        connect(core, &PlayerCore::positionChanged, this,
                [this](int command, qint64 ms) {
                    if (command != m_command)
                        return;
                    m_position = ms;
                    emit positionChanged(ms);
                },
                Qt::QueuedConnection);
        connect(core, &PlayerCore::durationChanged, this,
                [this](int command, qint64 ms) {
                    if (command != m_command)
                        return;
                    m_duration = ms;
                    emit durationChanged(ms);
                },
                Qt::QueuedConnection);
        connect(core, &PlayerCore::completed, this,
                [this](int command) {
                    if (command != m_command)
                        return;
                    setState(palvo::PlayerState::Completed);
                    emit completed();
                },
                Qt::QueuedConnection);
        connect(core, &PlayerCore::errorOccurred, this,
                [this](int command, const QString &message) {
                    if (command != m_command)
                        return;
                    setState(palvo::PlayerState::Stopped);
                    emit errorOccurred(message);
                },
                Qt::QueuedConnection);
    }

    ~QtAudioPlayer() override
    {
        if (m_media)
            m_media->release(m_core);
    }

    void play(const QUrl &source, bool loop) override
    {
        const int command = ++m_command;
        m_state = palvo::PlayerState::Stopped;
        m_position = 0;
        m_duration = 0;
        const QUrl url = normalisedSource(source);
        forward([command, url, loop](PlayerCore *core) { core->play(command, url, loop); });
    }
    void pause() override
    {
        const int command = ++m_command;
        forward([command](PlayerCore *core) { core->pause(command); });
    }
    void resume() override
    {
        const int command = ++m_command;
        forward([command](PlayerCore *core) { core->resume(command); });
    }
    void stop() override
    {
        const int command = ++m_command;
        forward([command](PlayerCore *core) { core->stop(command); });
        setState(palvo::PlayerState::Stopped);
    }
    void seek(qint64 positionMs) override
    {
        const qint64 at = std::max<qint64>(0, positionMs);
        forward([at](PlayerCore *core) { core->seek(at); });
    }
    void setVolume(double volume) override
    {
        const float level = static_cast<float>(std::clamp(volume, 0.0, 1.0));
        forward([level](PlayerCore *core) { core->setVolume(level); });
    }
    palvo::PlayerState state() const override { return m_state; }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }

private:
    template <typename Call>
    void forward(Call call)
    {
        if (!m_media)
            return; // the facility is gone, and its media thread with it
        PlayerCore *core = m_core;
        QMetaObject::invokeMethod(core, [core, call] { call(core); }, Qt::QueuedConnection);
    }

    void setState(palvo::PlayerState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged(state);
    }

    QPointer<MediaThread> m_media;
    PlayerCore *m_core; // alive while m_media is: only m_media deletes it
    int m_command = 0;
    palvo::PlayerState m_state = palvo::PlayerState::Stopped;
    qint64 m_position = 0;
    qint64 m_duration = 0;
};

class QtAudioPlayback final : public palvo::AudioPlaybackFacility {
public:
    using palvo::AudioPlaybackFacility::AudioPlaybackFacility;

    palvo::AudioPlayer *createPlayer(QObject *parent) override { return new QtAudioPlayer(&m_media, parent); }

    void prepare() override
    {
        if (m_prepared)
            return;
        m_prepared = true;
        // On the media thread, before the players' own start: loading GStreamer's plug-ins
        // and the first probe of the sound system (which the first output makes) happen
        // there, off the UI thread.
        m_media.post([] {
            palvo::media::preloadPlugins();
            const QAudioOutput probe;
        });
    }

private:
    MediaThread m_media;
    bool m_prepared = false;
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

#include "audio_playback_plugin.moc"
