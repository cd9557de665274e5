#pragma once
// The state of the media inside the bubbles of one screen, kept by message id so that it
// stays with its message however often the list is rebuilt or a row is reused: each
// voice message's player and what it last reported, and each one-time card's running
// request. The screen owns one MessageMedia; the bubbles only read it when they draw.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

namespace palvo {
class AudioPlayer;
}

/// One voice message's playback: a player of its own, made on the first press (no media
/// framework starts before that), and the state, position and duration it reports.
class VoiceState : public QObject {
    Q_OBJECT
public:
    explicit VoiceState(QUrl source, QObject *parent = nullptr);
    /// Stops listening, then releases the player.
    ~VoiceState() override;

    QUrl source() const { return m_source; }
    bool playing() const { return m_playing; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    bool hasPlayer() const;

    /// The play button: pause while playing, resume a paused message, else play from the
    /// start. failed() when there is no player or no playable address. The first press
    /// plays once the playback facility has loaded (off the UI thread); presses meanwhile
    /// add nothing.
    void press();
    /// Seeks to ms (the slider). Before the first play there is nothing to seek.
    void seek(qint64 ms);

signals:
    void changed();
    /// Could not play, pause or resume.
    void failed();

private:
    palvo::AudioPlayer *ensurePlayer();
    void pressWith(palvo::AudioPlayer *player);

    QUrl m_source;
    bool m_waitingForPlayback = false;
    QPointer<palvo::AudioPlayer> m_player;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_playing = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
};

class MessageMedia : public QObject {
    Q_OBJECT
public:
    explicit MessageMedia(QObject *parent = nullptr);

    /// The voice state of a message, or nullptr while it was never used.
    VoiceState *voice(const QString &id) const;
    /// The voice state of a message, made for source on first use.
    VoiceState *voiceFor(const QString &id, const QUrl &source);

    bool isOnceBusy(const QString &id) const { return m_onceBusy.contains(id); }
    void setOnceBusy(const QString &id, bool busy);
    bool anyOnceBusy() const { return !m_onceBusy.isEmpty(); }
    QSet<QString> onceBusyIds() const { return m_onceBusy; }

    /// Drops what a message held (it left the list): its player stops.
    void forget(const QString &id);

signals:
    /// Something of this message's media changed: redraw its bubble.
    void changed(const QString &id);
    void voiceFailed(const QString &id);

private:
    QHash<QString, VoiceState *> m_voices;
    QSet<QString> m_onceBusy;
};
