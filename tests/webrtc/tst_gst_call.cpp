// Two-peer calls through the GStreamer engine over loopback host candidates.
#include "gst_call_fixture.h"

#include <rtc/gst_facility.h>

#include <QSignalSpy>

using namespace calltest;

namespace {
constexpr int kConnectMs = 20000; // generous for a loaded two-core machine
constexpr int kMediaMs = 15000;

/// The "m=" sections of a description, each with its attribute lines.
QStringList mediaSections(const QString &sdp)
{
    QStringList out;
    const int first = sdp.indexOf(QLatin1String("\r\nm="));
    if (first < 0)
        return out;
    const auto parts = sdp.mid(first + 2).split(QLatin1String("\r\nm="));
    for (const auto &p : parts)
        out.append(out.isEmpty() ? p : QLatin1String("m=") + p);
    return out;
}
} // namespace

class TestGstCall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void callConnectsAndMediaFlows();
    void mutedAudioSendsSilence();
    void disabledVideoSendsBlack();
    void cameraSwitchWithoutRenegotiation();
    void receiveOnlyTransceiverGetsVideo();
    void closeReleasesSourcesAndDropsLateCallbacks();
    void disposeWithRunningTracksReleasesSources();
    void refusedDescriptionsAndCandidates();
    void groupMeshSharesOneCapture();
    void devicesMissingFailCleanly();
    void facilityPublishesTheEngine();
};

void TestGstCall::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("GST_DEBUG"))
        qputenv("GST_DEBUG", "0"); // quiet unless asked
    if (!GstEngine::elementsAvailable())
        QSKIP("GStreamer WebRTC elements are not installed");
}

void TestGstCall::callConnectsAndMediaFlows()
{
    Peer a, b;
    QVERIFY(a.open({true, true}));
    QVERIFY(b.open({true, true}));
    const QString offer = negotiate(a, b);
    QVERIFY(!offer.isEmpty());
    // What browsers need to read: Opus stereo on 111, VP8 on 96, one bundle, stream ids.
    QVERIFY(offer.contains(QLatin1String("a=rtpmap:111 OPUS/48000/2")));
    QVERIFY(offer.contains(QLatin1String("a=rtpmap:96 VP8/90000")));
    QVERIFY(offer.contains(QLatin1String("a=group:BUNDLE")));
    // Every m-line names the local stream, so the far side groups both tracks into one stream.
    const auto sections = mediaSections(offer);
    QCOMPARE(sections.size(), 2);
    for (const auto &m : sections)
        QVERIFY2(m.contains(QLatin1String(" msid:%1 ").arg(a.stream->id())), qPrintable(m));

    QTRY_VERIFY_WITH_TIMEOUT(connected(a) && connected(b), kConnectMs);
    QVERIFY(a.pc->iceConnectionState() == IceConnectionState::Connected ||
            a.pc->iceConnectionState() == IceConnectionState::Completed);
    QVERIFY(!a.states.contains(PeerConnectionState::Failed));

    // Trickled candidates: host candidates on loopback only, each naming its m-line.
    QVERIFY(!a.candidates.isEmpty());
    for (const auto &c : std::as_const(a.candidates)) {
        QVERIFY2(c.candidate.startsWith(QLatin1String("candidate:")), qPrintable(c.candidate));
        QVERIFY2(c.candidate.contains(QLatin1String(" 127.0.0.1 ")), qPrintable(c.candidate));
        QVERIFY(c.sdpMLineIndex.has_value());
        QVERIFY(c.sdpMid.has_value());
    }

    // One remote stream per connection, carrying both tracks.
    QTRY_COMPARE_WITH_TIMEOUT(b.tracks.size(), 2, kMediaMs);
    for (const auto &e : std::as_const(b.tracks)) {
        QCOMPARE(e.streams.size(), 1);
        QCOMPARE(e.streams[0], b.tracks[0].streams[0]);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!b.remoteView->latestFrame().isNull(), kMediaMs);
    QCOMPARE(b.remoteView->latestFrame().size(), QSize(320, 240));
    QTRY_VERIFY_WITH_TIMEOUT(!a.remoteView->latestFrame().isNull(), kMediaMs);
    auto *audio = b.remote(TrackKind::Audio);
    QVERIFY(audio);
    QTRY_VERIFY_WITH_TIMEOUT(audio->peak() > 2000, kMediaMs);
    // The local preview shows what is sent.
    QTRY_VERIFY_WITH_TIMEOUT(!a.local(TrackKind::Video)->latestFrame().isNull(), kMediaMs);
}

