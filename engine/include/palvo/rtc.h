#pragma once
// The WebRTC media interface the call services use: local capture, peer connections,
// tracks and video renderers. Two engines implement it: the GStreamer one the WebRTC
// plug-in publishes under palvo::facility::kWebRtc, and a scriptable fake for tests.
//
// Threading: every object here lives on the UI thread and every signal is emitted there.
// Engines marshal their own worker-thread callbacks before they reach these objects.
//
// Ownership: a stream from getUserMedia and a peer connection from createPeerConnection
// belong to the caller (give them a parent or dispose()/close() them and deleteLater).
// Remote streams and tracks belong to their peer connection and go away with it; hold
// them through QPointer.

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

namespace palvo::rtc {

Q_NAMESPACE

/// The outcome of an operation that returns nothing: ok, or the stack's error text.
struct Status {
    bool ok = true;
    QString error;

    static Status success() { return {}; }
    static Status failure(const QString &message) { return {false, message}; }
    explicit operator bool() const { return ok; }
};

/// A value or the stack's error text.
template<typename T>
struct Result {
    std::optional<T> value;
    QString error;

    static Result success(T v) { return {std::move(v), {}}; }
    static Result failure(const QString &message) { return {std::nullopt, message}; }
    bool ok() const { return value.has_value(); }
    explicit operator bool() const { return ok(); }
};

enum class TrackKind { Audio, Video };
Q_ENUM_NS(TrackKind)

enum class TransceiverDirection { SendRecv, SendOnly, RecvOnly, Inactive };
Q_ENUM_NS(TransceiverDirection)

/// The browser API's RTCPeerConnectionState.
enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
Q_ENUM_NS(PeerConnectionState)

/// The browser API's RTCIceConnectionState.
enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
Q_ENUM_NS(IceConnectionState)

/// "audio" / "video".
QString kindName(TrackKind kind);
/// "new", "connecting", "connected", "disconnected", "failed", "closed".
QString stateName(PeerConnectionState state);
/// "new", "checking", "connected", "completed", "failed", "disconnected", "closed".
QString stateName(IceConnectionState state);

/// The user-media request: {"audio": bool, "video": bool}.
struct MediaConstraints {
    bool audio = true;
    bool video = false;
};

struct IceServer {
    QStringList urls; // "stun:host:port"
};

/// The peer-connection configuration. Only "unified-plan" exists.
struct Configuration {
    QList<IceServer> iceServers;
    QString sdpSemantics = QStringLiteral("unified-plan");
};

/// An offer or an answer: type "offer" or "answer" and the SDP text.
struct SessionDescription {
    QString type;
    QString sdp;
};

/// One trickled ICE candidate. The candidate text keeps its "candidate:" prefix.
struct IceCandidate {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

struct CameraInfo {
    QString id;
    QString label;
};

class MediaStream;

/// One audio or video track, local or remote. Video tracks carry their latest frame.
class Track : public QObject {
    Q_OBJECT
public:
    Track(TrackKind kind, QString id, QObject *parent = nullptr);
    ~Track() override;

    TrackKind kind() const { return m_kind; }
    QString id() const { return m_id; }
    bool isRemote() const { return m_remote; }
    bool enabled() const { return m_enabled; }
    /// Disabled audio sends silence, disabled video sends black frames; no renegotiation.
    void setEnabled(bool enabled);
    /// Releases the track's source (the device goes off). Asynchronous; may fail.
    virtual QCoro::Task<Status> stop();
    bool ended() const { return m_ended; }

    /// Video only: the newest frame (null before the first one).
    QImage latestFrame() const { return m_frame; }

signals:
    void enabledChanged(bool enabled);
    void frameChanged();
    void endedChanged();

protected:
    void setRemote(bool remote) { m_remote = remote; }
    void markEnded();
    /// What the engine does when the flag changes; called after the flag is set.
    virtual void applyEnabled(bool enabled);
    /// Engines call this on the UI thread with each new frame.
    void publishFrame(const QImage &frame);

private:
    TrackKind m_kind;
    QString m_id;
    bool m_remote = false;
    bool m_enabled = true;
    bool m_ended = false;
    QImage m_frame;
};

/// A group of tracks. Local streams own their tracks (children).
class MediaStream : public QObject {
    Q_OBJECT
public:
    explicit MediaStream(QString id, QObject *parent = nullptr);
    ~MediaStream() override;

