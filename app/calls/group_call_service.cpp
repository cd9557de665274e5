#include "calls/group_call_service.h"

#include "calls/call_negotiation.h"
#include "calls/call_protocol.h"
#include "calls/call_service.h"
#include "calls/group_call_page.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/socket_events.h"
#include "core/sound_service.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QCoroSignal>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGroupCall, "palvo.calls.group")

using namespace palvo::rtc;
namespace proto = call_protocol;
using call_negotiation::Described;

namespace {

constexpr int kToastMs = 3000;

} // namespace

// --- GroupPeer --------------------------------------------------------------------------

GroupPeer::GroupPeer(QString phone, QString name, Engine *engine, QObject *parent)
    : QObject(parent), phone(std::move(phone)), name(std::move(name))
{
    if (engine)
        renderer = engine->createRenderer(this);
}

QCoro::Task<> GroupPeer::ensureRenderer()
{
    return m_rendererInit.run([this] { return initRenderer(); });
}

QCoro::Task<SettleOnce::Outcome> GroupPeer::initRenderer()
{
    QPointer self(this);
    bool ready = false;
    if (renderer) {
        const Status status = co_await renderer->initialize();
        if (!self)
            co_return SettleOnce::Outcome::Settled;
        ready = status.ok && renderer && !closed;
    }
    rendererReady = ready;
    co_return SettleOnce::Outcome::Settled;
}

// --- the service ------------------------------------------------------------------------

GroupCallService *GroupCallService::instance()
{
    static GroupCallService *service = new GroupCallService;
    return service;
}

GroupCallService::GroupCallService(QObject *parent) : QObject(parent), m_pageHost(&tk::navigatorKey())
{
    connect(&m_durationTimer, &QTimer::timeout, this, [this] {
        ++m_seconds;
        notify();
    });
}

GroupCallService::~GroupCallService()
{
    // Only test services go: whatever their call still holds goes with them.
    for (GroupPeer *peer : std::as_const(m_peers)) {
        if (peer->peerConnection)
            peer->peerConnection->close();
    }
    if (m_localStream)
        m_localStream->dispose();
}

Engine *GroupCallService::engine()
{
    if (!m_engine) {
        if (auto *facility = facilities::webRtc())
            m_engine = facility->engine();
    }
    return m_engine;
}

CallService *GroupCallService::calls() const
{
    return m_calls ? m_calls : CallService::instance();
}

bool GroupCallService::hasCamera() const
{
    return m_localStream && !m_localStream->videoTracks().isEmpty();
}

GroupPeer *GroupCallService::peer(const QString &phone) const
{
    for (GroupPeer *p : m_peers) {
        if (p->phone == phone)
            return p;
    }
    return nullptr;
}

bool GroupCallService::isCurrent(const GroupPeer *peer) const
{
    return peer && !peer->closed && m_phase == GroupCallPhase::active &&
           m_peers.contains(const_cast<GroupPeer *>(peer));
}

void GroupCallService::notify()
{
    emit changed();
}

void GroupCallService::toast(const QString &english)
{
    if (m_pageHost && m_pageHost->context())
        tk::showBottomMessage(m_pageHost->context(), i18n::tr(english), kToastMs);
}

void GroupCallService::send(const char *event, const QJsonObject &payload)
{
    if (m_socket)
        m_socket->emitEvent(proto::eventName(event), payload);
}

// --- socket -----------------------------------------------------------------------------

