/*
 * Chooses and plays message tones, call rings, ringback and group rings, and keeps the default and
 * per-chat sound settings with user tunes in one JSON preference. An index below kTuneBase names a
 * built-in sound, and kTuneBase plus n names tunes[n]. Playing goes through withPlayer, which uses
 * an existing player or holds one action per kind until the audio playback facility answers. The
 * two players, message and call, are each deleted after an idle interval. m_callSound records
 * which call sound owns the call player, and settings load lazily on first use through load().
 */
#include "core/sound_service.h"

#include "core/api.h"
#include "core/app_host.h"
#include "core/documents.h"
#include "core/facilities.h"
#include "core/json_body.h"
#include "core/memory_release.h"
#include "core/notification_service.h"
#include "core/prefs.h"

#include "palvo/facilities.h"
#include "palvo/host.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcSound, "palvo.sound")

namespace {

// Indexes from here up address tunes by position: 100 is tunes[0], 102 is tunes[2].
constexpr int kTuneBase = 100;
const QString kRing = QStringLiteral("ring");
const QString kRingback = QStringLiteral("ringback");
const QString kGroupRing = QStringLiteral("gring");

// Intervals live in globals as well as in the timers, so resetForTesting restores whatever
// setTimings and setPlayerReleaseMs last chose rather than these starting values.
int g_tuneStopMs = 6000;
int g_groupRingMs = 20000;
int g_vibrationMs = 1500;
int g_playerReleaseMs = 10000;

// One JSON value as compact text (for objects whose key order is part of the format).
QByteArray jsonText(const QJsonValue &value)
{
    // Serializing inside a one-element array lets scalars through, then the brackets are cut: 5
    // gives [5] then 5, and a string keeps its quotes and escapes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// An object in the given key order; QJsonObject would sort the keys.
QByteArray orderedObject(const QList<QPair<QString, QByteArray>> &members)
{
    // Keys are escaped through jsonText while values go in as already-serialized text, so each
    // value passed must itself be valid JSON.
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i)
            out += ',';
        out += jsonText(members[i].first) + ':' + members[i].second;
    }
    return out + '}';
}

QByteArray chatSoundText(const ChatSound &s)
{
    return orderedObject({{QStringLiteral("mute"), jsonText(s.mute)},
                          {QStringLiteral("tone"), jsonText(s.tone)},
                          {QStringLiteral("ring"), jsonText(s.ring)}});
}

// An integer field: absent or null gives fallback; anything but a number fails.
std::optional<int> intField(const QJsonObject &object, const QString &key, int fallback)
{
    const auto value = object.value(key);
    // Chat fields pass -1 as the fallback, the value that onMessage and the ring methods read as
    // follow the default.
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isDouble())
        return std::nullopt;
    return value.toInt();
}

QString textField(const QJsonObject &object, const QString &key)
{
    return json_body::idText(object.value(key));
}

