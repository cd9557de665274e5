/*
 * Runs one one-to-one call at a time through CallPhase, driven by socket events and user actions,
 * and keeps each call's media in its own CallMedia. Each new call, placed or received, raises
 * m_generation. After every await, coroutines check their CallMedia through isCurrent or stale, so
 * work belonging to an ended or replaced call is dropped and its devices released. A caller goes
 * startCall, prepareMedia, invite, then onAccepted, sendOffer, and applySignal for the answer. A
 * callee goes onIncoming, accept, prepareMedia, then applySignal turns the offer into an answer.
 * finish logs the call, moves it to ended and closes the media, and closeThenIdle returns to idle
 * after a delay unless another call has started.
 */
#include "calls/call_service.h"

#include "calls/call_log.h"
#include "calls/call_negotiation.h"
#include "calls/call_page.h"
#include "calls/call_protocol.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/notification_service.h"
#include "core/socket_events.h"
#include "core/sound_service.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <socketio/client.h>

#include <QCoroSignal>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCall, "palvo.calls")

using namespace palvo::rtc;
namespace proto = call_protocol;

/// One call's media. Closing it is final; a closed object is never reused.
class CallMedia : public QObject {
public:
    CallMedia(int generation, QObject *parent) : QObject(parent), generation(generation) {}

    // The m_generation of the call this media was made for.
    const int generation;
    QPointer<MediaStream> localStream;
    QPointer<PeerConnection> pc;
    QPointer<MediaStream> remoteStream;
    // Candidates received before the remote description; flushPending applies them once it is set.
    QList<IceCandidate> pending;
    bool remoteDescriptionSet = false;
    // Set when closeMedia starts. isCurrent treats closing media as gone, so handlers still
    // attached to it stop acting.
    bool closing = false;
};

namespace {

constexpr int kToastMs = 3000;

} // namespace

// Only read here: it blocks placing a call, and an incoming call is rejected while it is set.
bool CallService::inGroupCall = false;

CallService *CallService::instance()
{
    // Heap-allocated on first use and not destroyed here, so the destructor runs only for services
    // built directly.
    static CallService *service = new CallService;
    return service;
}

CallService::CallService(QObject *parent) : QObject(parent)
{
    m_ringTimer.setSingleShot(true);
    connect(&m_ringTimer, &QTimer::timeout, this, &CallService::onRingTimeout);
    // Once started by markConnected, each tick adds one second to the call length and refreshes
    // listeners.
    connect(&m_durationTimer, &QTimer::timeout, this, [this] {
        ++m_seconds;
        notifyListeners();
    });
}

CallService::~CallService()
{
    // Only test services go: whatever their call still holds goes with them.
    if (m_media) {
        // Closes only the connection and the local stream; the media object goes with the service
        // as its child.
        if (m_media->pc)
            m_media->pc->close();
        if (m_media->localStream)
            m_media->localStream->dispose();
    }
}

tk::NavigatorKey &CallService::navigatorKey()
{
    return tk::navigatorKey();
}

bool CallService::active() const
{
    return m_phase != CallPhase::idle && m_phase != CallPhase::ended;
}

PeerConnection *CallService::peerConnection() const
{
    return m_media ? m_media->pc.data() : nullptr;
}

MediaStream *CallService::localStream() const
{
    return m_media ? m_media->localStream.data() : nullptr;
}

MediaStream *CallService::remoteStream() const
{
    return m_media ? m_media->remoteStream.data() : nullptr;
}

bool CallService::isCurrent(const CallMedia *media) const
{
    // False for null, for media replaced by a newer call, and for media whose closing has started.
    return media && media == m_media && !media->closing;
}

void CallService::notifyListeners()
{
    auto *sounds = SoundService::instance();
    // Runs on every change, so the ring, the ringback or silence always follows the current phase.
    if (m_phase == CallPhase::incoming)
        sounds->startRing(m_peerPhone);
    else if (m_phase == CallPhase::outgoing)
        sounds->startRingback();
    else
        sounds->stopCallSound();
    // The incoming-call notification goes as soon as the phase leaves incoming, whether the call
    // was answered, rejected or timed out.
    if (m_phase != CallPhase::incoming)
        NotificationService::cancelCall();
    emit changed();
}

