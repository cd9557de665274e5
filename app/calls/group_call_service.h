#pragma once
// The one group call the user can be in: a full mesh of peer connections, one per other
// person in the call, over the "gcall_*" events; and the latest call state of every group
// heard of, for the group chat screens' banner and the group ring. One instance for the
// process (instance(), never destroyed); every change emits changed(). It opens its own
// page through the navigator key and sets CallService::inGroupCall while it is busy.
// Group calls are not written to the call log.
//
// Every member's signalling (our offer, their offer, answers, candidates) runs on a queue
// of that member's own, one task after the other in arrival order, so a candidate never
// overtakes the description sent before it; a failed task does not stop the next one.
// Offers that cross (both sides offered before either heard the other) are settled the
// same way on both sides: the offer whose text sorts first stays, the other side drops
// its own connection and answers with a new one.
// One local capture feeds every member's connection. A member who leaves is released
// 400 ms later, after the page has dropped its tile.

#include "calls/group_call_phase.h"
#include "calls/group_call_queues.h"
#include "calls/settle_once.h"

#include <palvo/rtc.h>
#include <socketio/client.h>

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class CallService;

namespace tk {
class NavigatorKey;
}


/// One group's call as the last "gcall_state" for it said.
struct GroupCallInfo {
    bool active = false;
    bool video = false;
    int count = 0; ///< people in the call
    friend bool operator==(const GroupCallInfo &, const GroupCallInfo &) = default;
};

/// How long the service waits; tests shorten them.
struct GroupCallTimings {
    int tickMs = 1000;            ///< one second of the call
    int endedWithReasonMs = 1600; ///< the end reason stays on screen
    int endedQuietMs = 200;       ///< left by the user
    int releaseMs = 400;          ///< a member's connection and renderer outlive its tile
};

/// One other person in the call.
class GroupPeer : public QObject {
    Q_OBJECT
public:
    GroupPeer(QString phone, QString name, palvo::rtc::Engine *engine, QObject *parent);

    const QString phone;
    QString name; ///< the phone until a name arrives
    QPointer<palvo::rtc::PeerConnection> peerConnection;
    QPointer<palvo::rtc::VideoRenderer> renderer;
    bool rendererReady = false;
    bool hasVideo = false;  ///< a video track has arrived
    bool connected = false; ///< connected (false again on failed or disconnected)
    bool remoteDescriptionSet = false;
    /// Our offer on the current connection while its answer has not come (its text).
    QString localOffer;
    bool closed = false; ///< released: late events for it do nothing
    QList<palvo::rtc::IceCandidate> pendingCandidates;

    /// Initialises the renderer once; later calls wait for the same initialisation.
    QCoro::Task<> ensureRenderer();
    bool rendererSettled() const { return m_rendererInit.settled(); }

private:
    QCoro::Task<SettleOnce::Outcome> initRenderer();

    SettleOnce m_rendererInit;
};

class GroupCallService : public QObject {
    Q_OBJECT
public:
    /// The application's service.
    static GroupCallService *instance();
    /// A service of its own: the end-to-end tests run several, one per account.
    explicit GroupCallService(QObject *parent = nullptr);
    ~GroupCallService() override;

    /// Registers the group call events on a new socket (before it connects) and keeps it.
    void attach(sio::Client *socket);

    /// Asks the server for a group's call state ("gcall_status"); the answer arrives as a
    /// change of infoFor(groupId).
    void requestStatus(const QString &groupId);
    /// The last state heard for the group; an inactive one when none was.
    GroupCallInfo infoFor(const QString &groupId) const;
    /// Starts a call in the group. Completes once the request went out or was refused.
    QCoro::Task<> start(QString groupId, QString groupName, bool video);
    /// Joins the group's running call (video: the running call's kind, as last heard).
    QCoro::Task<> join(QString groupId, QString groupName, bool video);
    void leave();
    void toggleMic();
    void toggleCam();
    void switchCamera();

