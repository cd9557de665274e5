/*
 * An in-memory engine whose every operation passes through a FakeScript. The script logs each call
 * as "op detail", can hold an operation until it is released, and can fail it once, several times,
 * or until the failure is cleared. FakeEngine owns the script and hands its address to the tracks,
 * connections and renderers it creates. Their coroutines run the script first, then check through
 * QPointer that they survived the wait before changing any state. Candidates, remote tracks and
 * state changes appear only when the emit and set methods are called directly.
 */
#include "rtc/fake_engine.h"

#include <QCoroSignal>

namespace palvo::rtc {

// --- FakeScript --------------------------------------------------------------

void FakeScript::fail(const QString &op, const QString &message, int count)
{
    // A second fail() for the same operation replaces the first.
    m_failures.insert(op, Failure{message, count});
}

void FakeScript::clearFailure(const QString &op)
{
    m_failures.remove(op);
}

void FakeScript::hold(const QString &op)
{
    // run() for this operation waits until release() is called.
    m_held.insert(op);
}

void FakeScript::release(const QString &op)
{
    m_held.remove(op);
    // The signal is emitted even if the operation was never held. Every waiter wakes up and
    // rechecks its own operation.
    emit released(op);
}

// Matches the operation alone or the operation followed by a space. So "stop mic-1" counts for
// "stop", while "addTrack audio" does not count for "add".
int FakeScript::count(const QString &op) const
{
    int n = 0;
    for (const auto &c : m_calls)
        if (c == op || c.startsWith(op + QLatin1Char(' ')))
            ++n;
    return n;
}

QCoro::Task<Status> FakeScript::run(QString op, QString detail)
{
    const QString entry = detail.isEmpty() ? op : op + QLatin1Char(' ') + detail;
    m_calls.append(entry);
    emit called(entry);
    QPointer self(this);
    // The wait is a loop because releasing another operation also wakes this waiter.
    while (self && m_held.contains(op))
        co_await qCoro(this, &FakeScript::released);
    if (!self)
        co_return Status::failure(QStringLiteral("engine gone"));
    const auto it = m_failures.find(op);
    if (it == m_failures.end())
        co_return Status::success();
    const QString message = it->message;
    // With fail("createOffer", m, 2), the first two runs fail and the second one erases the entry,
    // so the third succeeds. A count of 0 or less never runs down and fails until cleared.
    if (it->remaining > 0 && --it->remaining == 0)
        m_failures.erase(it);
    co_return Status::failure(message);
}

// --- FakeTrack ---------------------------------------------------------------

FakeTrack::FakeTrack(TrackKind kind, QString id, FakeScript *script, bool remote, QObject *parent)
    : Track(kind, std::move(id), parent), m_script(script)
{
    setRemote(remote);
}

QCoro::Task<Status> FakeTrack::stop()
{
    // A track without a script fails at once, without logging anything.
    if (!m_script)
        co_return Status::failure(QStringLiteral("engine gone"));
    QPointer self(this);
    const auto status = co_await m_script->run(QStringLiteral("stop"), id());
    if (!self)
        co_return status;
    // The track is marked ended only on success, and only if it still exists.
    if (status)
        markEnded();
    co_return status;
}

// --- FakePeerConnection ------------------------------------------------------

FakePeerConnection::FakePeerConnection(Configuration configuration, FakeScript *script, QObject *parent)
    : PeerConnection(parent), m_config(std::move(configuration)), m_script(script)
{
}

namespace {
Status gone()
{
    return Status::failure(QStringLiteral("connection closed"));
}
} // namespace

QCoro::Task<Status> FakePeerConnection::addTrack(Track *track, MediaStream *stream)
{
    QPointer self(this);
    QPointer<Track> t(track);
    // A null track is logged with the detail "null".
    const auto status = co_await m_script->run(QStringLiteral("addTrack"),
                                               track ? kindName(track->kind()) : QStringLiteral("null"));
    // If the connection was closed during the wait, the result is "connection closed" whatever the
    // script decided.
    if (!self || m_closed)
        co_return gone();
    // A track deleted during the wait is not kept.
    if (status && t)
        m_tracks.append(t);
    Q_UNUSED(stream);
    co_return status;
}

QCoro::Task<Status> FakePeerConnection::addTransceiver(TrackKind kind, TransceiverDirection direction)
{
    QPointer self(this);
    const auto status = co_await m_script->run(
        QStringLiteral("addTransceiver"),
        kindName(kind) + (direction == TransceiverDirection::RecvOnly ? QStringLiteral(" recvonly")
                                                                      : QStringLiteral(" other")));
    if (!self || m_closed)
        co_return gone();
    co_return status;
}

QCoro::Task<Result<SessionDescription>> FakePeerConnection::createOffer()
{
    QPointer self(this);
    // One serial number is shared by offers, answers and remote tracks. The first offer is
    // "fake-offer-1", and a remote track after it gets the number 2.
    const auto status = co_await m_script->run(QStringLiteral("createOffer"), {});
    if (!self || m_closed)
        co_return Result<SessionDescription>::failure(gone().error);
    if (!status)
        co_return Result<SessionDescription>::failure(status.error);
    co_return Result<SessionDescription>::success(
        {QStringLiteral("offer"), QStringLiteral("fake-offer-%1").arg(++m_serial)});
}

QCoro::Task<Result<SessionDescription>> FakePeerConnection::createAnswer()
{
    QPointer self(this);
    const auto status = co_await m_script->run(QStringLiteral("createAnswer"), {});
    if (!self || m_closed)
        co_return Result<SessionDescription>::failure(gone().error);
    if (!status)
        co_return Result<SessionDescription>::failure(status.error);
    // Checked after the script, so the call is still logged and can be held or failed. Without a
    // stored remote offer, the answer fails.
    if (!m_remote || m_remote->type != QLatin1String("offer"))
        co_return Result<SessionDescription>::failure(QStringLiteral("no remote offer"));
    co_return Result<SessionDescription>::success(
        {QStringLiteral("answer"), QStringLiteral("fake-answer-%1").arg(++m_serial)});
}

QCoro::Task<Status> FakePeerConnection::setLocalDescription(SessionDescription description)
{
    QPointer self(this);
    const auto status = co_await m_script->run(QStringLiteral("setLocalDescription"), description.type);
    if (!self || m_closed)
        co_return gone();
    // Only a successful call stores the description.
    if (status)
        m_local = description;
    co_return status;
}

QCoro::Task<Status> FakePeerConnection::setRemoteDescription(SessionDescription description)
{
    QPointer self(this);
    const auto status = co_await m_script->run(QStringLiteral("setRemoteDescription"), description.type);
    if (!self || m_closed)
        co_return gone();
    if (status)
        m_remote = description;
    co_return status;
}

QCoro::Task<Status> FakePeerConnection::addCandidate(IceCandidate candidate)
{
    QPointer self(this);
    const auto status = co_await m_script->run(QStringLiteral("addCandidate"), candidate.candidate);
    if (!self || m_closed)
        co_return gone();
    if (status)
        m_candidates.append(candidate);
    co_return status;
}

// A second close() does nothing. The script run is started but not awaited, and its result is
// dropped.
void FakePeerConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_script)
        m_script->run(QStringLiteral("close"), {});
    // The states are set directly, without emitting any change signal.
    m_state = PeerConnectionState::Closed;
    m_iceState = IceConnectionState::Closed;
}