void GroupCallService::attach(sio::Client *socket)
{
    if (!socket)
        return;
    m_socket = socket;
    using namespace socket_events;
    const auto on = [&](const char *event, void (GroupCallService::*handler)(const QJsonValue &)) {
        socket->on(proto::eventName(event), this,
                   [this, handler](const QJsonArray &a) { (this->*handler)(proto::payloadOf(a)); });
    };
    on(kGcallState, &GroupCallService::onState);
    on(kGcallJoined, &GroupCallService::onJoined);
    on(kGcallPeerJoined, &GroupCallService::onPeerJoined);
    on(kGcallPeerLeft, &GroupCallService::onPeerLeft);
    on(kGcallSignal, &GroupCallService::onSignal);
    on(kGcallError, &GroupCallService::onError);
    on(kGroupRemoved, &GroupCallService::onGroupRemoved);
    socket->on(proto::eventName(kDisconnect), this, [this](const QJsonArray &) {
        if (m_phase == GroupCallPhase::active)
            finish(QStringLiteral("Connection lost"));
    });
}

void GroupCallService::requestStatus(const QString &groupId)
{
    send(socket_events::kGcallStatus, proto::group(groupId));
}

GroupCallInfo GroupCallService::infoFor(const QString &groupId) const
{
    static const GroupCallInfo kNone;
    const auto it = m_callInfos.constFind(groupId);
    return it == m_callInfos.cend() ? kNone : *it;
}

void GroupCallService::onState(const QJsonValue &payload)
{
    const auto state = proto::readGroupState(payload);
    if (!state)
        return;
    const bool wasActive = infoFor(state->groupId).active;
    const bool nowActive = state->active;
    auto *sounds = SoundService::instance();
    if (nowActive && !wasActive && m_phase == GroupCallPhase::idle && calls()->phase() == CallPhase::idle)
        sounds->startGroupRing(QStringLiteral("g:") + state->groupId);
    else if (!nowActive || m_phase != GroupCallPhase::idle)
        sounds->stopGroupRing(); // whatever group rings
    m_callInfos.insert(state->groupId, GroupCallInfo{state->active, state->video, state->count});
    notify();
}

// --- starting and joining -----------------------------------------------------------------

bool GroupCallService::blocked()
{
    if (calls()->active()) {
        toast(QStringLiteral("Another call is in progress"));
        return true;
    }
    if (m_phase != GroupCallPhase::idle) {
        toast(QStringLiteral("A group call is in progress"));
        return true;
    }
    if (!m_socket || !m_socket->connected()) {
        toast(QStringLiteral("Not connected to the server"));
        return true;
    }
    return false;
}

QCoro::Task<> GroupCallService::start(QString groupId, QString groupName, bool video)
{
    return enter(std::move(groupId), std::move(groupName), video, false);
}

QCoro::Task<> GroupCallService::join(QString groupId, QString groupName, bool video)
{
    return enter(std::move(groupId), std::move(groupName), video, true);
}

QCoro::Task<> GroupCallService::enter(QString groupId, QString groupName, bool video, bool joining)
{
    QPointer self(this);
    if (blocked())
        co_return;
    const bool ready = co_await begin(groupId, groupName, video);
    if (!self || !ready)
        co_return;
    if (joining)
        send(socket_events::kGcallJoin, proto::group(groupId));
    else
        send(socket_events::kGcallStart, proto::groupStart(groupId, video));
}

QCoro::Task<bool> GroupCallService::begin(QString groupId, QString groupName, bool video)
{
    QPointer self(this);
    const int generation = ++m_generation;
    m_groupId = groupId;
    m_groupName = groupName;
    m_video = video;
    m_micOn = true;
    m_camOn = video;
    m_joined = false;
    m_seconds = 0;
    m_endReason.clear();
    for (GroupPeer *left : std::exchange(m_peers, {}))
        releaseLater(left);
    for (const auto &queue : std::as_const(m_signalQueues))
        queue->dropped = true;
    m_signalQueues.clear();
    m_phase = GroupCallPhase::active;
    CallService::inGroupCall = true;
    notify();
    openPage();

    const Prepared prepared = co_await prepareMedia(generation);
    if (!self)
        co_return false;
    if (prepared == Prepared::Stale || m_generation != generation)
        co_return false;
    if (prepared == Prepared::Failed) {
        finish(QStringLiteral("Could not open the mic/camera"));
        co_return false;
    }
    if (m_video && !hasCamera())
        toast(QStringLiteral("No camera available. You will see others and send audio only"));
    co_return true;
}