// One file through the file selection facility.
QCoro::Task<QString> pickAudioFile()
{
    // No facility and an empty selection both give an empty path, which addTune reads as
    // cancelled.
    auto *files = facilities::fileSelection();
    if (!files)
        co_return QString();
    QList<palvo::FileFilter> filters;
    filters.append(palvo::FileFilter{QStringLiteral("Audio"),
                                     QStringList{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"),
                                                 QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("opus"),
                                                 QStringLiteral("flac"), QStringLiteral("amr")}});
    const QStringList chosen = co_await files->openFiles(nullptr, QString(), filters, false);
    co_return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

QJsonObject ChatSound::toJson() const
{
    return {{QStringLiteral("mute"), mute}, {QStringLiteral("tone"), tone}, {QStringLiteral("ring"), ring}};
}

SoundService::SoundService(QObject *parent)
    : QObject(parent)
{
    m_tuneStopTimer.setSingleShot(true);
    m_groupRingTimer.setSingleShot(true);
    // Cuts a user tune still sounding when its time runs out, then lets the idle player be
    // released.
    QObject::connect(&m_tuneStopTimer, &QTimer::timeout, this, [this] {
        if (m_messagePlayer) {
            m_messagePlayer->stop();
            releaseLater(false);
        }
    });
    QObject::connect(&m_groupRingTimer, &QTimer::timeout, this, [this] { stopGroupRing(); });
    // A quiet player still holds its pipeline (buffers, streaming threads): the next sound
    // makes a new one in a few milliseconds on the media thread.
    for (const bool call : {false, true}) {
        QTimer &timer = call ? m_releaseCallTimer : m_releaseMessageTimer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, this, [this, call] {
            QPointer<palvo::AudioPlayer> &slot = call ? m_callPlayer : m_messagePlayer;
            // A player playing again since the countdown began is kept; deleting through the
            // QPointer nulls the slot, so the next sound creates a fresh player.
            if (slot && slot->state() != palvo::PlayerState::Playing) {
                delete slot.data();
                // The pipeline goes on the media thread; its heap pages go back after it.
                memory_release::soon();
            }
        });
    }
    // Vibration does nothing on the desktop; the timer only keeps the rhythm of the ring.
    QObject::connect(&m_vibrationTimer, &QTimer::timeout, this, [] {});
    // The constructor relies on this for every initial value: defaults, intervals taken from the
    // globals, and the clock.
    resetForTesting();
}

SoundService *SoundService::instance()
{
    static SoundService *service = new SoundService;
    return service;
}

void SoundService::resetForTesting()
{
    defaultTone = 0;
    defaultRing = 0;
    vibrate = true;
    chats.clear();
    tunes.clear();
    loaded = false;
    m_callSound.clear();
    m_tuneStopTimer.stop();
    m_groupRingTimer.stop();
    m_vibrationTimer.stop();
    m_tuneStopTimer.setInterval(g_tuneStopMs);
    m_groupRingTimer.setInterval(g_groupRingMs);
    m_vibrationTimer.setInterval(g_vibrationMs);
    m_releaseMessageTimer.stop();
    m_releaseCallTimer.stop();
    m_releaseMessageTimer.setInterval(g_playerReleaseMs);
    m_releaseCallTimer.setInterval(g_playerReleaseMs);
    // The players come again from the audio playback facility in place now.
    delete m_messagePlayer.data();
    delete m_callPlayer.data();
    // A facility request still pending answers later into runWaiting, which then finds nothing to
    // run.
    m_waitingMessage = {};
    m_waitingCall = {};
    m_requested = false;
    // The clock returns to real time and the asset lookup to the host or the executable's folder.
    m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_assetResolver = {};
}

void SoundService::setTimings(int tuneStopMs, int groupRingMs, int vibrationMs)
{
    g_tuneStopMs = tuneStopMs;
    g_groupRingMs = groupRingMs;
    g_vibrationMs = vibrationMs;
    m_tuneStopTimer.setInterval(tuneStopMs);
    m_groupRingTimer.setInterval(groupRingMs);
    m_vibrationTimer.setInterval(vibrationMs);
}

void SoundService::setPlayerReleaseMs(int ms)
{
    g_playerReleaseMs = ms;
    m_releaseMessageTimer.setInterval(ms);
    m_releaseCallTimer.setInterval(ms);
}

void SoundService::releaseLater(bool call)
{
    (call ? m_releaseCallTimer : m_releaseMessageTimer).start();
}

void SoundService::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void SoundService::setAssetResolver(std::function<QUrl(const QString &)> resolver)
{
    m_assetResolver = std::move(resolver);
}

