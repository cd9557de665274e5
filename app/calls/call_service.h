#pragma once
// The one voice or video call between the user and one other user: the phase machine,
// the media and peer connection, the two video renderers, the ring and duration timers
// and the "call_*" events. One instance for the process (instance(), never destroyed);
// every change emits changed(). It opens its own call page through the navigator key.
//
// Each call's media (local stream, peer connection, remote stream, queued candidates)
// lives in an object of its own, tagged with the call's generation. A step that resumes
// after the call it belongs to has finished releases that object only; it never reads
// or clears what a newer call holds.
//
// The WebRTC engine is asked for at the first call, never before: creating it starts
// GStreamer, which the application's start must not pay for.

#include "calls/call_phase.h"
#include "calls/settle_once.h"

#include <palvo/rtc.h>
#include <socketio/client.h>

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace tk {
class NavigatorKey;
}

/// How long the service waits; tests shorten them.
struct CallTimings {
    int outgoingRingMs = 45000;   ///< no answer: the caller gives up
    int incomingRingMs = 60000;   ///< the callee stops ringing
    int tickMs = 1000;            ///< one second of a connected call
    int endedWithReasonMs = 1600; ///< the end reason stays on screen
    int endedQuietMs = 200;       ///< hung up, declined or missed here
};

class CallMedia;

class CallService : public QObject {
    Q_OBJECT
public:
    /// The application's service.
    static CallService *instance();
    /// A service of its own: tests run two of them, one per account, in one process.
    explicit CallService(QObject *parent = nullptr);
    ~CallService() override;

    /// The application's one navigator key (tk::navigatorKey()).
    static tk::NavigatorKey &navigatorKey();
    /// Set while a group call runs: calls are refused and invitations rejected.
    static bool inGroupCall;

    /// Registers the call events on a new socket (before it connects) and keeps it as
    /// the socket calls use. Handlers stay as long as the socket or this service.
    void attach(sio::Client *socket);

    /// Places a call. Completes once the invitation went out or the attempt ended.
    QCoro::Task<> startCall(QString peerPhone, QString peerName, bool video);
    /// Takes the ringing call: media first, then "call_accept".
    QCoro::Task<> accept();
    void reject();
    void hangUp();
    void toggleMic();
    void toggleCam();
    void switchCamera();
    /// Sets the call sounds by phase, then emits changed().
    void notifyListeners();

    CallPhase phase() const { return m_phase; }
    /// Outgoing, incoming, connecting or connected.
    bool active() const;
    const QString &peerPhone() const { return m_peerPhone; }
    const QString &peerName() const { return m_peerName; }
    bool video() const { return m_video; }
    bool micOn() const { return m_micOn; }
    bool camOn() const { return m_camOn; }
    int seconds() const { return m_seconds; }
    /// English; the page translates it. Empty when nothing is to be said.
    const QString &endReason() const { return m_endReason; }
    /// Null until the first call has asked for the engine.
    palvo::rtc::VideoRenderer *localRenderer() const { return m_localRenderer; }
    palvo::rtc::VideoRenderer *remoteRenderer() const { return m_remoteRenderer; }
    bool renderersReady() const { return m_renderersReady; }
    /// The current call's media; null between calls and once its closing began.
    palvo::rtc::PeerConnection *peerConnection() const;
    palvo::rtc::MediaStream *localStream() const;
    palvo::rtc::MediaStream *remoteStream() const;
    /// The call page's route is on the navigator's stack.
    bool pageOpen() const;
    int generation() const { return m_generation; }
    bool outgoing() const { return m_outgoing; }
    sio::Client *socket() const { return m_socket; }
    const QTimer &ringTimer() const { return m_ringTimer; }
    const QTimer &durationTimer() const { return m_durationTimer; }

    void setTimingsForTesting(const CallTimings &timings) { m_timings = timings; }
    /// The engine this service uses instead of the facility's (two services, two engines).
    void setEngineForTesting(palvo::rtc::Engine *engine) { m_engine = engine; }

signals:
    void changed();

private:
    enum class Prepared { Ready, Failed, Stale };

    palvo::rtc::Engine *engine();
    QCoro::Task<> initRenderers();
    QCoro::Task<SettleOnce::Outcome> makeRenderers();
    QCoro::Task<Prepared> prepareMedia(int generation);
    QCoro::Task<bool> createPeer(CallMedia *media);
    void markConnected(CallMedia *media);
    void onIncoming(const QJsonValue &payload);
    void onAccepted(const QJsonValue &payload);
    QCoro::Task<> sendOffer(QPointer<CallMedia> media);
    void onSignal(const QJsonValue &payload);
    QCoro::Task<> applySignal(QPointer<CallMedia> media, QJsonObject data);
    QCoro::Task<> flushPending(QPointer<CallMedia> media);
    bool fromPeer(const QJsonValue &payload) const;
    void onUnavailable(const QJsonValue &payload);
    void finish(const QString &reason);
    /// Ends the call with "call_end" first (negotiation and connection failures).
    void endWith(const QString &reason);
    QCoro::Task<> closeMedia(QPointer<CallMedia> media);
    QCoro::Task<> closeThenIdle(QPointer<CallMedia> media, int generation, int delayMs);
    void openPage();
    void toast(const QString &english);
    void send(const char *event, const QJsonValue &payload);
    /// The media still belongs to the call now running.
    bool isCurrent(const CallMedia *media) const;
    void onRingTimeout();
    void setPhase(CallPhase phase) { m_phase = phase; }

    CallPhase m_phase = CallPhase::idle;
    QString m_peerPhone;
    QString m_peerName;
    bool m_video = false;
    bool m_micOn = true;
    bool m_camOn = true;
    int m_seconds = 0;
    QString m_endReason;
    QPointer<palvo::rtc::Engine> m_engine;
    QPointer<palvo::rtc::VideoRenderer> m_localRenderer;
    QPointer<palvo::rtc::VideoRenderer> m_remoteRenderer;
    bool m_renderersReady = false;
    SettleOnce m_renderersInit;
    QPointer<CallMedia> m_media;
    QPointer<sio::Client> m_socket;
    QTimer m_durationTimer;
    QTimer m_ringTimer;
    QPointer<QWidget> m_page;
    int m_generation = 0;
    bool m_outgoing = false;
    CallTimings m_timings;
};
