/*
 * Builds and keeps a peer connection to each member of the group call, and routes each socket
 * signal to the member it came from. Joining, a member's signal and a newcomer all go through
 * peerFor, which finds or creates the GroupPeer. Offers (offerTo) and received signals
 * (handleSignal) are enqueued under the member's phone, so one member's steps stay in order.
 * createPc wires a connection's candidates, tracks and state to this service and adds every local
 * track. handleSignal applies descriptions, holds candidates until a remote description is set,
 * and settles crossing offers by comparing their SDP text. A member who leaves leaves the list and
 * its queue at once and is disposed after releaseMs.
 */
#include "calls/group_call_service.h"

#include "calls/call_negotiation.h"
#include "calls/call_protocol.h"
#include "calls/group_call_logging.h"
#include "core/socket_events.h"

// The group call's full mesh: a connection to each member, each member's signalling run on
// a queue of its own, crossing offers settled, and a member who leaves released later.

using namespace palvo::rtc;
namespace proto = call_protocol;
using call_negotiation::Described;

// --- GroupPeer --------------------------------------------------------------------------

GroupPeer::GroupPeer(QString phone, QString name, Engine *engine, QObject *parent)
    : QObject(parent), phone(std::move(phone)), name(std::move(name))
{
    // The renderer is only created here; ensureRenderer initializes it. Without an engine the peer
    // has no renderer, and rendererReady stays false.
    if (engine)
        renderer = engine->createRenderer(this);
}

QCoro::Task<> GroupPeer::ensureRenderer()
{
    // initRenderer answers Settled on every path, failure included, so a peer's renderer is not
    // made again the way a failed local renderer is.
    return m_rendererInit.run([this] { return initRenderer(); });
}

QCoro::Task<SettleOnce::Outcome> GroupPeer::initRenderer()
{
    QPointer self(this);
    bool ready = false;
    if (renderer) {
        const Status status = co_await renderer->initialize();
        // The peer was destroyed during initialize: nothing of it is touched.
        if (!self)
            co_return SettleOnce::Outcome::Settled;
        // A peer closed while its renderer initialized counts as not ready, so no video is shown
        // for it.
        ready = status.ok && renderer && !closed;
    }
    rendererReady = ready;
    co_return SettleOnce::Outcome::Settled;
}

// --- members -----------------------------------------------------------------------------

GroupPeer *GroupCallService::peerFor(const QString &phone, const QString &name)
{
    // For a known phone the name argument is ignored, which is why onPeerJoined sets the name
    // itself afterwards.
    if (GroupPeer *found = peer(phone))
        return found;
    auto *created = new GroupPeer(phone, name, engine(), this);
    m_peers.append(created);
    // A coroutine lambda started at once and never awaited; it takes QPointers by value, so it
    // outlives this call and refreshes the page once the renderer is ready.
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
    // A payload for another group is ignored.
    if (!joined || joined->groupId != m_groupId)
        return;
    m_joined = true;
    m_video = joined->video; // the server's kind of call replaces ours
    if (!m_video)
        dropLocalVideo();
    for (const auto &member : joined->peers) {
        GroupPeer *p = peerFor(member.phone, member.name);
        // Here we are the newcomer, so we offer to each member already in the call.
        m_signalQueues.enqueue(p->phone, [this, member = QPointer<GroupPeer>(p)] { return offerTo(member); });
    }
    m_durationTimer.stop();
    // Restarted so the duration ticks from joining.
    m_durationTimer.start(m_timings.tickMs);
    notify();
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
    // The bool result is not needed: the presence of peer->peerConnection is checked instead.
    co_await createPc(peer);
    if (!self || !isCurrent(peer) || !peer->peerConnection)
        co_return;
    QPointer<PeerConnection> pc = peer->peerConnection;
    // alive holds only while this service, the peer and this very connection remain. A connection
    // replaced by crossing offers turns it false, so its late offer is never sent.
    const auto alive = [&] { return self && isCurrent(peer) && pc && peer->peerConnection == pc; };
    // Without a camera of our own, a receive-only video transceiver still asks for the member's
    // video in a video call.
    if (m_video && !hasCamera()) {
        const Status added = co_await pc->addTransceiver(TrackKind::Video, TransceiverDirection::RecvOnly);
        if (!alive())
            co_return;
        if (!added)
            qCDebug(lcGroupCall) << "no receive-only video:" << added.error;
    }
    // true asks for an offer; handleSignal passes false for an answer.
    const Described offer = co_await call_negotiation::describeLocally(pc, true, alive);
    if (offer.outcome != Described::Outcome::Done) {
        if (offer.outcome == Described::Outcome::Failed)
            qCWarning(lcGroupCall).noquote() << offer.error << "- to" << peer->phone;
        co_return;
    }
    // Kept to compare against a crossing offer and to tell whether an answer is expected.
    peer->localOffer = offer.description.sdp;
    send(socket_events::kGcallSignal,
         proto::groupSignal(m_groupId, peer->phone, proto::CallSignal::offer(offer.description.sdp)));
}

