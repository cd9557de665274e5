#pragma once
// The GStreamer engine: one pipeline per engine holds the capture bins (each ending in a
// tee, so every connection of a group call shares one capture and one encoder), one bin
// per peer connection around its webrtcbin, and the playback mixer.
//
// Threading: the objects here live on the UI thread. GStreamer calls back on its own
// threads; each callback copies what it needs and posts it through a CallbackGate to the
// QObject that owns it. Closing the gate (at close or destruction) drops later callbacks.
// Changes to the running pipeline (adding and removing bins, state changes to NULL) run
// on the engine's single worker thread, in order, never on the UI thread.

#include <palvo/rtc.h>

#include <QCoroTask>
#include <QMutex>
#include <QThreadPool>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstStructure GstStructure;
typedef struct _GstPromise GstPromise;

namespace palvo::rtc {

struct GstEngineOptions {
    /// videotestsrc / audiotestsrc instead of devices.
    bool testSources = false;
    /// Only 127.0.0.1 as local ICE address (tests; hosts with nothing but loopback).
    bool loopbackOnly = false;
    /// The element that plays the mix of remote audio ("autoaudiosink"; "fakesink" in
    /// tests). Empty: no mixer, every remote audio branch ends in its own discarding sink.
    QString audioSink = QStringLiteral("autoaudiosink");
    bool echoCancellation = true;
    int width = 320;
    int height = 240;
    int fps = 15;
    int videoBitrateKbps = 300;
    /// A connected peer whose media has stopped arriving for this long is reported as
    /// "disconnected" until media flows again (0: only what ICE reports). ICE itself
    /// declares a vanished peer "failed" much later (its keepalive checks time out).
    int stallTimeoutMs = 8000;
    /// How long an offer or answer waits for the caps of tracks added just before it
    /// (0: not at all). Without them the description lacks those tracks' ssrc and msid.
    int trackCapsWaitMs = 3000;
    /// The RTP payload numbers our encoders send with (ours and most browsers': 111 and
    /// 96). A connection whose peer numbers them otherwise rewrites them on its way out;
    /// tests set others to stand in for such a peer.
    int opusPayload = 111;
    int vp8Payload = 96;

    /// PALVO_RTC_SOURCES=test, PALVO_RTC_ICE_LOOPBACK=1, PALVO_RTC_AUDIO_SINK=fake (a discarding sink)
    /// or none (no mixer).
    static GstEngineOptions fromEnvironment();
};

/// Posts work from any thread to one QObject's thread until closed.
class CallbackGate {
public:
    explicit CallbackGate(QObject *context) : m_context(context) {}
    void close();
    /// Runs fn(context) later on the context's thread, unless the gate is closed by then.
    void post(std::function<void(QObject *)> fn);

private:
    QMutex m_mutex;
    QObject *m_context;
};

/// The latest frame of a video branch, handed to the UI thread with at most one queued
/// delivery in flight.
struct FrameSlot;
/// The peak level (0..32767) of the newest buffer of an audio branch.
struct LevelMeter {
    std::atomic<int> peak{0};
};

class GstEngine;

/// A track of the GStreamer engine (local capture or remote branch).
class GstMediaTrack : public Track {
    Q_OBJECT
public:
    GstMediaTrack(TrackKind kind, QString id, bool remote);
    ~GstMediaTrack() override;

    std::shared_ptr<FrameSlot> frameSlot() const { return m_slot; }
    std::shared_ptr<LevelMeter> levelMeter() const { return m_level; }
    /// The audio peak of the newest buffer (0..32767); remote audio only.
    int audioPeak() const { return m_level ? m_level->peak.load() : 0; }
    void deliverFrame(const QImage &frame) { publishFrame(frame); }
    using Track::markEnded;

private:
    std::shared_ptr<FrameSlot> m_slot;
    std::shared_ptr<LevelMeter> m_level;
};

/// The GStreamer side of a local track: its bin (source, processing, encoder) and the
/// tee in the pipeline that every connection sending the track takes a branch from.
/// Shared with the worker jobs, so a track deleted while a job runs leaves it intact.
struct Capture;

class GstLocalTrack : public GstMediaTrack {
    Q_OBJECT
public:
    GstLocalTrack(GstEngine *engine, TrackKind kind, QString id);
    ~GstLocalTrack() override;

    QCoro::Task<Status> stop() override;
    /// Builds the capture elements (UI thread); false with error when an element is missing.
    bool build(QString *error);
    std::shared_ptr<Capture> capture() const { return m_capture; }
    /// The RTP tee (the track's output, owned by the capture); nullptr once stopped.
    GstElement *rtpTee() const;
    int cameraIndex() const;

protected:
    void applyEnabled(bool enabled) override;

private:
    QPointer<GstEngine> m_engine;
    std::shared_ptr<Capture> m_capture;
};

class GstEngine : public Engine {
    Q_OBJECT
public:
    explicit GstEngine(const GstEngineOptions &options, QObject *parent = nullptr);
    ~GstEngine() override;

    QCoro::Task<Result<MediaStream *>> getUserMedia(MediaConstraints constraints) override;
    PeerConnection *createPeerConnection(const Configuration &configuration, QObject *parent) override;
    QCoro::Task<Status> switchCamera(Track *track) override;
    QList<CameraInfo> listCameras() const override;

    /// Whether the elements calls need are installed (webrtcbin, libnice, VP8, Opus).
    static bool elementsAvailable();

    const GstEngineOptions &options() const { return m_options; }
    GstElement *pipeline() const { return m_pipeline; }
    /// The playback mixer, or nullptr when remote audio goes to discarding sinks.
    GstElement *playbackMixer() const { return m_mixer; }
    bool echoCancellationActive() const { return m_echoProbe != nullptr; }

    /// Runs job on the worker thread (after every job queued before it).
    QCoro::Task<bool> onWorker(std::function<bool()> job);
    /// Waits until every queued pipeline change has run.
    QCoro::Task<> drain();
    /// Queues the removal of a bin from the pipeline: its links to shared tees and mixers
    /// are released, it goes to NULL and is dropped. Takes over the caller's reference.
    void retireBin(GstElement *bin);
    /// Source elements (devices or test sources) currently in the pipeline.
    int sourceCount() const;
    /// Queues a new latency for the pipeline after branches were added (UI thread).
    void recalculateLatency();
    /// Releases a capture's elements through the worker.
    void retireCapture(const std::shared_ptr<Capture> &capture);

private:
    bool ensurePipeline();

    GstEngineOptions m_options;
    QThreadPool m_worker;
    std::shared_ptr<CallbackGate> m_gate;
    GstElement *m_pipeline = nullptr;
    GstElement *m_mixer = nullptr;
    GstElement *m_echoProbe = nullptr;
    int m_serial = 0;
    bool m_latencyQueued = false;
};

} // namespace palvo::rtc