palvo::AudioPlayer *SoundService::player(QPointer<palvo::AudioPlayer> &slot, bool call)
{
    // Creation is lazy and may fail: with no facility, or a facility that makes no player, nullptr
    // is returned and runWaiting logs it.
    if (slot)
        return slot;
    palvo::AudioPlayer *created = nullptr;
    if (auto *facility = facilities::audioPlayback())
        created = facility->createPlayer(this);
    if (!created)
        return nullptr;
    slot = created;
    // Both the end of play and a failure start the idle countdown, so a finished or broken player
    // is freed after the release interval.
    QObject::connect(created, &palvo::AudioPlayer::completed, this, [this, call] { releaseLater(call); });
    // Playing reports its errors later, through the player.
    QObject::connect(created, &palvo::AudioPlayer::errorOccurred, this, [this, call](const QString &message) {
        releaseLater(call);
        // Call-player errors are logged only for an incoming ring; ringback, group ring and
        // previews fail without a log line.
        if (!call)
            qCDebug(lcSound).noquote() << "tone failed:" << message;
        else if (m_callSound == kRing)
            qCDebug(lcSound).noquote() << "ring failed:" << message;
    });
    return created;
}

void SoundService::withPlayer(bool call, std::function<void(palvo::AudioPlayer *)> action)
{
    (call ? m_releaseCallTimer : m_releaseMessageTimer).stop();
    // Stopping the release countdown first keeps a player that is about to sound from being
    // deleted when that countdown ends.
    if (auto *p = call ? m_callPlayer.data() : m_messagePlayer.data()) {
        action(p);
        return;
    }
    (call ? m_waitingCall : m_waitingMessage) = std::move(action);
    // Only the latest action per kind waits: a second tone before the facility answers replaces
    // the first. One request serves both kinds, so a ring waiting beside a tone runs on the same
    // answer.
    if (m_requested)
        return; // the facility is on its way
    m_requested = true;
    // Answers at once when the facility is loaded; the first time, its module loads on a
    // worker and the sound comes a moment late instead of the window stalling for it.
    facilities::requestAudioPlayback(this, [this](palvo::AudioPlaybackFacility *) {
        // The facility argument is not used: runWaiting creates players through player(), which
        // looks the facility up again.
        m_requested = false;
        runWaiting();
    });
}

void SoundService::runWaiting()
{
    for (const bool call : {false, true}) {
        // Each action is taken out before it runs, so it runs at most once, and message actions
        // run before call actions.
        const auto action = std::exchange(call ? m_waitingCall : m_waitingMessage, {});
        if (!action)
            continue;
        if (auto *p = call ? callPlayer() : messagePlayer())
            action(p);
        else
            qCDebug(lcSound) << (call ? "call sound failed: no audio player" : "tone failed: no audio player");
    }
}

palvo::AudioPlayer *SoundService::messagePlayer()
{
    return player(m_messagePlayer, false);
}

palvo::AudioPlayer *SoundService::callPlayer()
{
    return player(m_callPlayer, true);
}

QUrl SoundService::soundOf(int index, bool ring) const
{
    // Example: with two tunes, 101 plays tunes[1]'s file, while 102 is out of range and falls to
    // the first built-in file, sounds/msg_1.wav or sounds/ring_1.wav.
    if (index >= kTuneBase && index - kTuneBase < tunes.size())
        return QUrl::fromLocalFile(tunes.at(index - kTuneBase).path);
    // Built-in files are numbered from 1: index 2 with ring gives sounds/ring_3.wav.
    const int number = index < kTuneBase ? index + 1 : 1;
    const QString relative =
        QStringLiteral("sounds/%1_%2.wav").arg(ring ? QStringLiteral("ring") : QStringLiteral("msg")).arg(number);
    // A resolver set by setAssetResolver comes first, then the host's asset path, then a folder
    // beside the executable.
    if (m_assetResolver)
        return m_assetResolver(relative);
    if (auto *host = appHost())
        return QUrl::fromLocalFile(host->assetPath(relative));
    return QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/data/palvo_assets/") +
                               relative);
}

// --- settings ----------------------------------------------------------------

