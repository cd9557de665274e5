// The renderer and stream plumbing of the shared interface, driven through the fake
// engine the call services' tests script.
#include <rtc/fake_engine.h>

#include <QSignalSpy>
#include <QTest>

using namespace palvo::rtc;

namespace {
// One colour over all 8x6 pixels, so reading (0,0) tells which pushed frame the renderer holds.
QImage solid(QColor c)
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(c);
    return img;
}
} // namespace

// Each slot builds its own FakeEngine, so no script, hold or device list carries from one case to
// the next.
class TestFakeEngine : public QObject {
    Q_OBJECT
private slots:
    void rendererFollowsFirstVideoTrack();
    void rendererPicksUpVideoAddedLater();
    void rendererDetachAndDispose();
    void disposeStopsLocalTracks();
    void scriptedFailuresCountDown();
    void heldOperationWaitsForRelease();
    void userMediaWithoutCamera();
    void switchCameraNeedsTwoCameras();
    void closedConnectionDropsLateResults();
};

void TestFakeEngine::rendererFollowsFirstVideoTrack()
{
    FakeEngine engine;
    auto stream = QCoro::waitFor(engine.getUserMedia({true, true}));
    QVERIFY(stream.ok());
    std::unique_ptr<MediaStream> owned(*stream.value);
    QCOMPARE(owned->audioTracks().size(), 1);
    QCOMPARE(owned->videoTracks().size(), 1);

    std::unique_ptr<VideoRenderer> renderer(engine.createRenderer(nullptr));
    QVERIFY(QCoro::waitFor(renderer->initialize()).ok);
    renderer->setSrcObject(owned.get());
    // The spy starts after setSrcObject, so only pushed frames are counted.
    QSignalSpy frames(renderer.get(), &VideoRenderer::frameChanged);
    auto *video = static_cast<FakeTrack *>(owned->videoTracks().first());
    video->pushFrame(solid(Qt::red));
    // Checked right after pushFrame with no event loop run, so frame delivery must be synchronous.
    QCOMPARE(frames.size(), 1);
    QCOMPARE(renderer->latestFrame().pixelColor(0, 0), QColor(Qt::red));
    // Frames of the audio track's neighbours never reach it; a second frame replaces the first.
    video->pushFrame(solid(Qt::blue));
    QCOMPARE(renderer->latestFrame().pixelColor(0, 0), QColor(Qt::blue));
}

void TestFakeEngine::rendererPicksUpVideoAddedLater()
{
    // Remote streams start with their first track (often audio); video may follow.
    FakeEngine engine;
    // Null parent: the unique_ptr below owns the connection.
    auto *pc = static_cast<FakePeerConnection *>(engine.createPeerConnection({}, nullptr));
    std::unique_ptr<PeerConnection> owned(pc);
    QList<TrackEvent> events;
    connect(pc, &PeerConnection::track, this, [&](const TrackEvent &e) { events.append(e); });
    pc->emitRemoteTrack(TrackKind::Audio);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].streams.size(), 1);

    VideoRenderer renderer;
    // Attached while the remote stream still holds only audio; the video track added afterwards
    // must reach the renderer.
    renderer.setSrcObject(events[0].streams[0]);
    auto *video = static_cast<FakeTrack *>(pc->emitRemoteTrack(TrackKind::Video));
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[1].streams[0], events[0].streams[0]); // one remote stream per connection
    video->pushFrame(solid(Qt::green));
    QCOMPARE(renderer.latestFrame().pixelColor(0, 0), QColor(Qt::green));

    // false yields a track event with no streams; the event list must show an empty stream list
    // for it.
    auto *bare = pc->emitRemoteTrack(TrackKind::Video, false);
    QVERIFY(bare);
    QVERIFY(events.last().streams.isEmpty());
}

void TestFakeEngine::rendererDetachAndDispose()
{
    FakeEngine engine;
    std::unique_ptr<MediaStream> stream(*QCoro::waitFor(engine.getUserMedia({true, true})).value);
    auto *video = static_cast<FakeTrack *>(stream->videoTracks().first());
    VideoRenderer renderer;
    renderer.setSrcObject(stream.get());
    video->pushFrame(solid(Qt::red));
    // The spy is placed after the red frame, so its count covers only what detaching emits.
    QSignalSpy frames(&renderer, &VideoRenderer::frameChanged);
    renderer.setSrcObject(nullptr);
    QCOMPARE(frames.size(), 1); // the view repaints to nothing
    QVERIFY(renderer.latestFrame().isNull());
    video->pushFrame(solid(Qt::blue));
    QVERIFY(renderer.latestFrame().isNull());

    renderer.setSrcObject(stream.get());
    // Reattaching shows the blue frame pushed while detached, with no new push.
    QCOMPARE(renderer.latestFrame().pixelColor(0, 0), QColor(Qt::blue)); // the newest frame at once
    // After dispose the renderer stays unusable: setSrcObject is ignored and initialize fails.
    renderer.dispose();
    QVERIFY(renderer.latestFrame().isNull());
    renderer.setSrcObject(stream.get());
    QVERIFY(!renderer.srcObject());
    QVERIFY(!QCoro::waitFor(renderer.initialize()).ok);

    // A stream deleted under the renderer leaves it empty, not dangling.
    VideoRenderer second;
    second.setSrcObject(stream.get());
    stream.reset();
    QVERIFY(!second.srcObject());
}

