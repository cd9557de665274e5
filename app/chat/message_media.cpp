/*
 * Keeps each message's voice playback and one-time request flag for a screen and turns their
 * changes into per-id signals. MessageMedia creates a VoiceState for an id on first use and relays
 * its changed and failed as changed(id) and voiceFailed(id). A VoiceState makes no player until
 * the first press: press asks facilities for audio playback, then ensurePlayer creates the player
 * and mirrors its state, position and duration into fields that media_logic reads to choose pause,
 * resume or play.
 */
#include "chat/message_media.h"

#include "chat/media_logic.h"
#include "core/facilities.h"

#include <palvo/facilities.h>

#include <algorithm>

VoiceState::VoiceState(QUrl source, QObject *parent) : QObject(parent), m_source(std::move(source)) {}

VoiceState::~VoiceState()
{
    // The connections are cut first, so stop() cannot update fields or emit changed on an object
    // being destroyed.
    for (const auto &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    if (m_player) {
        m_player->stop();
        delete m_player.data();
    }
}

bool VoiceState::hasPlayer() const
{
    return !m_player.isNull();
}

palvo::AudioPlayer *VoiceState::ensurePlayer()
{
    if (m_player)
        return m_player;
    auto *playback = facilities::audioPlayback();
    if (!playback)
        return nullptr;
    // A null result leaves m_player empty, so a later press requests playback again.
    m_player = playback->createPlayer(this);
    if (!m_player)
        return nullptr;
    m_subscriptions << connect(m_player, &palvo::AudioPlayer::stateChanged, this,
                               [this](palvo::PlayerState state) {
                                   m_playing = state == palvo::PlayerState::Playing;
                                   emit changed();
                               });
    m_subscriptions << connect(m_player, &palvo::AudioPlayer::positionChanged, this, [this](qint64 ms) {
        m_position = ms;
        emit changed();
    });
    m_subscriptions << connect(m_player, &palvo::AudioPlayer::durationChanged, this, [this](qint64 ms) {
        m_duration = ms;
        emit changed();
    });
    // The position returns to 0 at the end, so the next press plays from the start instead of
    // resuming.
    m_subscriptions << connect(m_player, &palvo::AudioPlayer::completed, this, [this] {
        m_playing = false;
        m_position = 0;
        emit changed();
    });
    // The position is kept, so a later press with 0 < position < duration resumes.
    m_subscriptions << connect(m_player, &palvo::AudioPlayer::errorOccurred, this, [this] {
        m_playing = false;
        emit changed();
        emit failed();
    });
    return m_player;
}

void VoiceState::press()
{
    if (!m_source.isValid()) {
        emit failed();
        return;
    }
    if (m_player) {
        pressWith(m_player);
        return;
    }
    // m_waitingForPlayback is set before the request, so any press while the module loads returns
    // here and adds nothing.
    if (m_waitingForPlayback)
        return;
    m_waitingForPlayback = true;
    // The first voice message loads the media module on a worker; it plays once it is there.
    facilities::requestAudioPlayback(this, [this](palvo::AudioPlaybackFacility *) {
        m_waitingForPlayback = false;
        if (auto *player = ensurePlayer())
            pressWith(player);
        else
            emit failed();
    });
}

void VoiceState::pressWith(palvo::AudioPlayer *player)
{
    // For example, not playing at 12000 of 30000 ms gives Resume; a position of 0, or one equal to
    // the duration, gives PlayFromStart.
    switch (media_logic::pressOf(m_playing, m_position, m_duration)) {
    case media_logic::VoicePress::Pause: player->pause(); break;
    case media_logic::VoicePress::Resume: player->resume(); break;
    case media_logic::VoicePress::PlayFromStart: player->play(m_source, false); break;
    }
}

void VoiceState::seek(qint64 ms)
{
    if (!m_player)
        return;
    // Seeking to -500 becomes 0, and seeking to 90000 in a 60000 ms message becomes 60000; while
    // the duration is 0 the range is 0 to 1.
    const qint64 to = std::clamp<qint64>(ms, 0, media_logic::sliderMaximum(m_duration));
    m_player->seek(to);
    // The position is set here rather than waiting for positionChanged, so the bubble redraws at
    // the new place at once.
    m_position = to;
    emit changed();
}

MessageMedia::MessageMedia(QObject *parent) : QObject(parent) {}

VoiceState *MessageMedia::voice(const QString &id) const
{
    return m_voices.value(id);
}

VoiceState *MessageMedia::voiceFor(const QString &id, const QUrl &source)
{
    // An existing state is returned as it is, so the first source given for an id is the one kept.
    if (auto *existing = m_voices.value(id))
        return existing;
    auto *state = new VoiceState(source, this);
    connect(state, &VoiceState::changed, this, [this, id] { emit changed(id); });
    connect(state, &VoiceState::failed, this, [this, id] { emit voiceFailed(id); });
    m_voices.insert(id, state);
    return state;
}

void MessageMedia::setOnceBusy(const QString &id, bool busy)
{
    const bool was = m_onceBusy.contains(id);
    // A flag that does not change emits nothing, so repeated calls cause no redraw.
    if (busy == was)
        return;
    if (busy)
        m_onceBusy.insert(id);
    else
        m_onceBusy.remove(id);
    emit changed(id);
}

void MessageMedia::forget(const QString &id)
{
    // For an unknown id take gives nullptr and the delete does nothing; otherwise the destructor
    // stops the player.
    delete m_voices.take(id);
    m_onceBusy.remove(id);
}