QCoro::Task<> GroupCallService::initLocalRenderer()
{
    return m_localRendererInit.run([this] { return makeLocalRenderer(); });
}

QCoro::Task<SettleOnce::Outcome> GroupCallService::makeLocalRenderer()
{
    QPointer self(this);
    Engine *rtc = engine();
    if (!rtc)
        co_return SettleOnce::Outcome::TryAgain; // at the next call
    m_localRenderer = rtc->createRenderer(this);
    bool ready = false;
    if (m_localRenderer) {
        const Status status = co_await m_localRenderer->initialize();
        if (!self)
            co_return SettleOnce::Outcome::TryAgain;
        ready = status.ok && m_localRenderer;
    }
    m_localRendererReady = ready;
    notify();
    // A renderer that failed is made again at the next call.
    co_return ready ? SettleOnce::Outcome::Settled : SettleOnce::Outcome::TryAgain;
}

QCoro::Task<GroupCallService::Prepared> GroupCallService::prepareMedia(int generation)
{
    QPointer self(this);
    // A stream that lands after its call was left belongs to nobody: it is stopped here and
    // never takes the place of a newer call's stream.
    const auto keep = [&](const Result<MediaStream *> &got) {
        if (self && m_generation == generation)
            return true;
        if (got.ok())
            (*got.value)->dispose();
        return false;
    };

    co_await initLocalRenderer();
    if (!self || m_generation != generation)
        co_return Prepared::Stale;
    Engine *rtc = engine();
    if (!rtc || !m_localRendererReady) {
        qCWarning(lcGroupCall) << "no WebRTC engine or no local renderer";
        co_return Prepared::Failed;
    }
    MediaStream *stream = nullptr;
    if (m_video) {
        const auto got = co_await rtc->getUserMedia(MediaConstraints{true, true});
        if (!keep(got))
            co_return Prepared::Stale;
        if (got.ok())
            stream = *got.value;
        else
            qCInfo(lcGroupCall) << "no camera for the group call:" << got.error;
    }
    if (!stream) {
        const auto got = co_await rtc->getUserMedia(MediaConstraints{true, false});
        if (!keep(got))
            co_return Prepared::Stale;
        if (!got.ok()) {
            qCWarning(lcGroupCall) << "could not open the microphone:" << got.error;
            co_return Prepared::Failed;
        }
        stream = *got.value;
    }
    if (!stream->parent())
        stream->setParent(this);
    m_localStream = stream;
    if (m_localRenderer)
        m_localRenderer->setSrcObject(stream);
    m_camOn = m_video && !stream->videoTracks().isEmpty();
    notify();
    co_return Prepared::Ready;
}

// --- members and their queues --------------------------------------------------------------

void GroupCallService::enqueue(GroupPeer *peer, std::function<QCoro::Task<>()> task)
{
    auto &queue = m_signalQueues[peer->phone];
    if (!queue)
        queue = std::make_shared<SignalQueue>();
    queue->tasks.push_back(std::move(task));
    if (!queue->running)
        runQueue(queue);
}

QCoro::Task<> GroupCallService::runQueue(std::shared_ptr<SignalQueue> queue)
{
    QPointer self(this);
    queue->running = true;
    while (!queue->tasks.empty() && !queue->dropped) {
        auto task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
        try {
            co_await task();
        } catch (const std::exception &e) {
            qCWarning(lcGroupCall) << "a signalling step failed:" << e.what();
        } catch (...) {
            qCWarning(lcGroupCall) << "a signalling step failed";
        }
        if (!self)
            co_return;
    }
    queue->running = false;
}

