// A peer that vanishes without a word: first "disconnected" once its media stops, then
// "failed" when ICE's keepalive checks time out (libnice needs about 50 s for that).
#include "gst_call_fixture.h"

using namespace calltest;

class TestGstVanish : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void vanishedPeerDisconnectsThenFails();
};

void TestGstVanish::initTestCase()
{
    if (!GstEngine::elementsAvailable())
        QSKIP("GStreamer WebRTC elements are not installed");
}

void TestGstVanish::vanishedPeerDisconnectsThenFails()
{
    auto options = testOptions();
    options.stallTimeoutMs = 3000;
    Peer a;
    a.engine = std::make_unique<GstEngine>(options);
    auto b = std::make_unique<Peer>();
    QVERIFY(a.open({true, true}));
    QVERIFY(b->open({true, true}));
    QVERIFY(!negotiate(a, *b).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(connected(a) && connected(*b), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(a.remote(TrackKind::Audio), 15000);
    QList<IceConnectionState> ice;
    connect(a.pc, &PeerConnection::iceConnectionStateChanged, a.pc,
            [&ice](IceConnectionState s) { ice.append(s); });

    // The far side's process is gone: its engine, sockets and all, with no hang-up.
    b.reset();
    QTRY_VERIFY_WITH_TIMEOUT(a.states.contains(PeerConnectionState::Disconnected), 15000);
    QVERIFY(ice.contains(IceConnectionState::Disconnected));
    QTRY_VERIFY_WITH_TIMEOUT(a.pc->connectionState() == PeerConnectionState::Failed, 90000);
    QCOMPARE(a.pc->iceConnectionState(), IceConnectionState::Failed);
}

QTEST_GUILESS_MAIN(TestGstVanish)
#include "tst_gst_vanish.moc"
