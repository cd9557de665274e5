#pragma once
// One webrtcbin in a bin of its own inside the engine's pipeline.

#include "gst_engine.h"

#include <QList>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace palvo::rtc {

/// One promise handed to webrtcbin; completed on the UI thread (or failed at close).
struct PendingPromise {
    std::coroutine_handle<> handle;
    bool done = false;
    std::shared_ptr<GstStructure> reply; // a copy; null for an empty reply
    QString error;
};

/// What GStreamer threads of one connection may touch: the gate to its QObject and the
/// elements they link remote branches into. Kept alive by the signal handlers' data.
struct ConnectionShared {
    std::shared_ptr<CallbackGate> gate;
    GstElement *bin = nullptr;   // reference
    GstElement *mixer = nullptr; // reference or null (discarding sinks instead)
    /// When remote media last arrived (GLib monotonic clock, ms); 0 before the first.
    std::atomic<qint64> lastInboundMs{0};
    ~ConnectionShared();
};

class GstRemoteTrack;

/// One local track sent on one connection: the connection's branch off the track's tee.
/// The peer may number the codec otherwise than our encoder does (browsers differ); the
/// branch then rewrites the payload number of every packet and of its caps on the way
/// into webrtcbin. Shared with the branch's pad probe (streaming thread).
///
/// Until the connection knows whose numbers it sends with (it makes an offer, or has taken
/// a remote offer's numbers) the branch passes its caps but drops its packets: webrtcbin
/// holds the first packet of a track until negotiation ends, and caps sent after that
/// packet would wait behind it, so the renumbered caps would never reach webrtcbin in time.
struct SendBranch {
    TrackKind kind = TrackKind::Audio;
    int from = 0;                  ///< what the encoder sends
    std::atomic<int> to{0};        ///< what the peer asked for; 0 or from: as it is
    std::atomic<bool> open{false}; ///< packets pass
    GstPad *queueSink = nullptr;   ///< reference: where caps are sent in again
    GstPad *webrtcSink = nullptr;  ///< reference: where they arrive
    ~SendBranch();
};

class GstPeerConnection : public PeerConnection {
    Q_OBJECT
public:
    GstPeerConnection(GstEngine *engine, QObject *parent);
    ~GstPeerConnection() override;

    bool build(const Configuration &configuration);

    QCoro::Task<Status> addTrack(Track *track, MediaStream *stream) override;
    QCoro::Task<Status> addTransceiver(TrackKind kind, TransceiverDirection direction) override;
    QCoro::Task<Result<SessionDescription>> createOffer() override;
    QCoro::Task<Result<SessionDescription>> createAnswer() override;
    QCoro::Task<Status> setLocalDescription(SessionDescription description) override;
    QCoro::Task<Status> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<Status> addCandidate(IceCandidate candidate) override;
    void close() override;
    PeerConnectionState connectionState() const override { return m_state; }
    IceConnectionState iceConnectionState() const override { return m_iceState; }

    // Called on the UI thread through the gate.
    void onLocalCandidate(int mline, const QString &candidate);
    void onConnectionState(int state);
    void onIceState(int state);
    void onRemoteBranch(TrackKind kind, std::shared_ptr<FrameSlot> slot, std::shared_ptr<LevelMeter> level,
                        std::shared_ptr<GstElement> volume);
    void completePromise(const std::shared_ptr<PendingPromise> &pending, std::shared_ptr<GstStructure> reply,
                         QString error);

    /// Remote tracks received so far (tests).
    QList<GstRemoteTrack *> remoteTracks() const;
    /// The payload number the branch of a kind hands webrtcbin now, or -1 (tests).
    int sendPayload(TrackKind kind) const;

private:
    class PromiseAwaitable;
    PromiseAwaitable promise(const char *signal, void *argument);
    QCoro::Task<Result<SessionDescription>> create(bool offer);
    QCoro::Task<Status> setDescription(bool local, SessionDescription description);
    /// Before a remote offer is applied: the branches take the offer's payload numbers,
    /// and webrtcbin sees them in their caps, so it matches the offer's m-lines to our
    /// tracks instead of adding receive-only ones.
    QCoro::Task<> adoptPayloads(QString offer);
    /// Lets the branches' packets through; a video branch asks its encoder for a key frame
    /// so the peer's picture starts at once.
    void openBranches();
    /// Whether caps have reached every sink pad of webrtcbin (every added track).
    bool tracksHaveCaps() const;
    void flushCandidates();
    Status applyCandidate(const IceCandidate &candidate);
    /// Publishes ICE's states, shown as "disconnected" while media has stalled.
    void updateStates();
    void checkStall();

    QPointer<GstEngine> m_engine;
    std::shared_ptr<ConnectionShared> m_shared;
    GstElement *m_webrtc = nullptr; // reference
    QList<unsigned long> m_handlers;
    QList<std::shared_ptr<PendingPromise>> m_pending;
    QList<std::shared_ptr<SendBranch>> m_branches;
    QStringList m_localMids;
    QStringList m_remoteMids;
    bool m_remoteSet = false;
    QList<IceCandidate> m_queued;
    QPointer<MediaStream> m_remoteStream;
    QList<QPointer<GstRemoteTrack>> m_remoteTracks;
    PeerConnectionState m_rawState = PeerConnectionState::New;
    IceConnectionState m_rawIceState = IceConnectionState::New;
    bool m_stalled = false;
    QTimer m_watchdog;
    PeerConnectionState m_state = PeerConnectionState::New;
    IceConnectionState m_iceState = IceConnectionState::New;
    bool m_closed = false;
    int m_serial = 0;
    const int m_id; ///< names the connection in the step log
};

class GstRemoteTrack : public GstMediaTrack {
    Q_OBJECT
public:
    GstRemoteTrack(TrackKind kind, QString id, std::shared_ptr<FrameSlot> slot, std::shared_ptr<LevelMeter> level,
                   std::shared_ptr<GstElement> volume, QObject *parent);
    ~GstRemoteTrack() override;
    int peak() const { return m_level ? m_level->peak.load() : 0; }

protected:
    void applyEnabled(bool enabled) override;

private:
    std::shared_ptr<FrameSlot> m_branchSlot;
    std::shared_ptr<LevelMeter> m_level;
    std::shared_ptr<GstElement> m_volume; // the branch's volume, or null for video
};

} // namespace palvo::rtc