void SoundService::load()
{
    const auto stored = prefs::freshPrefs().getString(Store::k(QStringLiteral("sound_cfg")));
    chats.clear();
    // Set before parsing, so missing or broken settings are not read again at every message; when
    // nothing is stored, tunes and defaults already in memory stay as they are.
    loaded = true;
    if (!stored)
        return;

    // Tunes whose file has gone are dropped; their toneIndex values (by position in the
    // stored list) are renumbered as removeTune does once everything is read, so the
    // tunes after them keep their place in every chat and default.
    QList<int> dropped;
    const auto finish = [&] {
        // Highest index first: with 100 and 102 dropped, handling 100 first would turn 102 into
        // 101 before 102 itself is handled, moving the wrong values.
        for (auto it = dropped.crbegin(); it != dropped.crend(); ++it)
            renumberAfterRemoving(*it);
    };

    const auto doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject cfg = doc.object();
    // Reading stops at the first value of the wrong type and keeps what it has.
    const auto tone = intField(cfg, QStringLiteral("tone"), 0);
    if (!tone)
        return;
    defaultTone = *tone;
    const auto ring = intField(cfg, QStringLiteral("ring"), 0);
    if (!ring)
        return;
    defaultRing = *ring;
    // Only an explicit false turns vibration off; an absent key or any other value leaves it on.
    vibrate = cfg.value(QStringLiteral("vibrate")) != QJsonValue(false);

    tunes.clear();
    const auto tunesValue = cfg.value(QStringLiteral("tunes"));
    if (!tunesValue.isUndefined() && !tunesValue.isNull()) {
        if (!tunesValue.isArray())
            return;
        // position counts every object entry, kept or dropped, because stored indexes refer to the
        // stored list; entries that are not objects take no position.
        int position = 0;
        for (const auto &item : tunesValue.toArray()) {
            if (!item.isObject())
                continue;
            const QJsonObject t = item.toObject();
            const QString path = textField(t, QStringLiteral("path"));
            if (path.isEmpty() || !QFileInfo(path).isFile()) {
                // Example: stored tunes A, B, C with B's file gone leaves tunes [A, C] and drops
                // 101, so a chat on 102 moves to 101 and a chat on 101 falls back to -1.
                dropped.append(kTuneBase + position++);
                continue;
            }
            const auto uri = t.value(QStringLiteral("uri"));
            tunes.append(CustomTune{textField(t, QStringLiteral("id")), textField(t, QStringLiteral("name")), path,
                                    uri.isString() ? std::optional<QString>(uri.toString()) : std::nullopt});
            ++position;
        }
    }

    const auto chatsValue = cfg.value(QStringLiteral("chats"));
    if (!chatsValue.isUndefined() && !chatsValue.isNull()) {
        // From here a bad value returns through finish(), keeping the chats read so far with their
        // indexes renumbered.
        if (!chatsValue.isObject())
            return finish();
        const QJsonObject all = chatsValue.toObject();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            if (!it.value().isObject())
                return finish();
            const QJsonObject c = it.value().toObject();
            const auto chatTone = intField(c, QStringLiteral("tone"), -1);
            const auto chatRing = intField(c, QStringLiteral("ring"), -1);
            if (!chatTone || !chatRing)
                return finish();
            // mute holds only for an explicit true.
            chats.insert(it.key(), ChatSound{c.value(QStringLiteral("mute")) == QJsonValue(true), *chatTone, *chatRing});
        }
    }
    finish();
}