void FakePeerConnection::emitCandidate(const IceCandidate &candidate)
{
    // A closed connection emits no candidates.
    if (!m_closed)
        emit iceCandidate(candidate);
}

// Remote tracks are parented to the connection and share the script. The remote stream is created
// on first need, and every later remote track added with a stream joins that same stream.
Track *FakePeerConnection::emitRemoteTrack(TrackKind kind, bool withStream)
{
    if (m_closed)
        return nullptr;
    auto *track = new FakeTrack(kind, QStringLiteral("remote-%1-%2").arg(kindName(kind)).arg(++m_serial), m_script,
                                true, this);
    TrackEvent event;
    event.track = track;
    if (withStream) {
        if (!m_remoteStream)
            m_remoteStream = new MediaStream(QStringLiteral("remote-stream"), this);
        m_remoteStream->addTrack(track);
        event.streams.append(m_remoteStream);
    }
    emit this->track(event);
    return track;
}

void FakePeerConnection::setConnectionState(PeerConnectionState state)
{
    // Nothing is emitted after close or for an unchanged state.
    if (m_closed || state == m_state)
        return;
    m_state = state;
    emit connectionStateChanged(state);
}

void FakePeerConnection::setIceConnectionState(IceConnectionState state)
{
    if (m_closed || state == m_iceState)
        return;
    m_iceState = state;
    emit iceConnectionStateChanged(state);
}