GroupPeer *GroupCallService::peerFor(const QString &phone, const QString &name)
{
    if (GroupPeer *found = peer(phone))
        return found;
    auto *created = new GroupPeer(phone, name, engine(), this);
    m_peers.append(created);
    [](QPointer<GroupCallService> self, QPointer<GroupPeer> p) -> QCoro::Task<> {
        co_await p->ensureRenderer();
        if (self && p && !p->closed)
            self->notify();
    }(this, created);
    return created;
}

void GroupCallService::onJoined(const QJsonValue &payload)
{
    if (m_phase != GroupCallPhase::active)
        return;
    const auto joined = proto::readGroupJoined(payload);
    if (!joined || joined->groupId != m_groupId)
        return;
    m_joined = true;
    m_video = joined->video; // the server's kind of call replaces ours
    if (!m_video)
        dropLocalVideo();
    for (const auto &member : joined->peers) {
        GroupPeer *p = peerFor(member.phone, member.name);
        enqueue(p, [this, member = QPointer<GroupPeer>(p)] { return offerTo(member); });
    }
    m_durationTimer.stop();
    m_durationTimer.start(m_timings.tickMs);
    notify();
}

void GroupCallService::dropLocalVideo()
{
    // A voice call sends no picture: a camera opened for a video start goes off before any
    // connection could take its track.
    m_camOn = false;
    if (!m_localStream)
        return;
    const auto video = m_localStream->videoTracks();
    for (Track *track : video) {
        m_localStream->removeTrack(track);
        track->setEnabled(false);
        track->stop();
    }
}

QCoro::Task<> GroupCallService::offerTo(QPointer<GroupPeer> peer)
{
    QPointer self(this);
    if (!isCurrent(peer))
        co_return;
    if (peer->peerConnection) {
        // Their offer came first and was answered: the pair has its connection.
        qCInfo(lcGroupCall) << "no offer to" << peer->phone << "- answered theirs already";
        co_return;
    }
    co_await createPc(peer);
    if (!self || !isCurrent(peer) || !peer->peerConnection)
        co_return;
    QPointer<PeerConnection> pc = peer->peerConnection;
    const auto alive = [&] { return self && isCurrent(peer) && pc && peer->peerConnection == pc; };
    if (m_video && !hasCamera()) {
        const Status added = co_await pc->addTransceiver(TrackKind::Video, TransceiverDirection::RecvOnly);
        if (!alive())
            co_return;
        if (!added)
            qCDebug(lcGroupCall) << "no receive-only video:" << added.error;
    }
    const Described offer = co_await call_negotiation::describeLocally(pc, true, alive);
    if (offer.outcome != Described::Outcome::Done) {
        if (offer.outcome == Described::Outcome::Failed)
            qCWarning(lcGroupCall).noquote() << offer.error << "- to" << peer->phone;
        co_return;
    }
    peer->localOffer = offer.description.sdp;
    send(socket_events::kGcallSignal,
         proto::groupSignal(m_groupId, peer->phone, proto::CallSignal::offer(offer.description.sdp)));
}