void TestGstCall::mutedAudioSendsSilence()
{
    Peer a, b;
    QVERIFY(a.open({true, false}));
    QVERIFY(b.open({true, false}));
    QVERIFY(!negotiate(a, b).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(b.remote(TrackKind::Audio), kConnectMs);
    auto *remote = b.remote(TrackKind::Audio);
    QTRY_VERIFY_WITH_TIMEOUT(remote->peak() > 2000, kMediaMs);

    a.local(TrackKind::Audio)->setEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(peakOver(remote, 500) < 100, kMediaMs);
    QVERIFY(connected(a)); // silence keeps the stream going: no renegotiation, no drop

    a.local(TrackKind::Audio)->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(remote->peak() > 2000, kMediaMs);
}

void TestGstCall::disabledVideoSendsBlack()
{
    Peer a, b;
    QVERIFY(a.open({true, true}));
    QVERIFY(b.open({true, true}));
    QVERIFY(!negotiate(a, b).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!b.remoteView->latestFrame().isNull(), kConnectMs + kMediaMs);
    QTRY_VERIFY_WITH_TIMEOUT(centreColour(b.remoteView->latestFrame()).value() > 100, kMediaMs);

    a.local(TrackKind::Video)->setEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(centreColour(b.remoteView->latestFrame()).value() < 30, kMediaMs);
    QTRY_VERIFY_WITH_TIMEOUT(centreColour(a.local(TrackKind::Video)->latestFrame()).value() < 30, kMediaMs);

    a.local(TrackKind::Video)->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(centreColour(b.remoteView->latestFrame()).value() > 100, kMediaMs);
}

void TestGstCall::cameraSwitchWithoutRenegotiation()
{
    Peer a, b;
    QVERIFY(a.open({true, true}));
    QVERIFY(b.open({true, true}));
    QCOMPARE(a.engine->listCameras().size(), 2);
    QVERIFY(!negotiate(a, b).isEmpty());
    // Test camera 1 shows colour bars (green in the middle), test camera 2 is plain blue.
    const auto isBlue = [](QColor c) { return c.blue() > 150 && c.red() < 80 && c.green() < 80; };
    QTRY_VERIFY_WITH_TIMEOUT(!b.remoteView->latestFrame().isNull(), kConnectMs + kMediaMs);
    QVERIFY(!isBlue(centreColour(b.remoteView->latestFrame())));

    QVERIFY(QCoro::waitFor(a.engine->switchCamera(a.local(TrackKind::Video))).ok);
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(centreColour(b.remoteView->latestFrame())), kMediaMs);
    QVERIFY(connected(a) && connected(b));
    QCOMPARE(a.engine->sourceCount(), 2); // the first camera was released

    // Back to the first camera; an audio track cannot be switched.
    QVERIFY(QCoro::waitFor(a.engine->switchCamera(a.local(TrackKind::Video))).ok);
    QTRY_VERIFY_WITH_TIMEOUT(!isBlue(centreColour(b.remoteView->latestFrame())), kMediaMs);
    QVERIFY(!QCoro::waitFor(a.engine->switchCamera(a.local(TrackKind::Audio))).ok);
}

