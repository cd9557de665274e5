/*
 * Provides names for track kinds and connection states, plus a small media model. A Track holds an
 * enabled flag, an ended flag and its latest frame, and announces each change by signal. A
 * MediaStream keeps its tracks, skips those that have become null, and reports additions and
 * removals. A VideoRenderer follows one stream: it attaches to the stream's first video track,
 * copies that track's frames as they are published, and rebinds when that track is removed.
 * Engine::createRenderer hands out new renderers.
 */
#include "palvo/rtc.h"

namespace palvo::rtc {

QString kindName(TrackKind kind)
{
    // Any kind other than Audio is named "video".
    return kind == TrackKind::Audio ? QStringLiteral("audio") : QStringLiteral("video");
}

// Values outside the enumerators fall through the switch and yield an empty string; the same holds
// for the ICE overload.
QString stateName(PeerConnectionState state)
{
    switch (state) {
    case PeerConnectionState::New: return QStringLiteral("new");
    case PeerConnectionState::Connecting: return QStringLiteral("connecting");
    case PeerConnectionState::Connected: return QStringLiteral("connected");
    case PeerConnectionState::Disconnected: return QStringLiteral("disconnected");
    case PeerConnectionState::Failed: return QStringLiteral("failed");
    case PeerConnectionState::Closed: return QStringLiteral("closed");
    }
    return {};
}

QString stateName(IceConnectionState state)
{
    switch (state) {
    case IceConnectionState::New: return QStringLiteral("new");
    case IceConnectionState::Checking: return QStringLiteral("checking");
    case IceConnectionState::Connected: return QStringLiteral("connected");
    case IceConnectionState::Completed: return QStringLiteral("completed");
    case IceConnectionState::Failed: return QStringLiteral("failed");
    case IceConnectionState::Disconnected: return QStringLiteral("disconnected");
    case IceConnectionState::Closed: return QStringLiteral("closed");
    }
    return {};
}

// --- Track -------------------------------------------------------------------

Track::Track(TrackKind kind, QString id, QObject *parent) : QObject(parent), m_kind(kind), m_id(std::move(id))
{
    // The function-local static runs its initializer once per process, on the first Track built,
    // so the two event types are registered before any queued signal can carry them.
    static const bool registered = [] {
        qRegisterMetaType<palvo::rtc::IceCandidate>();
        qRegisterMetaType<palvo::rtc::TrackEvent>();
        return true;
    }();
    Q_UNUSED(registered);
}

Track::~Track() = default;

void Track::setEnabled(bool enabled)
{
    // Setting the current value is a no-op, so applyEnabled and enabledChanged fire only on an
    // actual change.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    applyEnabled(enabled);
    emit enabledChanged(enabled);
}

// The base version ignores the value.
void Track::applyEnabled(bool) {}

QCoro::Task<Status> Track::stop()
{
    // Stopping only marks the track ended; the task completes at once with success.
    markEnded();
    co_return Status::success();
}

void Track::markEnded()
{
    // A track ends once, so a second call emits no second endedChanged.
    if (m_ended)
        return;
    m_ended = true;
    emit endedChanged();
}

void Track::publishFrame(const QImage &frame)
{
    // Every call stores the frame and emits frameChanged, even for an identical image.
    m_frame = frame;
    emit frameChanged();
}

// --- MediaStream -------------------------------------------------------------

MediaStream::MediaStream(QString id, QObject *parent) : QObject(parent), m_id(std::move(id)) {}

MediaStream::~MediaStream() = default;

QList<Track *> MediaStream::tracks() const
{
    QList<Track *> out;
    // Entries whose track has been destroyed read as null and are left out.
    for (const auto &t : m_tracks)
        if (t)
            out.append(t.data());
    return out;
}

QList<Track *> MediaStream::audioTracks() const
{
    QList<Track *> out;
    for (auto *t : tracks())
        if (t->kind() == TrackKind::Audio)
            out.append(t);
    return out;
}

QList<Track *> MediaStream::videoTracks() const
{
    QList<Track *> out;
    for (auto *t : tracks())
        if (t->kind() == TrackKind::Video)
            out.append(t);
    return out;
}

void MediaStream::addTrack(Track *track)
{
    // Null and duplicate tracks are ignored, so trackAdded fires once per track.
    if (!track || m_tracks.contains(track))
        return;
    // A parentless track is adopted and is then deleted with the stream; a track with a parent
    // keeps that parent.
    if (!track->parent())
        track->setParent(this);
    m_tracks.append(track);
    emit trackAdded(track);
}

void MediaStream::removeTrack(Track *track)
{
    // A track not in the list emits nothing; removal neither reparents nor deletes the track.
    if (!track || !m_tracks.removeOne(track))
        return;
    emit trackRemoved(track);
}

void MediaStream::dispose()
{
    // Disposing twice does nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    // Local tracks still running are stopped; the stop tasks finish on their own
    // (they hold what they release, not the stream).
    for (auto *t : tracks())
        if (!t->isRemote() && !t->ended())
            t->stop();
    // The stream deletes itself on a later loop turn, together with the tracks it parented.
    deleteLater();
}

// --- VideoRenderer -----------------------------------------------------------

VideoRenderer::VideoRenderer(QObject *parent) : QObject(parent) {}

VideoRenderer::~VideoRenderer()
{
    // Drops the connections to the stream and its track along with both pointers.
    detach();
}

QCoro::Task<Status> VideoRenderer::initialize()
{
    // Once disposed, the renderer cannot be initialized again.
    if (m_disposed)
        co_return Status::failure(QStringLiteral("renderer disposed"));
    m_initialized = true;
    co_return Status::success();
}

void VideoRenderer::setSrcObject(MediaStream *stream)
{
    if (m_disposed)
        return;
    // Old connections go first, so binding the same stream again does not double its handlers.
    detach();
    // hadFrame makes the renderer announce a frame that disappears as well as one that appears.
    // Going from no frame to no frame stays silent.
    const bool hadFrame = !m_frame.isNull();
    m_frame = QImage();
    m_stream = stream;
    if (stream) {
        m_connections.append(connect(stream, &MediaStream::trackAdded, this, [this](Track *t) {
            // Only one video track is followed; further video tracks are ignored while one is
            // attached.
            if (!m_track && t->kind() == TrackKind::Video)
                attachTrack(t);
        }));
        m_connections.append(connect(stream, &MediaStream::trackRemoved, this, [this](Track *t) {
            if (t != m_track)
                return;
            // Shows the stream's next video track, or nothing.
            const QPointer<MediaStream> current = m_stream;
            setSrcObject(current);
        }));
        const auto video = stream->videoTracks();
        if (!video.isEmpty())
            attachTrack(video.first());
    }
    // Example: an old frame with a new stream that has no video emits once; a null old frame with
    // a new track that has no frame yet stays silent.
    if (hadFrame || !m_frame.isNull())
        emit frameChanged();
}

void VideoRenderer::attachTrack(Track *track)
{
    // The caller has already detached or holds no track, so earlier connections are not left
    // pointing at another track.
    m_track = track;
    m_connections.append(connect(track, &Track::frameChanged, this, [this] {
        if (!m_track)
            return;
        m_frame = m_track->latestFrame();
        emit frameChanged();
    }));
    // The track's current frame is shown without waiting for the next publish. setSrcObject emits
    // the change after this returns.
    m_frame = track->latestFrame();
}

void VideoRenderer::detach()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_track = nullptr;
    m_stream = nullptr;
}

void VideoRenderer::dispose()
{
    if (m_disposed)
        return;
    // The stream is released before the flag is set, because setSrcObject returns early once
    // disposed.
    setSrcObject(nullptr);
    m_disposed = true;
    m_initialized = false;
}

// --- Engine ------------------------------------------------------------------

VideoRenderer *Engine::createRenderer(QObject *parent)
{
    // The parent owns the renderer; with a null parent, the caller does.
    return new VideoRenderer(parent);
}

} // namespace palvo::rtc