// --- FakeRenderer ------------------------------------------------------------

FakeRenderer::FakeRenderer(FakeScript *script, QObject *parent) : VideoRenderer(parent), m_script(script) {}

// A renderer without a script fails at once, without logging.
QCoro::Task<Status> FakeRenderer::initialize()
{
    if (!m_script)
        co_return Status::failure(QStringLiteral("engine gone"));
    QPointer self(this);
    const auto status = co_await m_script->run(QStringLiteral("initialize"), {});
    if (!self)
        co_return status;
    // A renderer disposed during the wait stays uninitialised.
    if (status && !disposed())
        setInitialized(true);
    co_return status;
}

// --- FakeEngine --------------------------------------------------------------

FakeEngine::FakeEngine(QObject *parent) : Engine(parent)
{
    // Two cameras by default, so switchCamera can succeed without any setup.
    m_cameras = {{QStringLiteral("front"), QStringLiteral("Front camera")},
                 {QStringLiteral("back"), QStringLiteral("Back camera")}};
}

QCoro::Task<Result<MediaStream *>> FakeEngine::getUserMedia(MediaConstraints constraints)
{
    QPointer self(this);
    // The constraints are recorded before the script runs, so failed requests are kept as well.
    m_requests.append(constraints);
    const auto status = co_await m_script.run(
        QStringLiteral("getUserMedia"),
        QStringLiteral("audio=%1 video=%2").arg(int(constraints.audio)).arg(int(constraints.video)));
    if (!self)
        co_return Result<MediaStream *>::failure(QStringLiteral("engine gone"));
    if (!status)
        co_return Result<MediaStream *>::failure(status.error);
    // The camera check comes after the script, so a scripted failure takes precedence over "no
    // camera".
    if (constraints.video && !m_hasCamera)
        co_return Result<MediaStream *>::failure(QStringLiteral("no camera"));
    // The stream has no parent and is kept in m_streams. Its tracks share its number, as in
    // local-3, mic-3 and cam-3.
    auto *stream = new MediaStream(QStringLiteral("local-%1").arg(++m_serial));
    if (constraints.audio)
        stream->addTrack(new FakeTrack(TrackKind::Audio, QStringLiteral("mic-%1").arg(m_serial), &m_script, false));
    if (constraints.video)
        stream->addTrack(new FakeTrack(TrackKind::Video, QStringLiteral("cam-%1").arg(m_serial), &m_script, false));
    m_streams.append(stream);
    co_return Result<MediaStream *>::success(stream);
}

// The script run is started without being awaited, and its result is ignored. Refusal still
// returns nullptr.
PeerConnection *FakeEngine::createPeerConnection(const Configuration &configuration, QObject *parent)
{
    m_script.run(QStringLiteral("createPeerConnection"), {});
    if (m_refuseConnections)
        return nullptr;
    auto *pc = new FakePeerConnection(configuration, &m_script, parent);
    m_connections.append(pc);
    return pc;
}

QCoro::Task<Status> FakeEngine::switchCamera(Track *track)
{
    QPointer self(this);
    QPointer<Track> t(track);
    const auto status = co_await m_script.run(QStringLiteral("switchCamera"), {});
    if (!self)
        co_return Status::failure(QStringLiteral("engine gone"));
    if (!status)
        co_return status;
    // The checks come in order: scripted failure, then track kind, then camera count.
    if (!t || t->kind() != TrackKind::Video)
        co_return Status::failure(QStringLiteral("not a video track"));
    if (m_cameras.size() < 2)
        co_return Status::failure(QStringLiteral("no other camera"));
    // Only FakeTracks count their switches.
    if (auto *fake = qobject_cast<FakeTrack *>(t.data()))
        ++fake->cameraSwitches;
    co_return Status::success();
}

VideoRenderer *FakeEngine::createRenderer(QObject *parent)
{
    return new FakeRenderer(&m_script, parent);
}

// Returns the newest connection that still exists, skipping deleted ones, or nullptr if none is
// left.
FakePeerConnection *FakeEngine::lastConnection() const
{
    for (auto it = m_connections.crbegin(); it != m_connections.crend(); ++it)
        if (*it)
            return it->data();
    return nullptr;
}

} // namespace palvo::rtc