QString SoundService::configJson() const
{
    // Keys go out in a fixed order, and a tune without a uri is written as null, which load reads
    // back as no uri.
    QByteArray tuneList = "[";
    for (qsizetype i = 0; i < tunes.size(); ++i) {
        const auto &t = tunes.at(i);
        if (i)
            tuneList += ',';
        tuneList += orderedObject({{QStringLiteral("id"), jsonText(t.id)},
                                   {QStringLiteral("name"), jsonText(t.name)},
                                   {QStringLiteral("path"), jsonText(t.path)},
                                   {QStringLiteral("uri"), t.uri ? jsonText(*t.uri) : QByteArray("null")}});
    }
    tuneList += ']';
    QList<QPair<QString, QByteArray>> chatMembers;
    for (auto it = chats.cbegin(); it != chats.cend(); ++it)
        chatMembers.append({it.key(), chatSoundText(it.value())});
    return QString::fromUtf8(orderedObject({{QStringLiteral("tone"), jsonText(defaultTone)},
                                            {QStringLiteral("ring"), jsonText(defaultRing)},
                                            {QStringLiteral("vibrate"), jsonText(vibrate)},
                                            {QStringLiteral("tunes"), tuneList},
                                            {QStringLiteral("chats"), orderedObject(chatMembers)}}));
}

void SoundService::save()
{
    // Errors are ignored: the settings stay in memory for this run.
    prefs::freshPrefs().setString(Store::k(QStringLiteral("sound_cfg")), configJson());
}

ChatSound SoundService::chat(const QString &chatKey) const
{
    return chats.value(chatKey, ChatSound{});
}

QString SoundService::toneName(int index, bool ring) const
{
    static const QStringList kRings{QStringLiteral("Classic"), QStringLiteral("Melody"), QStringLiteral("Soft")};
    static const QStringList kTones{QStringLiteral("Pop"), QStringLiteral("Chime"), QStringLiteral("Drop"),
                                    QStringLiteral("Bell")};
    const QStringList &names = ring ? kRings : kTones;
    // Built-in names cover rings 0 to 2 and tones 0 to 3, tunes give their own name, and anything
    // else, -1 included, reads Default.
    if (index >= 0 && index < names.size())
        return names.at(index);
    if (index >= kTuneBase && index - kTuneBase < tunes.size())
        return tunes.at(index - kTuneBase).name;
    return QStringLiteral("Default");
}

QString SoundService::channelOf(int index) const
{
    if (index < kTuneBase || index - kTuneBase >= tunes.size())
        return {};
    const auto &tune = tunes.at(index - kTuneBase);
    // Only a tune holding a uri has a channel, ct_ followed by its id; built-ins, out-of-range
    // indexes and tunes without a uri give an empty string.
    return tune.uri ? QStringLiteral("ct_") + tune.id : QString();
}

QByteArray SoundService::muteSettingBody(const QString &key, std::optional<bool> muted, int tone) const
{
    QList<QPair<QString, QByteArray>> members{{QStringLiteral("key"), jsonText(key)}};
    if (muted)
        members.append({QStringLiteral("muted"), jsonText(*muted)});
    // User tunes are sent as -1 with their channel, built-ins as their index with an empty
    // channel. Example: key 555, muted, tone 101 whose tune has id 17 and a uri gives
    // {"key":"555","muted":true,"tone":-1,"channel":"ct_17"}.
    members.append({QStringLiteral("tone"), jsonText(tone < kTuneBase ? tone : -1)});
    members.append({QStringLiteral("channel"), jsonText(channelOf(tone))});
    return orderedObject(members);
}

void SoundService::postMute(const QByteArray &body)
{
    // Not awaited and the reply ignored: the dropped task finishes on its own.
    auto task = api::post(QStringLiteral("/push/mute"),
                          {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}, body);
    Q_UNUSED(task);
}

void SoundService::setChat(const QString &chatKey, const ChatSound &setting)
{
    const ChatSound before = chat(chatKey);
    chats.insert(chatKey, setting);
    save();
    // The setting is saved on every call, but only a change of mute or tone reaches the server; a
    // ring change stays local.
    if (before.mute != setting.mute || before.tone != setting.tone)
        postMute(muteSettingBody(chatKey, setting.mute, setting.tone));
}

void SoundService::syncDefaultTone()
{
    // The key * carries the default tone and has no muted member.
    postMute(muteSettingBody(QStringLiteral("*"), std::nullopt, defaultTone));
}