QCoro::Task<bool> GroupCallService::createPc(QPointer<GroupPeer> peer)
{
    QPointer self(this);
    // Captured now, because the local stream can change across the awaits below.
    QPointer<MediaStream> stream = m_localStream;
    Engine *rtc = engine();
    // No local stream yet (media not prepared): no connection is made.
    if (!peer || !stream || !rtc)
        co_return false;
    // The peer is the parent, so a peer deleted takes its connection with it.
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
    // Cleared so candidates queue until this connection has a remote description, and so it is not
    // taken as having offered.
    peer->remoteDescriptionSet = false;
    peer->localOffer.clear();

    // Raw pointers are captured; raw is each connection's context, so the lambdas stop once the
    // peer is destroyed.
    GroupPeer *raw = peer;
    PeerConnection *rawPc = pc;
    connect(pc, &PeerConnection::iceCandidate, raw, [this, raw, rawPc](const IceCandidate &c) {
        // Drops candidates from a replaced connection, and empty ones.
        if (!isCurrent(raw) || raw->peerConnection != rawPc || c.candidate.isEmpty())
            return;
        send(socket_events::kGcallSignal,
             proto::groupSignal(m_groupId, raw->phone, proto::CallSignal::fromCandidate(c)));
    });
    connect(pc, &PeerConnection::track, raw, [this, raw](const TrackEvent &e) { showTrack(raw, e); });
    // Only Connected, Failed and Disconnected change connected; other states return without a
    // notify.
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
        // The call moved on during the await: returns false without touching the connection.
        if (!self || !peer || !pc || !stream)
            co_return false;
        // One refused track makes the whole connection unusable: it is closed and forgotten.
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

// --- signalling -------------------------------------------------------------------------

void GroupCallService::onSignal(const QJsonValue &payload)
{
    if (m_phase != GroupCallPhase::active)
        return;
    const auto signal = proto::readGroupSignal(payload);
    if (!signal || signal->groupId != m_groupId)
        return;
    // A sender not yet known gets a peer named by its phone until onPeerJoined names it.
    GroupPeer *p = peerFor(signal->from, signal->from);
    m_signalQueues.enqueue(p->phone, [this, member = QPointer<GroupPeer>(p), data = signal->data] {
        return handleSignal(member, data);
    });
}

QCoro::Task<> GroupCallService::handleSignal(QPointer<GroupPeer> peer, QJsonObject data)
{
    QPointer self(this);
    if (!isCurrent(peer))
        co_return;
    // Malformed signals are logged, Ignored ones dropped silently.
    const proto::SignalRead read = proto::readSignal(data);
    if (read.status == proto::SignalRead::Status::Malformed) {
        qCWarning(lcGroupCall) << "a malformed signal from" << peer->phone;
        co_return;
    }
    if (read.status == proto::SignalRead::Status::Ignored)
        co_return;
    const proto::CallSignal &signal = read.signal;
    if (signal.type == proto::CallSignal::Type::Candidate) {
        // Candidates that come before a remote description or a connection wait; flush adds them
        // once the description is set.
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
        // createPc closes our offering connection and clears localOffer, so the steps below answer
        // theirs on the new one.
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
    // createPc may have failed and left no connection.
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
    // Cleared so a later answer is ignored and a later offer is not taken as crossing.
    if (signal.type == proto::CallSignal::Type::Answer)
        peer->localOffer.clear();
    co_await flush(peer);
    // An answer ends the exchange after the queued candidates; an offer goes on to be answered.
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
    // std::exchange empties the queue before any await, so no candidate is added twice; the
    // predicate stops the adding if the connection is replaced.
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
    // Names the peer even when peerFor found one first created from an early signal under its
    // phone.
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
    // gone may be null; removeOne then changes nothing.
    m_peers.removeOne(gone);
    // The member's queued signalling steps are dropped along with it.
    m_signalQueues.drop(event->peer.phone);
    notify(); // the tile goes at once
    if (gone)
        releaseLater(gone);
}

void GroupCallService::releaseLater(GroupPeer *peer)
{
    // The QPointer skips a peer already deleted, and the timer's context is the service, so it
    // does not fire after the service is gone.
    QTimer::singleShot(m_timings.releaseMs, this, [this, p = QPointer<GroupPeer>(peer)] {
        if (p)
            disposePeer(p);
    });
}

QCoro::Task<> GroupCallService::disposePeer(QPointer<GroupPeer> peer)
{
    if (!peer || peer->closed)
        co_return;
    // Set before any await, so the state handler, showTrack and initRenderer all see the peer as
    // closed meanwhile.
    peer->closed = true;
    if (PeerConnection *pc = peer->peerConnection) {
        // Nulled before close, so the state handler compares against a different connection and
        // ignores the closing states.
        peer->peerConnection = nullptr;
        pc->close();
        pc->deleteLater();
    }
    // Waits for any renderer initialization to end before disposing the renderer.
    co_await peer->ensureRenderer();
    if (!peer)
        co_return;
    if (peer->renderer) {
        peer->renderer->setSrcObject(nullptr);
        peer->renderer->dispose();
    }
    peer->deleteLater();
}
