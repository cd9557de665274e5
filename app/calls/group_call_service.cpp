/*
 * Runs the single group call's lifecycle: socket events, entering and ending a call, and the page.
 * attach routes each gcall event to a handler, and onState keeps per-group info and drives the
 * group ring. start and join both go through enter, which refuses through blocked and then awaits
 * begin before sending the request; begin resets the call state and prepares media. finish moves
 * to ended, releases members and local media, and returns to idle after a delay. begin and finish
 * bump m_generation, so a continuation or timer from an earlier call sees a mismatch and does
 * nothing.
 */
#include "calls/group_call_service.h"

#include "calls/call_protocol.h"
#include "calls/call_service.h"
#include "calls/group_call_logging.h"
#include "calls/group_call_page.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/socket_events.h"
#include "core/sound_service.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

// The service's other files: group_call_mesh.cpp (the members, their signalling queues
// and connections) and group_call_media.cpp (the local capture, the tracks that arrive and
// the controls).

Q_LOGGING_CATEGORY(lcGroupCall, "palvo.calls.group")

using namespace palvo::rtc;
namespace proto = call_protocol;

namespace {

constexpr int kToastMs = 3000;

} // namespace

// --- the service ------------------------------------------------------------------------

GroupCallService *GroupCallService::instance()
{
    static GroupCallService *service = new GroupCallService;
    return service;
}

GroupCallService::GroupCallService(QObject *parent) : QObject(parent), m_pageHost(&tk::navigatorKey())
{
    // Each timeout counts one more second of the call and notifies, so the status line's time
    // advances.
    connect(&m_durationTimer, &QTimer::timeout, this, [this] {
        ++m_seconds;
        notify();
    });
}

GroupCallService::~GroupCallService()
{
    // Only test services go: whatever their call still holds goes with them.
    for (GroupPeer *peer : std::as_const(m_peers)) {
        // peerConnection is a QPointer and may already be gone, so only live connections are
        // closed.
        if (peer->peerConnection)
            peer->peerConnection->close();
    }
    if (m_localStream)
        m_localStream->dispose();
}

Engine *GroupCallService::engine()
{
    // Resolved on first use from the webRtc facility and cached; an engine set for testing is
    // kept. With no facility this stays null.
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
    // True only while the call is active, the peer is not marked closed and it is still listed.
    // Releasing a peer or ending the call therefore makes any earlier pointer fail this test.
    return peer && !peer->closed && m_phase == GroupCallPhase::active &&
           m_peers.contains(const_cast<GroupPeer *>(peer));
}

void GroupCallService::notify()
{
    emit changed();
}

void GroupCallService::toast(const QString &english)
{
    // With no page host, or a host without a context, the message is dropped.
    if (m_pageHost && m_pageHost->context())
        tk::showBottomMessage(m_pageHost->context(), i18n::tr(english), kToastMs);
}

void GroupCallService::send(const char *event, const QJsonObject &payload)
{
    // Without a socket the event is silently dropped.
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
    // on binds an event name to a member handler; the lambda unwraps the payload from the argument
    // array first. on runs only inside attach, so capturing socket by reference stays valid.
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
        // A lost connection ends only an active call, with a reason shown; an ended or idle call
        // is left as it is.
        if (m_phase == GroupCallPhase::active)
            finish(QStringLiteral("Connection lost"));
    });
    // What the server told of each group may be out of date after a lost connection (a
    // restarted server has no calls at all): every group heard of is asked again, so a
    // banner never offers to join a call that has ended.
    socket->on(proto::eventName(kConnect), this, [this](const QJsonArray &) {
        const QStringList groups = m_callInfos.keys();
        for (const QString &groupId : groups)
            requestStatus(groupId);
    });
}

void GroupCallService::requestStatus(const QString &groupId)
{
    send(socket_events::kGcallStatus, proto::group(groupId));
}

GroupCallInfo GroupCallService::infoFor(const QString &groupId) const
{
    // Unknown groups read as this default: inactive, no video, count 0.
    static const GroupCallInfo kNone;
    const auto it = m_callInfos.constFind(groupId);
    return it == m_callInfos.cend() ? kNone : *it;
}

void GroupCallService::onState(const QJsonValue &payload)
{
    const auto state = proto::readGroupState(payload);
    if (!state)
        return;
    // The previous state is read before the insert below, so the ring starts only on the change to
    // active. It also needs both this service and the one-to-one service idle. A state that is
    // inactive, or one that arrives while this service is busy, stops the ring. An active state
    // for a group already active while idle changes nothing.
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
    // Checked in order: another one-to-one call, this service's own call, then the socket; the
    // first that applies gives the message.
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
    // Guards the continuation after begin in case the service is destroyed while media is
    // prepared.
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
    // Members left over from an earlier call are released later, and their queues are dropped so
    // none of their signalling runs in the new call.
    for (GroupPeer *left : std::exchange(m_peers, {}))
        releaseLater(left);
    m_signalQueues.dropAll();
    m_phase = GroupCallPhase::active;
    CallService::inGroupCall = true;
    notify();
    openPage();

    const Prepared prepared = co_await prepareMedia(generation);
    if (!self)
        co_return false;
    // Stale, or a newer begin or finish bumped the generation while media was prepared: this
    // attempt was superseded, so it stops without calling finish.
    if (prepared == Prepared::Stale || m_generation != generation)
        co_return false;
    if (prepared == Prepared::Failed) {
        finish(QStringLiteral("Could not open the mic/camera"));
        co_return false;
    }
    // A video call without a camera track goes on audio only, with a message.
    if (m_video && !hasCamera())
        toast(QStringLiteral("No camera available. You will see others and send audio only"));
    co_return true;
}

// --- errors and ending ------------------------------------------------------------------------

void GroupCallService::onError(const QJsonValue &payload)
{
    if (m_phase != GroupCallPhase::active)
        return;
    const QString message = proto::readGroupError(payload);
    // Before the server confirms the join, any error ends the call, with a default reason when the
    // message is empty; after it, the error is only shown.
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
    // An empty reason selects the short quiet delay before returning to idle.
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
    // Peers are taken before notify, so the page already sees an empty list; they are released
    // after.
    const QList<GroupPeer *> taken = std::exchange(m_peers, {});
    m_signalQueues.dropAll();
    notify();
    for (GroupPeer *p : taken)
        releaseLater(p);
    co_await stopLocal();
    if (!self)
        co_return;
    // With default timings a reason keeps the ended state on screen for 1600 ms and a user's leave
    // for 200 ms. The check inside stops a call started in between from being reset to idle.
    QTimer::singleShot(reason.isEmpty() ? m_timings.endedQuietMs : m_timings.endedWithReasonMs, this,
                       [this, generation] {
                           if (m_generation != generation || m_phase != GroupCallPhase::ended)
                               return;
                           m_phase = GroupCallPhase::idle;
                           CallService::inGroupCall = false;
                           notify(); // the page closes itself
                       });
}

// --- page -------------------------------------------------------------------------------------

void GroupCallService::openPage()
{
    // Opens at most one page, and only when a host with a navigator exists.
    if (!m_pageHost || pageOpen() || !m_pageHost->navigator())
        return;
    auto *page = new GroupCallPage(this);
    m_page = page;
    m_pageHost->navigator()->push(page);
}

bool GroupCallService::pageOpen() const
{
    // m_page alone is not enough: the page widget may still exist after the navigator has popped
    // it.
    return m_page && tk::Navigator::isOpen(m_page);
}