// --- playing -----------------------------------------------------------------

void SoundService::playTone(int index)
{
    const QUrl source = soundOf(index, false);
    const bool userTune = index >= kTuneBase;
    withPlayer(false, [this, source, userTune](palvo::AudioPlayer *p) {
        // Stopping first restarts a tone that is already playing.
        p->stop();
        p->play(source, false);
        // A new tone cancels the pending stop of an earlier user tune.
        m_tuneStopTimer.stop();
        // Only user tunes are cut, after the tune-stop interval (6000 ms unless setTimings changed
        // it); built-in tones play out.
        if (userTune)
            m_tuneStopTimer.start();
    });
}

void SoundService::onMessage(const QString &chatKey)
{
    if (!loaded)
        load();
    const ChatSound s = chat(chatKey);
    if (s.mute)
        return;
    // A tone of -1 means the chat follows the default tone.
    playTone(s.tone == -1 ? defaultTone : s.tone);
    // Vibration: nothing on the desktop.
}

void SoundService::previewTone(int index)
{
    playTone(index);
}

void SoundService::startRing(const QString &chatKey)
{
    // Deliberately no check for "gring": a call ring replaces a group ring.
    if (m_callSound == kRing)
        return;
    if (!loaded)
        load();
    // Overwriting the kind also makes a pending group-ring timeout harmless, since stopGroupRing
    // stops the sound only while the kind is still gring.
    m_callSound = kRing;
    const ChatSound s = chat(chatKey); // a muted chat still rings
    const int index = s.ring == -1 ? defaultRing : s.ring;
    playCallSound(soundOf(index, true), true);
    m_vibrationTimer.stop();
    // Each new ring restarts the vibration rhythm, which stays off when vibrate is false.
    if (vibrate)
        m_vibrationTimer.start();
}

void SoundService::startRingback()
{
    if (m_callSound == kRingback)
        return;
    m_callSound = kRingback;
    const QString relative = QStringLiteral("sounds/ringback.wav");
    QUrl source;
    // Same lookup order as soundOf, for one fixed file.
    if (m_assetResolver)
        source = m_assetResolver(relative);
    else if (auto *host = appHost())
        source = QUrl::fromLocalFile(host->assetPath(relative));
    else
        source = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/data/palvo_assets/") +
                                     relative);
    playCallSound(source, true);
}

void SoundService::startGroupRing(const QString &chatKey)
{
    // A group ring never interrupts a call ring, a ringback or another group ring, and a muted
    // group stays silent, unlike startRing.
    if (!m_callSound.isEmpty())
        return;
    if (!loaded)
        load();
    const ChatSound s = chat(chatKey);
    if (s.mute)
        return;
    m_callSound = kGroupRing;
    const int index = s.ring == -1 ? defaultRing : s.ring;
    playCallSound(soundOf(index, true), true);
    // The group ring ends by itself after the group-ring interval, 20000 ms unless setTimings
    // changed it.
    m_groupRingTimer.start();
}

void SoundService::stopGroupRing()
{
    m_groupRingTimer.stop();
    if (m_callSound == kGroupRing)
        stopCallSound();
}

void SoundService::stopCallSound()
{
    m_vibrationTimer.stop();
    // Clearing the kind lets the next startRing, startRingback or startGroupRing begin again.
    m_callSound.clear();
    m_waitingCall = {}; // a sound still waiting for its player never starts
    if (m_callPlayer) {
        m_callPlayer->stop();
        releaseLater(true);
    }
}

void SoundService::previewRing(int index)
{
    // The preview plays once on the call player, and with the kind cleared an incoming ring can
    // still take over.
    stopCallSound();
    const QUrl source = soundOf(index, true);
    withPlayer(true, [source](palvo::AudioPlayer *p) { p->play(source, false); });
}