void CallService::send(const char *event, const QJsonValue &payload)
{
    // Without a socket, the event is dropped silently.
    if (m_socket)
        m_socket->emitEvent(proto::eventName(event), payload);
}

void CallService::toast(const QString &english)
{
    // With no navigator context, no message is shown.
    if (auto *context = navigatorKey().context())
        tk::showBottomMessage(context, i18n::tr(english), kToastMs);
}

// --- socket -------------------------------------------------------------------------

void CallService::attach(sio::Client *socket)
{
    // A null socket leaves any earlier socket attached.
    if (!socket)
        return;
    m_socket = socket;
    using namespace socket_events;
    // The outer lambda is used only while attach runs. The handler lambda copies this and the
    // member pointer, so it stays valid after attach returns.
    const auto on = [&](const char *event, void (CallService::*handler)(const QJsonValue &)) {
        socket->on(proto::eventName(event), this,
                   [this, handler](const QJsonArray &a) { (this->*handler)(proto::payloadOf(a)); });
    };
    on(kCallIncoming, &CallService::onIncoming);
    on(kCallAccepted, &CallService::onAccepted);
    socket->on(proto::eventName(kCallRejected), this, [this](const QJsonArray &a) {
        // Rejections and ends count only from the current peer during an active call; those of any
        // other sender are ignored.
        if (fromPeer(proto::payloadOf(a)))
            finish(QStringLiteral("Call declined"));
    });
    socket->on(proto::eventName(kCallEnded), this, [this](const QJsonArray &a) {
        if (fromPeer(proto::payloadOf(a)))
            finish(QStringLiteral("Call ended"));
    });
    on(kCallUnavailable, &CallService::onUnavailable);
    on(kCallSignal, &CallService::onSignal);
    socket->on(proto::eventName(kDisconnect), this, [this](const QJsonArray &) {
        if (active())
            finish(QStringLiteral("Connection lost"));
    });
}

bool CallService::fromPeer(const QJsonValue &payload) const
{
    const auto from = proto::senderOf(payload);
    return active() && from && *from == m_peerPhone;
}

// --- media ------------------------------------------------------------------------------

Engine *CallService::engine()
{
    // Cached once found; while the facility has no engine, each call tries again.
    if (!m_engine) {
        if (auto *facility = facilities::webRtc())
            m_engine = facility->engine();
    }
    return m_engine;
}

QCoro::Task<> CallService::initRenderers()
{
    // Runs makeRenderers, which reports TryAgain when no engine exists, so a later call can retry;
    // once it reports Settled, the result stands.
    return m_renderersInit.run([this] { return makeRenderers(); });
}

QCoro::Task<SettleOnce::Outcome> CallService::makeRenderers()
{
    QPointer self(this);
    // The first call loads the media module on a worker; the window goes on meanwhile.
    co_await facilities::loadWebRtc();
    // If the service is gone during the load, there is nothing left to set up, so the work counts
    // as settled.
    if (!self)
        co_return SettleOnce::Outcome::Settled;
    Engine *rtc = engine();
    if (!rtc)
        co_return SettleOnce::Outcome::TryAgain; // at the next call
    m_localRenderer = rtc->createRenderer(this);
    m_remoteRenderer = rtc->createRenderer(this);
    // Both renderers must initialize. If the local one fails, the remote one is not tried and the
    // call shows avatars.
    bool ready = false;
    if (m_localRenderer && m_remoteRenderer) {
        const Status local = co_await m_localRenderer->initialize();
        if (!self)
            co_return SettleOnce::Outcome::Settled;
        if (local && m_remoteRenderer) {
            const Status remote = co_await m_remoteRenderer->initialize();
            if (!self)
                co_return SettleOnce::Outcome::Settled;
            ready = bool(remote);
        }
    }
    m_renderersReady = ready;
    if (!ready)
        qCWarning(lcCall) << "video renderers unavailable; calls show avatars";
    notifyListeners();
    co_return SettleOnce::Outcome::Settled;
}