    QString id() const { return m_id; }
    QList<Track *> tracks() const;
    QList<Track *> audioTracks() const;
    QList<Track *> videoTracks() const;
    /// The stream takes ownership unless the track already has a parent.
    void addTrack(Track *track);
    /// Takes the track out of the stream (a renderer showing it lets go); the stream keeps
    /// owning it as a child. Nothing when the stream does not hold it.
    void removeTrack(Track *track);
    /// Stops what is still running and deletes the stream later. Never fails.
    virtual void dispose();
    bool disposed() const { return m_disposed; }

signals:
    void trackAdded(palvo::rtc::Track *track);
    void trackRemoved(palvo::rtc::Track *track);

private:
    QString m_id;
    QList<QPointer<Track>> m_tracks;
    bool m_disposed = false;
};

/// The track callback's event: the track and the streams it belongs to (our engines
/// always give one stream per peer connection).
struct TrackEvent {
    QPointer<Track> track;
    QList<QPointer<MediaStream>> streams;
};

class PeerConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Sends the track, tied to the stream; before any offer or answer.
    virtual QCoro::Task<Status> addTrack(Track *track, MediaStream *stream) = 0;
    /// Adds a transceiver of its own (for instance receive-only video).
    virtual QCoro::Task<Status> addTransceiver(TrackKind kind, TransceiverDirection direction) = 0;
    virtual QCoro::Task<Result<SessionDescription>> createOffer() = 0;
    virtual QCoro::Task<Result<SessionDescription>> createAnswer() = 0;
    virtual QCoro::Task<Status> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<Status> setRemoteDescription(SessionDescription description) = 0;
    /// A remote candidate. Before the remote description is set it is kept and added then.
    /// Fails when neither sdpMLineIndex nor a known sdpMid names an m-line.
    virtual QCoro::Task<Status> addCandidate(IceCandidate candidate) = 0;
    /// Ends the connection. Pending operations finish with an error; no signal follows.
    virtual void close() = 0;

    virtual PeerConnectionState connectionState() const = 0;
    virtual IceConnectionState iceConnectionState() const = 0;

signals:
    /// A new local candidate (never the end-of-candidates marker).
    void iceCandidate(const palvo::rtc::IceCandidate &candidate);
    void track(const palvo::rtc::TrackEvent &event);
    void connectionStateChanged(palvo::rtc::PeerConnectionState state);
    void iceConnectionStateChanged(palvo::rtc::IceConnectionState state);
};

/// Shows the first video track of a stream: keeps its latest frame for a view to paint.
class VideoRenderer : public QObject {
    Q_OBJECT
public:
    explicit VideoRenderer(QObject *parent = nullptr);
    ~VideoRenderer() override;

    /// Once, before use. A failed renderer stays not ready.
    virtual QCoro::Task<Status> initialize();
    bool isInitialized() const { return m_initialized; }
    /// The stream to show, or nullptr for nothing. Follows a video track added later.
    void setSrcObject(MediaStream *stream);
    MediaStream *srcObject() const { return m_stream; }
    /// Detaches and leaves the renderer unusable.
    void dispose();
    bool disposed() const { return m_disposed; }

    QImage latestFrame() const { return m_frame; }

signals:
    void frameChanged();

protected:
    void setInitialized(bool ready) { m_initialized = ready; }

private:
    void attachTrack(Track *track);
    void detach();

    QPointer<MediaStream> m_stream;
    QPointer<Track> m_track;
    QList<QMetaObject::Connection> m_connections;
    QImage m_frame;
    bool m_initialized = false;
    bool m_disposed = false;
};

class Engine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Opens the microphone (and the camera). Fails when a requested device is missing or
    /// does not start. The stream belongs to the caller.
    virtual QCoro::Task<Result<MediaStream *>> getUserMedia(MediaConstraints constraints) = 0;
    /// A new connection with the caller's parent, or nullptr when the stack cannot make one.
    virtual PeerConnection *createPeerConnection(const Configuration &configuration, QObject *parent) = 0;
    /// Moves a local video track to the next camera. Fails with one camera or none.
    virtual QCoro::Task<Status> switchCamera(Track *track) = 0;
    virtual QList<CameraInfo> listCameras() const = 0;
    /// A renderer for this engine's tracks.
    virtual VideoRenderer *createRenderer(QObject *parent);
};

/// What the WebRTC plug-in publishes under palvo::facility::kWebRtc.
class WebRtcFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual Engine *engine() = 0;
};

} // namespace palvo::rtc

Q_DECLARE_METATYPE(palvo::rtc::IceCandidate)
Q_DECLARE_METATYPE(palvo::rtc::TrackEvent)