    GroupCallPhase phase() const { return m_phase; }
    const QString &groupId() const { return m_groupId; }
    const QString &groupName() const { return m_groupName; }
    bool video() const { return m_video; }
    bool micOn() const { return m_micOn; }
    bool camOn() const { return m_camOn; }
    /// The server has confirmed the join.
    bool joined() const { return m_joined; }
    int seconds() const { return m_seconds; }
    /// English; the page translates it.
    const QString &endReason() const { return m_endReason; }
    /// The other people in the call, in the order they were added (the tile order).
    const QList<GroupPeer *> &peers() const { return m_peers; }
    GroupPeer *peer(const QString &phone) const;
    const QHash<QString, GroupCallInfo> &callInfos() const { return m_callInfos; }
    palvo::rtc::VideoRenderer *localRenderer() const { return m_localRenderer; }
    bool localRendererReady() const { return m_localRendererReady; }
    palvo::rtc::MediaStream *localStream() const { return m_localStream; }
    /// The local stream has a video track.
    bool hasCamera() const;
    sio::Client *socket() const { return m_socket; }
    const QTimer &durationTimer() const { return m_durationTimer; }
    /// The group call page's route is on the navigator's stack.
    bool pageOpen() const;
    int generation() const { return m_generation; }

    void setTimingsForTesting(const GroupCallTimings &timings) { m_timings = timings; }
    /// The engine this service uses instead of the facility's.
    void setEngineForTesting(palvo::rtc::Engine *engine) { m_engine = engine; }
    /// Where its page and messages go (tk::navigatorKey() by default; nullptr: nowhere).
    void setPageHostForTesting(tk::NavigatorKey *key) { m_pageHost = key; }
    /// The one-to-one service it defers to (CallService::instance() by default).
    void setCallServiceForTesting(CallService *calls) { m_calls = calls; }

signals:
    void changed();

private:
    enum class Prepared { Ready, Failed, Stale };

    palvo::rtc::Engine *engine();
    CallService *calls() const;
    void notify();
    void toast(const QString &english);
    void send(const char *event, const QJsonObject &payload);

    void onState(const QJsonValue &payload);
    bool blocked();
    /// start and join: refused, or media first, then "gcall_start" or "gcall_join".
    QCoro::Task<> enter(QString groupId, QString groupName, bool video, bool joining);
    QCoro::Task<bool> begin(QString groupId, QString groupName, bool video);
    QCoro::Task<> initLocalRenderer();
    QCoro::Task<SettleOnce::Outcome> makeLocalRenderer();
    QCoro::Task<Prepared> prepareMedia(int generation);
    GroupPeer *peerFor(const QString &phone, const QString &name);
    void onJoined(const QJsonValue &payload);
    void dropLocalVideo();
    QCoro::Task<> offerTo(QPointer<GroupPeer> peer);
    QCoro::Task<bool> createPc(QPointer<GroupPeer> peer);
    QCoro::Task<> showTrack(QPointer<GroupPeer> peer, palvo::rtc::TrackEvent event);
    void onSignal(const QJsonValue &payload);
    QCoro::Task<> handleSignal(QPointer<GroupPeer> peer, QJsonObject data);
    QCoro::Task<> flush(QPointer<GroupPeer> peer);
    void onPeerJoined(const QJsonValue &payload);
    void onPeerLeft(const QJsonValue &payload);
    void releaseLater(GroupPeer *peer);
    QCoro::Task<> disposePeer(QPointer<GroupPeer> peer);
    void onError(const QJsonValue &payload);
    void onGroupRemoved(const QJsonValue &payload);
    QCoro::Task<> finish(QString reason);
    QCoro::Task<> stopLocal();
    /// The member is still in the running call.
    bool isCurrent(const GroupPeer *peer) const;
    void openPage();

    GroupCallPhase m_phase = GroupCallPhase::idle;
    QString m_groupId;
    QString m_groupName;
    bool m_video = false;
    bool m_micOn = true;
    bool m_camOn = true;
    bool m_joined = false;
    int m_seconds = 0;
    QString m_endReason;
    QList<GroupPeer *> m_peers;
    QHash<QString, GroupCallInfo> m_callInfos;
    QPointer<palvo::rtc::VideoRenderer> m_localRenderer;
    bool m_localRendererReady = false;
    SettleOnce m_localRendererInit;
    QPointer<palvo::rtc::MediaStream> m_localStream;
    QPointer<sio::Client> m_socket;
    QTimer m_durationTimer;
    QPointer<QWidget> m_page;
    int m_generation = 0;
    GroupSignalQueues m_signalQueues;
    QPointer<palvo::rtc::Engine> m_engine;
    tk::NavigatorKey *m_pageHost = nullptr;
    CallService *m_calls = nullptr;
    GroupCallTimings m_timings;
};
