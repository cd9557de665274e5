#pragma once
// A scriptable WebRTC engine for the call services' tests: no media, no network.
// Every operation is recorded in calls(); failures and pending (held) operations are
// scripted per operation name; the tests drive candidates, tracks and states by hand.

#include <palvo/rtc.h>

#include <QHash>
#include <QSet>

namespace palvo::rtc {

class FakeEngine;

/// Held operations wait until release(); failing operations return their scripted error.
class FakeScript : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The next calls of op fail with message (all of them while count is -1).
    void fail(const QString &op, const QString &message = QStringLiteral("scripted failure"), int count = -1);
    void clearFailure(const QString &op);
    /// Calls of op wait until release(op).
    void hold(const QString &op);
    void release(const QString &op);

    /// Records op, waits while it is held, then answers whether it fails.
    QCoro::Task<Status> run(QString op, QString detail);
    QStringList calls() const { return m_calls; }
    /// The recorded calls whose name is op.
    int count(const QString &op) const;

signals:
    void released(const QString &op);
    void called(const QString &entry);

private:
    struct Failure {
        QString message;
        int remaining = -1;
    };
    QHash<QString, Failure> m_failures;
    QSet<QString> m_held;
    QStringList m_calls;
};

class FakeTrack : public Track {
    Q_OBJECT
public:
    FakeTrack(TrackKind kind, QString id, FakeScript *script, bool remote, QObject *parent = nullptr);
    QCoro::Task<Status> stop() override;
    /// Hands the track a frame as an engine would.
    void pushFrame(const QImage &frame) { publishFrame(frame); }
    /// How many times the camera was switched.
    int cameraSwitches = 0;

private:
    QPointer<FakeScript> m_script;
};

class FakePeerConnection : public PeerConnection {
    Q_OBJECT
public:
    FakePeerConnection(Configuration configuration, FakeScript *script, QObject *parent);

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

    // Driving the connection from a test.
    void emitCandidate(const IceCandidate &candidate);
    /// A remote track arrives on the connection's one remote stream (none when withStream is false).
    Track *emitRemoteTrack(TrackKind kind, bool withStream = true);
    void setConnectionState(PeerConnectionState state);
    void setIceConnectionState(IceConnectionState state);

    Configuration configuration() const { return m_config; }
    bool isClosed() const { return m_closed; }
    QList<QPointer<Track>> addedTracks() const { return m_tracks; }
    QList<IceCandidate> addedCandidates() const { return m_candidates; }
    std::optional<SessionDescription> localDescription() const { return m_local; }
    std::optional<SessionDescription> remoteDescription() const { return m_remote; }

private:
    FakeScript *script() const { return m_script; }

    Configuration m_config;
    QPointer<FakeScript> m_script;
    QList<QPointer<Track>> m_tracks;
    QList<IceCandidate> m_candidates;
    std::optional<SessionDescription> m_local;
    std::optional<SessionDescription> m_remote;
    QPointer<MediaStream> m_remoteStream;
    PeerConnectionState m_state = PeerConnectionState::New;
    IceConnectionState m_iceState = IceConnectionState::New;
    bool m_closed = false;
    int m_serial = 0;
};

class FakeRenderer : public VideoRenderer {
    Q_OBJECT
public:
    FakeRenderer(FakeScript *script, QObject *parent);
    QCoro::Task<Status> initialize() override;

private:
    QPointer<FakeScript> m_script;
};

/// Operation names for fail()/hold(): "getUserMedia", "stop", "switchCamera",
/// "initialize", "addTrack", "addTransceiver", "createOffer", "createAnswer",
/// "setLocalDescription", "setRemoteDescription", "addCandidate", "close".
class FakeEngine : public Engine {
    Q_OBJECT
public:
    explicit FakeEngine(QObject *parent = nullptr);

    QCoro::Task<Result<MediaStream *>> getUserMedia(MediaConstraints constraints) override;
    PeerConnection *createPeerConnection(const Configuration &configuration, QObject *parent) override;
    QCoro::Task<Status> switchCamera(Track *track) override;
    QList<CameraInfo> listCameras() const override { return m_cameras; }
    VideoRenderer *createRenderer(QObject *parent) override;

    FakeScript *script() { return &m_script; }
    /// Video requests fail (as on a machine without camera) while audio ones succeed.
    void setHasCamera(bool hasCamera) { m_hasCamera = hasCamera; }
    void setCameras(const QList<CameraInfo> &cameras) { m_cameras = cameras; }
    /// createPeerConnection answers nullptr while set.
    void setRefuseConnections(bool refuse) { m_refuseConnections = refuse; }

    QList<QPointer<FakePeerConnection>> connections() const { return m_connections; }
    FakePeerConnection *lastConnection() const;
    QList<QPointer<MediaStream>> streams() const { return m_streams; }
    QList<MediaConstraints> requests() const { return m_requests; }

private:
    FakeScript m_script;
    QList<CameraInfo> m_cameras;
    QList<QPointer<FakePeerConnection>> m_connections;
    QList<QPointer<MediaStream>> m_streams;
    QList<MediaConstraints> m_requests;
    bool m_hasCamera = true;
    bool m_refuseConnections = false;
    int m_serial = 0;
};

} // namespace palvo::rtc