void TestFakeEngine::disposeStopsLocalTracks()
{
    FakeEngine engine;
    // Held raw, because dispose is expected to delete the stream.
    auto *stream = *QCoro::waitFor(engine.getUserMedia({true, true})).value;
    QPointer<MediaStream> guard(stream);
    QList<QPointer<Track>> tracks;
    for (auto *t : stream->tracks())
        tracks.append(t);
    stream->dispose();
    // One stop per track of the {true, true} stream; the script records each operation by name.
    QCOMPARE(engine.script()->count(QStringLiteral("stop")), 2);
    // QTRY because the deletion need not happen inside dispose.
    QTRY_VERIFY(!guard);
    for (const auto &t : tracks)
        QVERIFY(!t); // children of the stream
}

void TestFakeEngine::scriptedFailuresCountDown()
{
    FakeEngine engine;
    // Parented to the engine, which deletes it when the test ends.
    auto *pc = engine.createPeerConnection({}, &engine);
    // The count of 1 makes only the first setRemoteDescription fail with this message; the second
    // succeeds.
    engine.script()->fail(QStringLiteral("setRemoteDescription"), QStringLiteral("bad sdp"), 1);
    const auto first = QCoro::waitFor(pc->setRemoteDescription({QStringLiteral("offer"), QStringLiteral("x")}));
    QVERIFY(!first.ok);
    QCOMPARE(first.error, QStringLiteral("bad sdp"));
    QVERIFY(QCoro::waitFor(pc->setRemoteDescription({QStringLiteral("offer"), QStringLiteral("x")})).ok);
    const auto answer = QCoro::waitFor(pc->createAnswer());
    QVERIFY(answer.ok());
    QCOMPARE(answer.value->type, QStringLiteral("answer"));
    // The log keeps every scripted call in order, including the failed one. setRemoteDescription
    // entries carry the description type.
    QCOMPARE(engine.script()->calls(),
             QStringList({QStringLiteral("createPeerConnection"), QStringLiteral("setRemoteDescription offer"),
                          QStringLiteral("setRemoteDescription offer"), QStringLiteral("createAnswer")}));
}

void TestFakeEngine::heldOperationWaitsForRelease()
{
    FakeEngine engine;
    engine.script()->hold(QStringLiteral("getUserMedia"));
    bool finished = false;
    // The coroutine runs until the held getUserMedia and suspends there; task keeps it alive in
    // this scope.
    auto task = [](FakeEngine *e, bool *done) -> QCoro::Task<> {
        auto r = co_await e->getUserMedia({true, false});
        *done = true;
        if (r.ok())
            (*r.value)->dispose();
    }(&engine, &finished);
    // 20 ms of event loop shows that a held call does not finish by itself; requests lists the one
    // pending call.
    QTest::qWait(20);
    QVERIFY(!finished);
    QCOMPARE(engine.requests().size(), 1);
    engine.script()->release(QStringLiteral("getUserMedia"));
    QTRY_VERIFY(finished);
}

void TestFakeEngine::userMediaWithoutCamera()
{
    FakeEngine engine;
    // Without a camera, any request that includes video fails, while audio alone still succeeds.
    engine.setHasCamera(false);
    QVERIFY(!QCoro::waitFor(engine.getUserMedia({true, true})).ok());
    auto audio = QCoro::waitFor(engine.getUserMedia({true, false}));
    QVERIFY(audio.ok());
    (*audio.value)->dispose();
}

void TestFakeEngine::switchCameraNeedsTwoCameras()
{
    FakeEngine engine;
    std::unique_ptr<MediaStream> stream(*QCoro::waitFor(engine.getUserMedia({true, true})).value);
    auto *video = static_cast<FakeTrack *>(stream->videoTracks().first());
    // Switching works with the default camera list. An audio track, or a list of one camera, is
    // refused and leaves cameraSwitches at 1.
    QVERIFY(QCoro::waitFor(engine.switchCamera(video)).ok);
    QCOMPARE(video->cameraSwitches, 1);
    QVERIFY(!QCoro::waitFor(engine.switchCamera(stream->audioTracks().first())).ok);
    engine.setCameras({{QStringLiteral("only"), QStringLiteral("Only camera")}});
    QVERIFY(!QCoro::waitFor(engine.switchCamera(video)).ok);
    QCOMPARE(video->cameraSwitches, 1);
}

void TestFakeEngine::closedConnectionDropsLateResults()
{
    FakeEngine engine;
    auto *pc = static_cast<FakePeerConnection *>(engine.createPeerConnection({}, &engine));
    // Holding createOffer keeps it pending, so the connection can be closed with the operation in
    // flight.
    engine.script()->hold(QStringLiteral("createOffer"));
    std::optional<Result<SessionDescription>> result;
    auto task = [](PeerConnection *p, std::optional<Result<SessionDescription>> *out) -> QCoro::Task<> {
        *out = co_await p->createOffer();
    }(pc, &result);
    pc->close();
    engine.script()->release(QStringLiteral("createOffer"));
    // Released after close, the held offer resolves as a failure, not as a description.
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->ok());
    QSignalSpy states(pc, &PeerConnection::connectionStateChanged);
    // After close, forced states and new remote tracks emit nothing, and the state stays Closed.
    pc->setConnectionState(PeerConnectionState::Connected);
    pc->emitRemoteTrack(TrackKind::Video);
    QCOMPARE(states.size(), 0);
    QCOMPARE(pc->connectionState(), PeerConnectionState::Closed);
}

// QCoreApplication is enough, because nothing here draws to a screen.
QTEST_GUILESS_MAIN(TestFakeEngine)
#include "tst_fake_engine.moc"