void TestGstCall::receiveOnlyTransceiverGetsVideo()
{
    // A group member without a camera offers audio plus a receive-only video slot.
    Peer a, b;
    QVERIFY(a.open({true, false}));
    QVERIFY(QCoro::waitFor(a.pc->addTransceiver(TrackKind::Video, TransceiverDirection::RecvOnly)).ok);
    QVERIFY(b.open({true, true}));
    const QString offer = negotiate(a, b);
    QVERIFY(offer.contains(QLatin1String("a=recvonly")));
    QTRY_VERIFY_WITH_TIMEOUT(!a.remoteView->latestFrame().isNull(), kConnectMs + kMediaMs);
    QTRY_VERIFY_WITH_TIMEOUT(b.remote(TrackKind::Audio), kMediaMs);
    QVERIFY(!b.remote(TrackKind::Video)); // nothing is sent on a receive-only slot
}

void TestGstCall::closeReleasesSourcesAndDropsLateCallbacks()
{
    Peer a, b;
    QVERIFY(a.open({true, true}));
    QVERIFY(b.open({true, true}));
    QCOMPARE(a.engine->sourceCount(), 2);
    QVERIFY(!negotiate(a, b).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(connected(a) && connected(b), kConnectMs);

    QSignalSpy states(a.pc, &PeerConnection::connectionStateChanged);
    QSignalSpy tracks(a.pc, &PeerConnection::track);
    a.pc->close();
    QCOMPARE(a.pc->connectionState(), PeerConnectionState::Closed);
    for (auto *t : a.stream->tracks())
        QVERIFY(QCoro::waitFor(t->stop()).ok);
    a.stream->dispose();
    QCoro::waitFor(a.engine->drain());
    QCOMPARE(a.engine->sourceCount(), 0);
    QTest::qWait(500);
    QCOMPARE(states.size(), 0);
    QCOMPARE(tracks.size(), 0);
    // Operations on a closed connection fail at once instead of hanging.
    QVERIFY(!QCoro::waitFor(a.pc->createOffer()).ok());
    QVERIFY(!QCoro::waitFor(a.pc->addCandidate({QStringLiteral("candidate:x"), {}, 0})).ok);
}

void TestGstCall::disposeWithRunningTracksReleasesSources()
{
    // The services dispose a stream whose tracks may still run; the stops outlive it.
    GstEngine engine(testOptions());
    auto media = QCoro::waitFor(engine.getUserMedia({true, true}));
    QVERIFY(media.ok());
    QPointer<MediaStream> stream = *media.value;
    QCOMPARE(engine.sourceCount(), 2);
    stream->dispose();
    QTRY_VERIFY(!stream);
    QCoro::waitFor(engine.drain());
    QCOMPARE(engine.sourceCount(), 0);
}

void TestGstCall::refusedDescriptionsAndCandidates()
{
    Peer a;
    QVERIFY(a.open({true, false}));
    QVERIFY(!QCoro::waitFor(a.pc->setRemoteDescription({QStringLiteral("offer"), QStringLiteral("garbage")})).ok);
    QVERIFY(!QCoro::waitFor(a.pc->setRemoteDescription({QStringLiteral("pranswer"), QStringLiteral("v=0")})).ok);
    // An answer without an offer of ours is refused by webrtcbin.
    Peer b;
    QVERIFY(b.open({true, false}));
    auto offer = QCoro::waitFor(b.pc->createOffer());
    QVERIFY(offer.ok());
    QVERIFY(!QCoro::waitFor(a.pc->setRemoteDescription({QStringLiteral("answer"), offer.value->sdp})).ok);
    QVERIFY(QCoro::waitFor(a.pc->setRemoteDescription(*offer.value)).ok);
    // Once the remote description is known, a candidate must name one of its m-lines.
    QVERIFY(!QCoro::waitFor(a.pc->addCandidate({QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"),
                                                 QStringLiteral("nope"), std::nullopt}))
                 .ok);
    QVERIFY(QCoro::waitFor(a.pc->addCandidate({QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"),
                                                QStringLiteral("audio0"), std::nullopt}))
                .ok);
}

void TestGstCall::groupMeshSharesOneCapture()
{
    // One member (a) talks to two others over two connections from one capture.
    Peer a, b, c;
    QVERIFY(a.open({true, true}));
    QVERIFY(b.open({true, true}));
    QVERIFY(c.open({true, true}));
    QPointer<PeerConnection> second = a.engine->createPeerConnection({}, nullptr);
    QVERIFY(second);
    for (auto *t : a.stream->tracks())
        QVERIFY(QCoro::waitFor(second->addTrack(t, a.stream)).ok);
    QVERIFY(!negotiate(a, b).isEmpty());
    // The second connection of a, negotiated with c by hand.
    QObject::connect(second, &PeerConnection::iceCandidate, c.pc, [&c](const IceCandidate &x) { c.pc->addCandidate(x); });
    QObject::connect(c.pc, &PeerConnection::iceCandidate, second, [second](const IceCandidate &x) { second->addCandidate(x); });
    auto offer = QCoro::waitFor(second->createOffer());
    QVERIFY(offer.ok());
    QVERIFY(QCoro::waitFor(second->setLocalDescription(*offer.value)).ok);
    QVERIFY(QCoro::waitFor(c.pc->setRemoteDescription(*offer.value)).ok);
    auto answer = QCoro::waitFor(c.pc->createAnswer());
    QVERIFY(answer.ok());
    QVERIFY(QCoro::waitFor(c.pc->setLocalDescription(*answer.value)).ok);
    QVERIFY(QCoro::waitFor(second->setRemoteDescription(*answer.value)).ok);

    QTRY_VERIFY_WITH_TIMEOUT(!b.remoteView->latestFrame().isNull(), kConnectMs + kMediaMs);
    QTRY_VERIFY_WITH_TIMEOUT(!c.remoteView->latestFrame().isNull(), kConnectMs + kMediaMs);
    QCOMPARE(a.engine->sourceCount(), 2); // one microphone and one camera for both

    // A member leaves: the other connection keeps its picture and sound.
    a.pc->close();
    QCoro::waitFor(a.engine->drain());
    QTRY_VERIFY_WITH_TIMEOUT(c.remote(TrackKind::Audio), kMediaMs);
    auto *audio = c.remote(TrackKind::Audio);
    QTRY_VERIFY_WITH_TIMEOUT(peakOver(audio, 300) > 2000, kMediaMs);
    QTRY_VERIFY_WITH_TIMEOUT(c.pc->connectionState() == PeerConnectionState::Connected, kMediaMs);
    second->close();
    delete second.data();
}

void TestGstCall::devicesMissingFailCleanly()
{
    auto options = testOptions();
    options.testSources = false;
    GstEngine engine(options);
    if (!engine.listCameras().isEmpty())
        QSKIP("this machine has a camera");
    const auto video = QCoro::waitFor(engine.getUserMedia({true, true}));
    QVERIFY(!video.ok());
    QVERIFY(!video.error.isEmpty());
    // The microphone may or may not exist here; either way nothing is left running on failure.
    auto audio = QCoro::waitFor(engine.getUserMedia({true, false}));
    if (audio.ok()) {
        (*audio.value)->dispose();
    } else {
        QCoro::waitFor(engine.drain());
        QCOMPARE(engine.sourceCount(), 0);
    }
}

void TestGstCall::facilityPublishesTheEngine()
{
    std::unique_ptr<QObject> facility(createWebRtcFacility(nullptr));
    auto *rtc = qobject_cast<WebRtcFacility *>(facility.get());
    QVERIFY(rtc);
    QVERIFY(qobject_cast<GstEngine *>(rtc->engine()));
    QCOMPARE(rtc->engine(), rtc->engine());
}

QTEST_GUILESS_MAIN(TestGstCall)
#include "tst_gst_call.moc"
