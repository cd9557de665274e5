#include "calls/group_call_service.h"

#include "calls/group_call_logging.h"
#include "core/facilities.h"

// The group call's media: the local renderer and capture that feed every connection, the
// tracks that arrive from a member, and the mic and camera controls.

using namespace palvo::rtc;

// --- local capture ----------------------------------------------------------------------

QCoro::Task<> GroupCallService::initLocalRenderer()
{
    return m_localRendererInit.run([this] { return makeLocalRenderer(); });
}

QCoro::Task<SettleOnce::Outcome> GroupCallService::makeLocalRenderer()
{
    QPointer self(this);
    // The first call loads the media module on a worker; the window goes on meanwhile.
    co_await facilities::loadWebRtc();
    if (!self)
        co_return SettleOnce::Outcome::TryAgain;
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

// --- tracks that arrive -----------------------------------------------------------------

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