QCoro::Task<CallService::Prepared> CallService::prepareMedia(int generation)
{
    QPointer self(this);
    // The new media becomes current at once, so isCurrent accepts its events while the devices
    // open.
    QPointer<CallMedia> media = new CallMedia(generation, this);
    m_media = media;
    // Stale when the media was deleted, has started closing, or a newer call has moved the
    // generation.
    const auto stale = [&] { return !media || media->closing || m_generation != generation; };

    co_await initRenderers();
    if (!self)
        co_return Prepared::Stale;
    if (stale()) {
        closeMedia(media);
        co_return Prepared::Stale;
    }
    Engine *rtc = engine();
    if (!rtc) {
        qCWarning(lcCall) << "no WebRTC engine in this build";
        co_return Prepared::Failed;
    }
    // The service or this call may have gone while the devices opened: what they opened is
    // let go, and nothing of the service is touched once it is gone.
    const auto went = [&](const auto &opened) {
        if (self && !stale())
            return false;
        if (opened.ok())
            (*opened.value)->dispose();
        if (self)
            closeMedia(media);
        return true;
    };
    auto got = co_await rtc->getUserMedia(proto::mediaConstraints(m_video));
    if (went(got))
        co_return Prepared::Stale;
    // Falls back only when answering a video call. A caller whose camera fails gets Failed
    // instead.
    if (!got.ok() && m_video && !m_outgoing) {
        // Answering a video call without a camera: audio only, as group calls do. A
        // refusal would reach the caller as "Call declined".
        qCInfo(lcCall) << "no camera for the call, answering with audio only:" << got.error;
        got = co_await rtc->getUserMedia(proto::mediaConstraints(false));
        if (went(got))
            co_return Prepared::Stale;
        // The camera flag is cleared so the controls show it off; toggleCam then refuses, since
        // the stream has no video track.
        if (got.ok())
            m_camOn = false;
    }
    if (!got.ok()) {
        qCWarning(lcCall) << "could not open the media:" << got.error;
        co_return Prepared::Failed;
    }
    media->localStream = *got.value;
    if (m_localRenderer)
        m_localRenderer->setSrcObject(media->localStream);
    const bool peer = co_await createPeer(media);
    if (!self)
        co_return Prepared::Stale;
    if (stale()) {
        closeMedia(media);
        co_return Prepared::Stale;
    }
    if (!peer)
        co_return Prepared::Failed;
    notifyListeners();
    co_return Prepared::Ready;
}