QCoro::Task<bool> GroupCallService::createPc(QPointer<GroupPeer> peer)
{
    QPointer self(this);
    QPointer<MediaStream> stream = m_localStream;
    Engine *rtc = engine();
    if (!peer || !stream || !rtc)
        co_return false;
    QPointer<PeerConnection> pc = rtc->createPeerConnection(proto::iceConfiguration(), peer);
    if (!pc)
        co_return false;
    if (peer->peerConnection) {
        // Only a connection whose offer lost to theirs is replaced. The candidates kept so
        // far came from their side, whose connection stays: they stay too.
        peer->peerConnection->close();
        peer->peerConnection->deleteLater();
    }
    // A first connection keeps what came before it: those candidates belong to the offer
    // it is made for.
    peer->peerConnection = pc;
    peer->remoteDescriptionSet = false;
    peer->localOffer.clear();

    GroupPeer *raw = peer;
    PeerConnection *rawPc = pc;
    connect(pc, &PeerConnection::iceCandidate, raw, [this, raw, rawPc](const IceCandidate &c) {
        if (!isCurrent(raw) || raw->peerConnection != rawPc || c.candidate.isEmpty())
            return;
        send(socket_events::kGcallSignal,
             proto::groupSignal(m_groupId, raw->phone, proto::CallSignal::fromCandidate(c)));
    });
    connect(pc, &PeerConnection::track, raw, [this, raw](const TrackEvent &e) { showTrack(raw, e); });
    connect(pc, &PeerConnection::connectionStateChanged, raw, [this, raw, rawPc](PeerConnectionState s) {
        if (raw->closed || raw->peerConnection != rawPc)
            return;
        if (s == PeerConnectionState::Connected)
            raw->connected = true;
        else if (s == PeerConnectionState::Failed || s == PeerConnectionState::Disconnected)
            raw->connected = false;
        else
            return;
        notify();
    });

    const auto tracks = stream->tracks();
    for (Track *track : tracks) {
        const Status added = co_await pc->addTrack(track, stream);
        if (!self || !peer || !pc || !stream)
            co_return false;
        if (!added) {
            qCWarning(lcGroupCall) << "could not send a track to" << peer->phone << added.error;
            pc->close();
            pc->deleteLater();
            peer->peerConnection = nullptr;
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<> GroupCallService::showTrack(QPointer<GroupPeer> peer, TrackEvent event)
{
    QPointer self(this);
    if (!peer || event.streams.isEmpty() || !event.streams.first())
        co_return;
    const QPointer<MediaStream> stream = event.streams.first();
    const bool isVideo = event.track && event.track->kind() == TrackKind::Video;
    // A track may come before the renderer is ready: it waits for it rather than being lost.
    co_await peer->ensureRenderer();
    if (!self || !peer || peer->closed || !stream)
        co_return;
    if (peer->renderer && peer->renderer->srcObject() != stream)
        peer->renderer->setSrcObject(stream);
    if (isVideo)
        peer->hasVideo = true;
    notify();
}

void GroupCallService::onSignal(const QJsonValue &payload)
{
    if (m_phase != GroupCallPhase::active)
        return;
    const auto signal = proto::readGroupSignal(payload);
    if (!signal || signal->groupId != m_groupId)
        return;
    GroupPeer *p = peerFor(signal->from, signal->from);
    enqueue(p, [this, member = QPointer<GroupPeer>(p), data = signal->data] { return handleSignal(member, data); });
}

QCoro::Task<> GroupCallService::handleSignal(QPointer<GroupPeer> peer, QJsonObject data)
{
    QPointer self(this);
    if (!isCurrent(peer))
        co_return;
    const proto::SignalRead read = proto::readSignal(data);
    if (read.status == proto::SignalRead::Status::Malformed) {
        qCWarning(lcGroupCall) << "a malformed signal from" << peer->phone;
        co_return;
    }
    if (read.status == proto::SignalRead::Status::Ignored)
        co_return;
    const proto::CallSignal &signal = read.signal;
    if (signal.type == proto::CallSignal::Type::Candidate) {
        if (!peer->remoteDescriptionSet || !peer->peerConnection) {
            peer->pendingCandidates.append(signal.candidate);
            co_return;
        }
        const Status added = co_await peer->peerConnection->addCandidate(signal.candidate);
        if (self && !added)
            qCDebug(lcGroupCall) << "a candidate was refused:" << added.error;
        co_return;
    }
    if (signal.type == proto::CallSignal::Type::Offer && peer->peerConnection &&
        !peer->localOffer.isEmpty()) {
        // Crossing offers. Both sides compare the same two texts, so both keep the same one.
        if (peer->localOffer < signal.sdp) {
            qCInfo(lcGroupCall) << "crossing offers with" << peer->phone << "- ours stays";
            co_return;
        }
        // Theirs stays. A connection that made an offer cannot take one (no rollback in
        // every engine): a new connection answers it.
        qCInfo(lcGroupCall) << "crossing offers with" << peer->phone << "- theirs stays";
        co_await createPc(peer);
        if (!self || !isCurrent(peer))
            co_return;
    } else if (signal.type == proto::CallSignal::Type::Answer && peer->localOffer.isEmpty()) {
        qCInfo(lcGroupCall) << "an answer from" << peer->phone << "to no offer of ours";
        co_return;
    } else if (signal.type == proto::CallSignal::Type::Offer && !peer->peerConnection) {
        co_await createPc(peer);
        if (!self || !isCurrent(peer))
            co_return;
    }
    QPointer<PeerConnection> pc = peer->peerConnection;
    if (!pc)
        co_return;
    const auto alive = [&] { return self && isCurrent(peer) && pc && peer->peerConnection == pc; };
    const Status remote = co_await pc->setRemoteDescription(signal.description());
    if (!alive())
        co_return;
    if (!remote) {
        qCWarning(lcGroupCall) << "could not apply the description of" << peer->phone << remote.error;
        co_return;
    }
    peer->remoteDescriptionSet = true;
    if (signal.type == proto::CallSignal::Type::Answer)
        peer->localOffer.clear();
    co_await flush(peer);
    if (!alive() || signal.type == proto::CallSignal::Type::Answer)
        co_return;
    const Described answer = co_await call_negotiation::describeLocally(pc, false, alive);
    if (answer.outcome != Described::Outcome::Done) {
        if (answer.outcome == Described::Outcome::Failed)
            qCWarning(lcGroupCall).noquote() << answer.error << "- to" << peer->phone;
        co_return;
    }
    send(socket_events::kGcallSignal,
         proto::groupSignal(m_groupId, peer->phone, proto::CallSignal::answer(answer.description.sdp)));
}

QCoro::Task<> GroupCallService::flush(QPointer<GroupPeer> peer)
{
    QPointer self(this);
    if (!peer)
        co_return;
    const QPointer<PeerConnection> pc = peer->peerConnection;
    co_await call_negotiation::addQueued(pc, std::exchange(peer->pendingCandidates, {}), [&] {
        return self && isCurrent(peer) && peer->peerConnection == pc;
    });
}

void GroupCallService::onPeerJoined(const QJsonValue &payload)
{
    if (m_phase != GroupCallPhase::active)
        return;
    const auto event = proto::readGroupPeer(payload);
    if (!event || event->groupId != m_groupId)
        return;
    GroupPeer *p = peerFor(event->peer.phone, event->peer.name);
    p->name = event->peer.name;
    notify(); // the newcomer offers; we answer when its offer arrives
}

void GroupCallService::onPeerLeft(const QJsonValue &payload)
{
    if (m_phase != GroupCallPhase::active)
        return;
    const auto event = proto::readGroupPeer(payload);
    if (!event || event->groupId != m_groupId)
        return;
    GroupPeer *gone = peer(event->peer.phone);
    m_peers.removeOne(gone);
    if (const auto queue = m_signalQueues.take(event->peer.phone))
        queue->dropped = true;
    notify(); // the tile goes at once
    if (gone)
        releaseLater(gone);
}

void GroupCallService::releaseLater(GroupPeer *peer)
{
    QTimer::singleShot(m_timings.releaseMs, this, [this, p = QPointer<GroupPeer>(peer)] {
        if (p)
            disposePeer(p);
    });
}

QCoro::Task<> GroupCallService::disposePeer(QPointer<GroupPeer> peer)
{
    if (!peer || peer->closed)
        co_return;
    peer->closed = true;
    if (PeerConnection *pc = peer->peerConnection) {
        peer->peerConnection = nullptr;
        pc->close();
        pc->deleteLater();
    }
    co_await peer->ensureRenderer();
    if (!peer)
        co_return;
    if (peer->renderer) {
        peer->renderer->setSrcObject(nullptr);
        peer->renderer->dispose();
    }
    peer->deleteLater();
}

// --- errors and ending ------------------------------------------------------------------------

void GroupCallService::onError(const QJsonValue &payload)
{
    if (m_phase != GroupCallPhase::active)
        return;
    const QString message = proto::readGroupError(payload);
    if (!m_joined) {
        finish(message.isEmpty() ? QStringLiteral("Could not join the call") : message);
        return;
    }
    if (!message.isEmpty())
        toast(message);
}

void GroupCallService::onGroupRemoved(const QJsonValue &payload)
{
    // The server took us out of that group's call along with the group and says no more.
    if (m_phase != GroupCallPhase::active || !payload.isObject())
        return;
    if (json_body::idText(payload.toObject().value(QStringLiteral("id"))) == m_groupId)
        finish(QStringLiteral("Call ended"));
}

void GroupCallService::leave()
{
    if (m_phase != GroupCallPhase::active)
        return;
    send(socket_events::kGcallLeave, proto::group(m_groupId));
    finish(QString());
}

QCoro::Task<> GroupCallService::finish(QString reason)
{
    QPointer self(this);
    if (m_phase != GroupCallPhase::active)
        co_return;
    const int generation = ++m_generation;
    m_durationTimer.stop();
    m_endReason = reason;
    m_phase = GroupCallPhase::ended;
    m_joined = false;
    const QList<GroupPeer *> taken = std::exchange(m_peers, {});
    for (const auto &queue : std::as_const(m_signalQueues))
        queue->dropped = true;
    m_signalQueues.clear();
    notify();
    for (GroupPeer *p : taken)
        releaseLater(p);
    co_await stopLocal();
    if (!self)
        co_return;
    QTimer::singleShot(reason.isEmpty() ? m_timings.endedQuietMs : m_timings.endedWithReasonMs, this,
                       [this, generation] {
                           if (m_generation != generation || m_phase != GroupCallPhase::ended)
                               return;
                           m_phase = GroupCallPhase::idle;
                           CallService::inGroupCall = false;
                           notify(); // the page closes itself
                       });
}

QCoro::Task<> GroupCallService::stopLocal()
{
    QPointer self(this);
    const QPointer<MediaStream> stream = std::exchange(m_localStream, nullptr);
    if (m_localRenderer)
        m_localRenderer->setSrcObject(nullptr);
    if (stream) {
        QList<QPointer<Track>> tracks;
        for (Track *t : stream->tracks())
            tracks.append(t);
        for (const QPointer<Track> &track : std::as_const(tracks)) {
            if (!track)
                continue;
            const Status stopped = co_await track->stop();
            if (!self || !stopped)
                break;
        }
        if (stream)
            stream->dispose();
    }
    if (self)
        notify();
}

// --- controls ---------------------------------------------------------------------------------

void GroupCallService::toggleMic()
{
    m_micOn = !m_micOn;
    if (m_localStream) {
        for (Track *track : m_localStream->audioTracks())
            track->setEnabled(m_micOn);
    }
    notify();
}

void GroupCallService::toggleCam()
{
    if (!m_video || !hasCamera())
        return;
    m_camOn = !m_camOn;
    for (Track *track : m_localStream->videoTracks())
        track->setEnabled(m_camOn);
    notify();
}

void GroupCallService::switchCamera()
{
    Engine *rtc = m_engine;
    if (!m_localStream || !rtc || m_localStream->videoTracks().isEmpty())
        return;
    rtc->switchCamera(m_localStream->videoTracks().first()); // one camera: it says no
}

// --- page -------------------------------------------------------------------------------------

void GroupCallService::openPage()
{
    if (!m_pageHost || pageOpen() || !m_pageHost->navigator())
        return;
    auto *page = new GroupCallPage(this);
    m_page = page;
    m_pageHost->navigator()->push(page);
}

bool GroupCallService::pageOpen() const
{
    return m_page && tk::Navigator::isOpen(m_page);
}