void SoundService::playCallSound(const QUrl &source, bool loop)
{
    withPlayer(true, [source, loop](palvo::AudioPlayer *p) {
        p->stop();
        p->play(source, loop);
    });
}

// --- user tunes --------------------------------------------------------------

QString SoundService::cleanTuneName(const QString &fileName)
{
    // \w is ASCII-only here (no Unicode properties), as the stored names expect.
    static const QRegularExpression kNotAllowed(QStringLiteral("[^\\w. \\-()]"));
    // Example: my song?.mp3 becomes my song_.mp3, and an empty name becomes tune.
    QString clean = fileName;
    clean.replace(kNotAllowed, QStringLiteral("_"));
    return clean.isEmpty() ? QStringLiteral("tune") : clean;
}

QString SoundService::tuneDisplayName(const QString &cleanName)
{
    const qsizetype dot = cleanName.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: a.b.mp3 gives a.b, and .mp3 gives an empty name.
    return dot < 0 ? cleanName : cleanName.left(dot);
}

QString SoundService::tunesFolder() const
{
    QString folder = documents::folder() + QStringLiteral("/tunes");
    // A non-empty profile prefix gets its own folder, tunes_ followed by the prefix.
    if (!Store::profilePrefix.isEmpty())
        folder += QLatin1Char('_') + Store::profilePrefix;
    return folder;
}

QCoro::Task<std::optional<int>> SoundService::addTune()
{
    // Returns the new tune's index, or nothing when the pick is cancelled or the folder or the
    // copy fails.
    const QString picked = co_await pickAudioFile();
    if (picked.isEmpty())
        co_return std::nullopt;

    const QString folder = tunesFolder();
    if (!QDir().mkpath(folder)) {
        qCDebug(lcSound).noquote() << "add tune failed: cannot create" << folder;
        co_return std::nullopt;
    }
    const QString clean = cleanTuneName(QFileInfo(picked).fileName());
    // The clock prefix keeps two picks of the same file name apart, since QFile::copy does not
    // overwrite an existing file.
    const QString target = folder + QLatin1Char('/') + QString::number(m_clock()) + QLatin1Char('_') + clean;
    QFile source(picked);
    if (!source.copy(target)) {
        qCDebug(lcSound).noquote() << "add tune failed:" << source.errorString();
        co_return std::nullopt;
    }
    const QString name = tuneDisplayName(clean);
    CustomTune tune;
    // A second clock reading gives the id, which channelOf uses to name the tune's channel.
    tune.id = QString::number(m_clock());
    tune.name = name;
    tune.path = target;
    tune.uri = NotificationService::registerTune(name, target);
    tunes.append(tune);
    save();
    // The index of the appended tune: the first tune gives 99 + 1 = 100.
    co_return kTuneBase - 1 + static_cast<int>(tunes.size());
}

void SoundService::renumberAfterRemoving(int index)
{
    // A value on the removed index falls back, defaults to the first built-in 0 and chat settings
    // to -1; values above it move down one. Example: removing 101 turns a default of 101 into 0
    // and a chat ring of 102 into 101.
    const auto shift = [index](int &value, int whenRemoved) {
        if (value == index)
            value = whenRemoved;
        else if (value > index)
            --value;
    };
    shift(defaultTone, 0);
    shift(defaultRing, 0);
    for (auto &s : chats) {
        shift(s.tone, -1);
        shift(s.ring, -1);
    }
}

void SoundService::removeTune(int index)
{
    if (index < kTuneBase || index - kTuneBase >= tunes.size())
        return;
    const CustomTune tune = tunes.at(index - kTuneBase);
    // The file and its registration go first; a failed file removal is not reported, and the entry
    // is removed anyway.
    QFile::remove(tune.path);
    NotificationService::unregisterTune(tune.uri);
    tunes.removeAt(index - kTuneBase);
    // Renumbering before saving keeps the stored indexes aligned with the shortened list.
    renumberAfterRemoving(index);
    save();
}