QCoro::Task<bool> CallService::createPeer(CallMedia *raw)
{
    QPointer self(this);
    QPointer<CallMedia> media(raw);
    Engine *rtc = engine();
    // The connection is created with the media object; each connect below uses media as its
    // context, so Qt drops them once media is destroyed.
    PeerConnection *pc = rtc ? rtc->createPeerConnection(proto::iceConfiguration(), media) : nullptr;
    if (!pc)
        co_return false;
    media->pc = pc;
    media->remoteDescriptionSet = false;
    media->pending.clear();

    // Bound to the media object: a connection of an earlier call reaches nothing here.
    connect(pc, &PeerConnection::iceCandidate, media, [this, media](const IceCandidate &c) {
        // An empty candidate line is never sent to the peer.
        if (!isCurrent(media) || c.candidate.isEmpty())
            return;
        send(socket_events::kCallSignal, proto::signal(m_peerPhone, proto::CallSignal::fromCandidate(c)));
    });
    connect(pc, &PeerConnection::track, media, [this, media](const TrackEvent &e) {
        // Only the first stream of a track event is shown as the remote stream.
        if (!isCurrent(media) || e.streams.isEmpty() || !e.streams.first())
            return;
        media->remoteStream = e.streams.first();
        if (m_remoteRenderer)
            m_remoteRenderer->setSrcObject(media->remoteStream);
        notifyListeners();
    });
    connect(pc, &PeerConnection::connectionStateChanged, media, [this, media](PeerConnectionState s) {
        if (!isCurrent(media))
            return;
        // The connection state and the ICE state may both report a connection; markConnected's
        // phase check makes the second report do nothing.
        if (s == PeerConnectionState::Connected)
            markConnected(media);
        else if (s == PeerConnectionState::Failed)
            endWith(QStringLiteral("Connection lost"));
    });
    connect(pc, &PeerConnection::iceConnectionStateChanged, media, [this, media](IceConnectionState s) {
        if (!isCurrent(media))
            return;
        if (s == IceConnectionState::Connected || s == IceConnectionState::Completed)
            markConnected(media);
        else if (s == IceConnectionState::Failed)
            endWith(QStringLiteral("Connection lost"));
    });

    MediaStream *stream = media->localStream;
    const auto tracks = stream ? stream->tracks() : QList<Track *>{};
    // Tracks are added one at a time; any failure fails the whole preparation.
    for (Track *track : tracks) {
        const Status added = co_await pc->addTrack(track, stream);
        if (!self || !media)
            co_return false;
        if (!added) {
            qCWarning(lcCall) << "could not send a track:" << added.error;
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<> CallService::closeMedia(QPointer<CallMedia> media)
{
    QPointer self(this);
    // Setting closing before any await makes a second closeMedia, and every handler of this media,
    // stop at once.
    if (!media || media->closing)
        co_return;
    media->closing = true;
    // m_media is cleared only if it still points at this media; a newer call's media stays.
    if (m_media == media)
        m_media = nullptr;
    const QPointer<MediaStream> local = media->localStream;
    const QPointer<MediaStream> remote = media->remoteStream;
    if (local) {
        // The tracks are kept in QPointers because any of them may be deleted during the awaits
        // below.
        QList<QPointer<Track>> tracks;
        for (Track *t : local->tracks())
            tracks.append(t);
        for (const QPointer<Track> &track : std::as_const(tracks)) {
            if (!track)
                continue;
            const Status stopped = co_await track->stop();
            // A failed stop ends the loop; dispose below still releases the stream.
            if (!self || !media || !stopped)
                break;
        }
    }
    if (local)
        local->dispose();
    if (media && media->pc) {
        media->pc->close();
        media->pc->deleteLater();
    }
    if (media) {
        media->pending.clear();
        media->remoteDescriptionSet = false;
        media->deleteLater();
    }
    if (!self)
        co_return;
    // Only what still shows this call: a newer call may have its stream there already.
    if (m_localRenderer && (!m_localRenderer->srcObject() || m_localRenderer->srcObject() == local))
        m_localRenderer->setSrcObject(nullptr);
    if (m_remoteRenderer && (!m_remoteRenderer->srcObject() || m_remoteRenderer->srcObject() == remote))
        m_remoteRenderer->setSrcObject(nullptr);
    notifyListeners();
}

void CallService::markConnected(CallMedia *media)
{
    // Connects only from connecting or outgoing; a repeat report while connected changes nothing.
    if (!isCurrent(media) || (m_phase != CallPhase::connecting && m_phase != CallPhase::outgoing))
        return;
    setPhase(CallPhase::connected);
    // The length restarts at zero when the media connects, not when the call was accepted.
    m_seconds = 0;
    m_durationTimer.stop();
    m_durationTimer.start(m_timings.tickMs);
    notifyListeners();
}

// --- placing and answering ------------------------------------------------------------

QCoro::Task<> CallService::startCall(QString peerPhone, QString peerName, bool video)
{
    QPointer self(this);
    // Another call, one-to-one or group, blocks a new one with a toast and no phase change.
    if (active() || inGroupCall) {
        toast(QStringLiteral("Another call is in progress"));
        co_return;
    }
    if (!m_socket || !m_socket->connected()) {
        toast(QStringLiteral("Not connected to the server"));
        co_return;
    }
    // The new generation makes any earlier call's unfinished work stale.
    const int generation = ++m_generation;
    m_peerPhone = peerPhone;
    m_peerName = peerName;
    m_video = video;
    m_outgoing = true;
    m_micOn = true;
    m_camOn = video;
    m_seconds = 0;
    m_endReason.clear();
    setPhase(CallPhase::outgoing);
    notifyListeners(); // the ringback starts before the media opens
    openPage();

    const Prepared prepared = co_await prepareMedia(generation);
    // Stale means another action, such as a hang-up during preparation, has already taken over the
    // call.
    if (!self || prepared == Prepared::Stale)
        co_return;
    if (prepared == Prepared::Failed) {
        finish(QStringLiteral("Could not open the mic/camera"));
        co_return;
    }
    // The invite goes out only once the media is ready, and the ring timer ends the call as "No
    // answer" if nobody accepts.
    send(socket_events::kCallInvite, proto::invite(m_peerPhone, m_video));
    m_ringTimer.start(m_timings.outgoingRingMs);
}

void CallService::onIncoming(const QJsonValue &payload)
{
    const auto incoming = proto::readIncoming(payload);
    if (!incoming)
        return;
    if (inGroupCall) {
        // During a group call, an incoming call is rejected without any page or ring.
        send(socket_events::kCallReject, proto::addressed(incoming->from));
        return;
    }
    if (active())
        return; // the server tells a second caller "busy"; we say nothing
    // Raised even though no media exists yet, so leftover work from an earlier call is stale.
    ++m_generation;
    m_peerPhone = incoming->from;
    m_peerName = incoming->name;
    m_video = incoming->video;
    m_outgoing = false;
    m_micOn = true;
    m_camOn = m_video;
    m_seconds = 0;
    m_endReason.clear();
    setPhase(CallPhase::incoming);
    notifyListeners();
    openPage();
    m_ringTimer.start(m_timings.incomingRingMs);
    // The engine starts while it rings (devices stay closed until accept), so accepting
    // does not also pay for the engine's start; the first call's media module loads off
    // the UI thread first.
    facilities::requestWebRtc(this, [this](palvo::rtc::WebRtcFacility *) { engine(); });
}

void CallService::onRingTimeout()
{
    if (m_phase == CallPhase::outgoing) {
        // A caller's timeout tells the peer before finishing. A callee's timeout finishes quietly
        // with an empty reason.
        send(socket_events::kCallEnd, proto::addressed(m_peerPhone));
        finish(QStringLiteral("No answer"));
    } else if (m_phase == CallPhase::incoming) {
        finish(QString());
    }
}

QCoro::Task<> CallService::accept()
{
    QPointer self(this);
    if (m_phase != CallPhase::incoming)
        co_return;
    m_ringTimer.stop();
    // Keeps the generation from onIncoming, since this is still the same call.
    const int generation = m_generation;
    setPhase(CallPhase::connecting);
    notifyListeners();
    const Prepared prepared = co_await prepareMedia(generation);
    if (!self || prepared == Prepared::Stale)
        co_return;
    if (prepared == Prepared::Ready) {
        send(socket_events::kCallAccept, proto::addressed(m_peerPhone));
        co_return;
    }
    // A callee who cannot open the devices rejects, so the caller sees "Call declined".
    send(socket_events::kCallReject, proto::addressed(m_peerPhone));
    finish(QStringLiteral("Could not open the mic/camera"));
}

void CallService::reject()
{
    if (m_phase != CallPhase::incoming)
        return;
    send(socket_events::kCallReject, proto::addressed(m_peerPhone));
    finish(QString());
}

void CallService::hangUp()
{
    if (!active())
        return;
    send(socket_events::kCallEnd, proto::addressed(m_peerPhone));
    finish(QString());
}

void CallService::onAccepted(const QJsonValue &payload)
{
    // Only the current peer's acceptance counts while outgoing. A duplicate finds the phase
    // already at connecting and is ignored.
    if (!fromPeer(payload) || m_phase != CallPhase::outgoing)
        return;
    m_ringTimer.stop();
    setPhase(CallPhase::connecting);
    notifyListeners();
    // Started without waiting; sendOffer checks its own media after every step.
    sendOffer(m_media);
}

QCoro::Task<> CallService::sendOffer(QPointer<CallMedia> media)
{
    QPointer self(this);
    if (!isCurrent(media) || !media->pc) {
        endWith(QStringLiteral("Could not connect the call"));
        co_return;
    }
    using call_negotiation::Described;
    const Described offer =
        co_await call_negotiation::describeLocally(media->pc, true, [&] { return self && isCurrent(media); });
    if (offer.outcome == Described::Outcome::Gone)
        co_return;
    if (offer.outcome == Described::Outcome::Failed) {
        qCWarning(lcCall).noquote() << offer.error;
        endWith(QStringLiteral("Could not connect the call"));
        co_return;
    }
    send(socket_events::kCallSignal,
         proto::signal(m_peerPhone, proto::CallSignal::offer(offer.description.sdp)));
}

void CallService::onSignal(const QJsonValue &payload)
{
    if (!fromPeer(payload))
        return;
    // A plain pointer here; applySignal holds it as a QPointer across its awaits.
    CallMedia *media = m_media;
    if (!media || !media->pc || media->closing)
        return;
    const QJsonValue data = payload.toObject().value(QStringLiteral("data"));
    if (!data.isObject())
        return;
    applySignal(media, data.toObject());
}

QCoro::Task<> CallService::applySignal(QPointer<CallMedia> media, QJsonObject data)
{
    QPointer self(this);
    const auto alive = [&] { return self && isCurrent(media) && media->pc; };
    // Unknown types are ignored, but a malformed signal ends the call.
    const proto::SignalRead read = proto::readSignal(data);
    if (read.status == proto::SignalRead::Status::Ignored)
        co_return;
    if (read.status == proto::SignalRead::Status::Malformed) {
        qCWarning(lcCall) << "a malformed call signal";
        endWith(QStringLiteral("Could not connect the call"));
        co_return;
    }
    const proto::CallSignal &signal = read.signal;
    QString error;
    switch (signal.type) {
    case proto::CallSignal::Type::Offer:
    case proto::CallSignal::Type::Answer: {
        const Status set = co_await media->pc->setRemoteDescription(signal.description());
        if (!alive())
            co_return;
        if (!set) {
            error = set.error;
            break;
        }
        // The flag is set before flushing, so candidates that arrive during the flush go straight
        // to addCandidate instead of the queue.
        media->remoteDescriptionSet = true;
        co_await flushPending(media);
        // An answer completes the caller's side; an offer goes on to build the callee's answer.
        if (!alive() || signal.type == proto::CallSignal::Type::Answer)
            co_return;
        using call_negotiation::Described;
        const Described answer = co_await call_negotiation::describeLocally(media->pc, false, alive);
        if (answer.outcome == Described::Outcome::Gone)
            co_return;
        if (answer.outcome == Described::Outcome::Failed) {
            error = answer.error;
            break;
        }
        send(socket_events::kCallSignal,
             proto::signal(m_peerPhone, proto::CallSignal::answer(answer.description.sdp)));
        co_return;
    }
    case proto::CallSignal::Type::Candidate: {
        // Queued until a remote description exists, because the connection cannot take candidates
        // before it.
        if (!media->remoteDescriptionSet) {
            media->pending.append(signal.candidate);
            co_return;
        }
        const Status added = co_await media->pc->addCandidate(signal.candidate);
        if (!alive() || added)
            co_return;
        error = added.error;
        break;
    }
    }
    // Every break above lands here, so any negotiation failure ends the call.
    qCWarning(lcCall) << "call negotiation failed:" << error;
    endWith(QStringLiteral("Could not connect the call"));
}

QCoro::Task<> CallService::flushPending(QPointer<CallMedia> media)
{
    QPointer self(this);
    if (!media)
        co_return;
    // The queue is emptied before the await; no new entries join it, because remoteDescriptionSet
    // is already true.
    co_await call_negotiation::addQueued(media->pc, std::exchange(media->pending, {}),
                                         [&] { return self && isCurrent(media) && media->pc; });
}

void CallService::onUnavailable(const QJsonValue &payload)
{
    if (m_phase != CallPhase::outgoing)
        return;
    // For example, a peer named X gives "X is busy", or "X is offline" for any other reason.
    finish(m_peerName +
           (proto::isBusy(payload) ? QStringLiteral(" is busy") : QStringLiteral(" is offline")));
}

// --- ending -------------------------------------------------------------------------------

void CallService::endWith(const QString &reason)
{
    if (!active())
        return;
    // endWith tells the peer before finishing; finish alone sends nothing.
    send(socket_events::kCallEnd, proto::addressed(m_peerPhone));
    finish(reason);
}

void CallService::finish(const QString &reason)
{
    // A second finish does nothing, so the first reason is the one shown.
    if (!active())
        return;
    // Logged as answered only when the call reached connected, with the seconds counted so far.
    CallLog::add(m_peerPhone, m_peerName, m_video, m_outgoing, m_phase == CallPhase::connected, m_seconds);
    // Raising the generation makes every coroutine of this call stale, and closeThenIdle keeps the
    // new value to check later.
    const int generation = ++m_generation;
    m_durationTimer.stop();
    m_ringTimer.stop();
    m_endReason = reason;
    setPhase(CallPhase::ended);
    notifyListeners();
    // An empty reason takes the quiet delay, while a shown reason stays up for the other delay.
    closeThenIdle(m_media, generation,
                  reason.isEmpty() ? m_timings.endedQuietMs : m_timings.endedWithReasonMs);
}

QCoro::Task<> CallService::closeThenIdle(QPointer<CallMedia> media, int generation, int delayMs)
{
    QPointer self(this);
    co_await closeMedia(media);
    if (!self)
        co_return;
    QTimer::singleShot(delayMs, this, [this, generation] {
        // A call started during the delay changes the generation or the phase, and that call's
        // page state is left alone.
        if (m_generation != generation || m_phase != CallPhase::ended)
            return;
        setPhase(CallPhase::idle);
        notifyListeners();
    });
}

// --- controls ---------------------------------------------------------------------------------

void CallService::toggleMic()
{
    // The flag flips even without a stream; only tracks that already exist are enabled or
    // disabled.
    m_micOn = !m_micOn;
    if (auto *stream = localStream()) {
        for (Track *track : stream->audioTracks())
            track->setEnabled(m_micOn);
    }
    notifyListeners();
}

void CallService::toggleCam()
{
    // A video call answered with audio only has no camera to turn on.
    if (!m_video || (localStream() && localStream()->videoTracks().isEmpty()))
        return;
    m_camOn = !m_camOn;
    if (auto *stream = localStream()) {
        for (Track *track : stream->videoTracks())
            track->setEnabled(m_camOn);
    }
    notifyListeners();
}

void CallService::switchCamera()
{
    auto *stream = localStream();
    // Uses the cached engine without creating one, since there is no camera to switch without a
    // stream.
    Engine *rtc = m_engine;
    if (!stream || !rtc || stream->videoTracks().isEmpty())
        return;
    rtc->switchCamera(stream->videoTracks().first()); // a machine with one camera says no
}

// --- page -------------------------------------------------------------------------------------

void CallService::openPage()
{
    // The page counts as open while its route is on the stack: a call that starts right
    // after the last page took out its route gets a page of its own, even before the
    // navigator has told the last page's waiter.
    if (pageOpen() || !navigatorKey().navigator())
        return;
    // Remembered so that pageOpen can tell whether this page's route is still on the stack.
    auto *page = new CallPage(this);
    m_page = page;
    navigatorKey().navigator()->push(page);
}

bool CallService::pageOpen() const
{
    // False once the page is deleted or its route has left the navigator.
    return m_page && tk::Navigator::isOpen(m_page);
}
