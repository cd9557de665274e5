#pragma once
// Every sound of the application: message tones, the ring of an incoming call, the
// ringback of an outgoing one, the ring of a group call, and the settings previews.
// Settings live per profile under "sound_cfg".
//
// toneIndex: 0..99 a built-in sound, 100 + n the n-th user tune, -1 in a ChatSound "use
// the default". Two independent players: a message tone can sound during a ring.

#include "palvo/facilities.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

struct ChatSound {
    bool mute = false;
    int tone = -1;
    int ring = -1;

    QJsonObject toJson() const;
    friend bool operator==(const ChatSound &, const ChatSound &) = default;
};

struct CustomTune {
    QString id;   // milliseconds since the epoch when it was added
    QString name; // display name
    QString path; // the copied file
    std::optional<QString> uri; // the registered notification sound; none on the desktop
};

class SoundService : public QObject {
    Q_OBJECT
public:
    static SoundService *instance();

    // Settings; the sound settings pages change the first three directly, then save().
    int defaultTone = 0;
    int defaultRing = 0;
    bool vibrate = true;
    QMap<QString, ChatSound> chats;
    QList<CustomTune> tunes;
    bool loaded = false;

    /// "", "ring", "ringback" or "gring": what the call player plays.
    const QString &callSound() const { return m_callSound; }
    /// The players, made now when the playback facility is loaded (nullptr when it is not,
    /// or there is none). The sounds below never wait for it: a sound asked before the
    /// facility is there plays once it has loaded, off the UI thread.
    palvo::AudioPlayer *messagePlayer();
    palvo::AudioPlayer *callPlayer();
    const QTimer &tuneStopTimer() const { return m_tuneStopTimer; }
    const QTimer &groupRingTimer() const { return m_groupRingTimer; }
    const QTimer &vibrationTimer() const { return m_vibrationTimer; }

    void load();
    void save();
    /// The stored setting, or a fresh default one (not stored).
    ChatSound chat(const QString &chatKey) const;

    void onMessage(const QString &chatKey);
    void previewTone(int index);
    void startRing(const QString &chatKey);
    void startRingback();
    void stopCallSound();
    void startGroupRing(const QString &chatKey);
    void stopGroupRing();
    void previewRing(int index);
    /// The English name of a tone ("Default" when there is none); callers translate it.
    QString toneName(int index, bool ring) const;

    /// Stores a chat's setting; a change of mute or message tone is reported to the server.
    void setChat(const QString &chatKey, const ChatSound &setting);
    void syncDefaultTone();
    /// Copies a picked audio file into the tunes folder; its toneIndex, or none.
    QCoro::Task<std::optional<int>> addTune();
    void removeTune(int index);

    // Pure parts, table-tested.
    /// The file name with everything but [\w. \-()] replaced by "_"; "tune" when empty.
    static QString cleanTuneName(const QString &fileName);
    /// The clean name without its last ".ext".
    static QString tuneDisplayName(const QString &cleanName);
    /// The "sound_cfg" text, keys in the order tone, ring, vibrate, tunes, chats.
    QString configJson() const;
    /// The "/push/mute" body; muted only for a chat's setting.
    QByteArray muteSettingBody(const QString &key, std::optional<bool> muted, int tone) const;
    /// The channel of a tone: "ct_" + id for a user tune with a registered sound, else "".
    QString channelOf(int index) const;
    /// The source the index plays (a tune's file or a built-in asset).
    QUrl soundOf(int index, bool ring) const;

    // Seams. The players come from facilities::audioPlayback(), the picked tune from
    // facilities::fileSelection(), the tunes' folder lies in documents::folder().
    void setTimings(int tuneStopMs, int groupRingMs, int vibrationMs);
    /// How long a player that has gone quiet (its sound ended, failed or was stopped) is
    /// kept before it is let go with its media pipeline and streaming threads.
    void setPlayerReleaseMs(int ms);
    void setClock(std::function<qint64()> clock);
    /// Maps a built-in asset ("sounds/msg_1.wav") to its source.
    void setAssetResolver(std::function<QUrl(const QString &relative)> resolver);
    /// Back to a state as after start, players dropped (tests).
    void resetForTesting();

private:
    explicit SoundService(QObject *parent = nullptr);
    palvo::AudioPlayer *player(QPointer<palvo::AudioPlayer> &slot, bool call);
    /// Runs action with the message or call player: at once when the player exists, else
    /// once the playback facility has loaded. A newer action for the same player replaces
    /// one still waiting.
    void withPlayer(bool call, std::function<void(palvo::AudioPlayer *)> action);
    void runWaiting();
    void playCallSound(const QUrl &source, bool loop);
    /// The player of that slot goes after the release time unless it plays again first.
    void releaseLater(bool call);
    void playTone(int index);
    void renumberAfterRemoving(int index);
    void postMute(const QByteArray &body);
    QString tunesFolder() const;

    QString m_callSound;
    QPointer<palvo::AudioPlayer> m_messagePlayer;
    QPointer<palvo::AudioPlayer> m_callPlayer;
    std::function<void(palvo::AudioPlayer *)> m_waitingMessage;
    std::function<void(palvo::AudioPlayer *)> m_waitingCall;
    bool m_requested = false;
    QTimer m_tuneStopTimer;
    QTimer m_groupRingTimer;
    QTimer m_vibrationTimer;
    QTimer m_releaseMessageTimer;
    QTimer m_releaseCallTimer;
    std::function<qint64()> m_clock;
    std::function<QUrl(const QString &)> m_assetResolver;
};
