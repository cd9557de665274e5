// The group call service against a scripted Socket.IO server and the fake engine: who
// offers to whom, each member's signalling in its own order, members leaving, the ring,
// the server's refusals, and media of one call never reaching another.
#include "group_call_rig.h"

#include "toolkit/testing/overlay_driver.h"

#include <QTest>
#include <QSignalSpy>

using namespace calltest;
using namespace palvo::rtc;

namespace {

const QJsonObject kOffer{{"type", "offer"}, {"sdp", "v=0 offer"}};
const QJsonObject kAnswer{{"type", "answer"}, {"sdp", "v=0 answer"}};

QJsonObject candidate(const QString &line)
{
    return {{"type", "candidate"}, {"candidate", line}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}};
}

QStringList candidateLines(const FakePeerConnection *pc)
{
    QStringList lines;
    for (const auto &c : pc->addedCandidates())
        lines.append(c.candidate);
    return lines;
}

QStringList trackKinds(const FakePeerConnection *pc)
{
    QStringList kinds;
    for (const auto &t : pc->addedTracks())
        if (t)
            kinds.append(kindName(t->kind()));
    return kinds;
}

/// Opens the camera only when the script lets "camera" through; the microphone at once.
class SlowCameraEngine : public FakeEngine {
public:
    QCoro::Task<Result<MediaStream *>> getUserMedia(MediaConstraints constraints) override
    {
        QPointer self(this);
        if (constraints.video)
            co_await script()->run(QStringLiteral("camera"), {});
        if (!self)
            co_return Result<MediaStream *>::failure(QStringLiteral("gone"));
        co_return co_await FakeEngine::getUserMedia(constraints);
    }
};

} // namespace

class TestGroupCallService : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<GroupRig> m_rig;

    GroupRig &rig() { return *m_rig; }

private slots:
    void init()
    {
        m_rig = std::make_unique<GroupRig>(m_prefs);
        QVERIFY(rig().connectGroup());
    }
    void cleanup()
    {
        m_rig.reset();
        SoundService::instance()->setTimings(6000, 20000, 1500);
    }

    // The later joiner offers to everyone already there; those who were there answer.
    void joiningOrder()
    {
        auto &r = rig();
        QVERIFY(r.startGroup(true));
        QCOMPARE(r.sentOf("gcall_start").last(), (QJsonObject{{"groupId", kGroup}, {"video", true}}));
        QVERIFY(r.group->pageOpen());
        QVERIFY(r.confirm(true, {member(kAda, "Ada"), "not a member", member(kBea, "Bea")}));
        QTRY_COMPARE(r.signalTypesTo(kAda), QStringList{"offer"});
        QTRY_COMPARE(r.signalTypesTo(kBea), QStringList{"offer"});
        QCOMPARE(trackKinds(r.pcOf(kAda)), (QStringList{"audio", "video"}));

        // A newcomer is only named; its offer is answered.
        QVERIFY(r.peerEvent("gcall_peer_joined", kCem, "Cem"));
        QVERIFY(r.signalTypesTo(kCem).isEmpty());
        QVERIFY(r.groupSignal(kCem, kOffer));
        QTRY_COMPARE(r.signalTypesTo(kCem), QStringList{"answer"});

        QStringList order;
        for (GroupPeer *p : r.group->peers())
            order << p->name;
        QCOMPARE(order, (QStringList{"Ada", "Bea", "Cem"}));
        QVERIFY(r.group->joined());
        QCOMPARE(r.group->groupId(), kGroup);
        QVERIFY(CallService::inGroupCall);
    }

    // An unknown sender gets a tile named by its phone; the announcement renames it.
    void unknownSenderIsRenamed()
    {
        auto &r = rig();
        QVERIFY(r.inCall(false));
        QVERIFY(r.groupSignal(kAda, kOffer));
        QTRY_VERIFY(r.group->peer(kAda));
        QCOMPARE(r.group->peer(kAda)->name, kAda);
        QVERIFY(r.peerEvent("gcall_peer_joined", kAda, "Ada"));
        QCOMPARE(r.group->peer(kAda)->name, QString("Ada"));
        QCOMPARE(r.group->peers().size(), 1);
    }

    // Candidates that come while a member's offer is being handled wait in that member's
    // queue and are added in order after the answer went out; another member's messages do
    // not wait for it; a failed message does not stop the next one.
    void perMemberQueues()
    {
        auto &r = rig();
        QVERIFY(r.inCall(false));
        r.script().hold("setRemoteDescription");
        QVERIFY(r.groupSignal(kAda, kOffer));
        QVERIFY(r.groupSignal(kAda, candidate("candidate:a1")));
        QVERIFY(r.groupSignal(kAda, candidate("candidate:a2")));
        // Bea's queue runs meanwhile: her candidate waits for her description, not for Ada.
        QVERIFY(r.groupSignal(kBea, candidate("candidate:b1")));
        QTRY_COMPARE(r.group->peer(kBea)->pendingCandidates.size(), 1);
        QVERIFY(r.pcOf(kAda));
        QVERIFY(candidateLines(r.pcOf(kAda)).isEmpty());
        QVERIFY(r.signalTypesTo(kAda).isEmpty());

        r.script().release("setRemoteDescription");
        QTRY_COMPARE(candidateLines(r.pcOf(kAda)), (QStringList{"candidate:a1", "candidate:a2"}));
        QTRY_COMPARE(r.signalTypesTo(kAda), QStringList{"answer"});
        const QStringList calls = r.script().calls();
        QVERIFY(calls.indexOf("setLocalDescription answer") < calls.indexOf("addCandidate candidate:a1"));

        // A malformed message and a refused one end only themselves.
        QVERIFY(r.groupSignal(kBea, {{"type", "offer"}, {"sdp", 5}}));
        r.script().fail("setRemoteDescription", "refused", 1);
        QVERIFY(r.groupSignal(kBea, kOffer));
        QVERIFY(r.groupSignal(kBea, kOffer));
        QTRY_COMPARE(r.signalTypesTo(kBea), QStringList{"answer"});
        QTRY_COMPARE(candidateLines(r.pcOf(kBea)), QStringList{"candidate:b1"});
        QCOMPARE(r.group->phase(), GroupCallPhase::active);
    }

    // Both sides offered before either heard the other. Our offer is "fake-offer-1"; both
    // sides keep the offer whose text sorts first, so exactly one of them answers.
    void crossingOffers_data()
    {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<bool>("oursStays");
        QTest::newRow("theirs sorts after ours") << "v=0 o=- 9" << true;
        QTest::newRow("theirs sorts first") << "a=0 o=- 1" << false;
    }
    void crossingOffers()
    {
        QFETCH(QString, theirs);
        QFETCH(bool, oursStays);
        auto &r = rig();
        QVERIFY(r.inCall(true, {member(kAda, "Ada")}));
        QTRY_COMPARE(r.signalTypesTo(kAda), QStringList{"offer"});
        QPointer<FakePeerConnection> first = r.pcOf(kAda);
        QCOMPARE(first->localDescription()->sdp, QString("fake-offer-1"));
        // Ada's first candidate may overtake her offer.
        QVERIFY(r.groupSignal(kAda, candidate("candidate:a0")));
        QVERIFY(r.groupSignal(kAda, {{"type", "offer"}, {"sdp", theirs}}));
        QVERIFY(r.groupSignal(kAda, candidate("candidate:a1")));
        if (oursStays) {
            // Theirs is dropped: Ada answers ours, on the connection that made it.
            QVERIFY(r.groupSignal(kAda, kAnswer));
            QTRY_VERIFY(first->remoteDescription());
            QCOMPARE(first->remoteDescription()->type, QString("answer"));
            QTRY_COMPARE(candidateLines(first), (QStringList{"candidate:a0", "candidate:a1"}));
            QCOMPARE(r.pcOf(kAda), first.data());
            QCOMPARE(r.engine().connections().size(), 1);
            QTest::qWait(50);
            QCOMPARE(r.signalTypesTo(kAda), QStringList{"offer"});
        } else {
            // Ours goes; a new connection with our tracks answers theirs.
            QTRY_COMPARE(r.signalTypesTo(kAda), (QStringList{"offer", "answer"}));
            QVERIFY(!first || first->isClosed());
            FakePeerConnection *second = r.pcOf(kAda);
            QVERIFY(second && second != first);
            QCOMPARE(second->remoteDescription()->sdp, theirs);
            QCOMPARE(trackKinds(second), (QStringList{"audio", "video"}));
            QTRY_COMPARE(candidateLines(second), (QStringList{"candidate:a0", "candidate:a1"}));
            // Our dropped offer is never answered; a stray answer does not undo the call.
            QVERIFY(r.groupSignal(kAda, kAnswer));
            QTest::qWait(50);
            QCOMPARE(r.pcOf(kAda), second);
            QCOMPARE(second->remoteDescription()->type, QString("offer"));
        }
        QCOMPARE(r.group->phase(), GroupCallPhase::active);
    }

    // A member's offer that came before ours went out is answered, and ours is not made.
    void theirOfferBeforeOurs()
    {
        auto &r = rig();
        QVERIFY(r.startGroup(true));
        QVERIFY(r.groupSignal(kAda, kOffer));
        QTRY_COMPARE(r.signalTypesTo(kAda), QStringList{"answer"});
        QVERIFY(r.confirm(true, {member(kAda, "Ada")}));
        QTest::qWait(50);
        QCOMPARE(r.signalTypesTo(kAda), QStringList{"answer"});
        QCOMPARE(r.engine().connections().size(), 1);
        QCOMPARE(r.group->peers().size(), 1);
    }

    // A member who leaves loses the tile at once and the connection 400 ms (here less) later.
    void peerLeftThenReleased()
    {
        auto &r = rig();
        QVERIFY(r.inCall(true, {member(kAda, "Ada"), member(kBea, "Bea")}));
        QTRY_VERIFY(r.pcOf(kAda) && r.pcOf(kAda)->localDescription());
        QPointer<FakePeerConnection> pc = r.pcOf(kAda);
        QPointer<GroupPeer> ada = r.group->peer(kAda);
        QPointer<VideoRenderer> renderer = ada->renderer;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(r.peerEvent("gcall_peer_left", kAda));
        QCOMPARE(r.group->peers().size(), 1);
        QVERIFY(!r.group->peer(kAda));
        QVERIFY(!pc->isClosed());
        QTRY_VERIFY(!pc || pc->isClosed());
        QVERIFY(clock.elapsed() >= shortGroupTimings().releaseMs - 20);
        QTRY_VERIFY(!renderer || renderer->disposed());
        // Late messages of the member who left do nothing.
        QVERIFY(r.groupSignal(kBea, kAnswer));
        QVERIFY(r.peerEvent("gcall_peer_left", kCem)); // never in the call: nothing
        QCOMPARE(r.group->peers().size(), 1);
    }

    // A member's connection state shows on its record.
    void memberConnection()
    {
        auto &r = rig();
        QVERIFY(r.inCall(true, {member(kAda, "Ada")}));
        QTRY_VERIFY(r.pcOf(kAda));
        GroupPeer *ada = r.group->peer(kAda);
        r.pcOf(kAda)->setConnectionState(PeerConnectionState::Connected);
        QVERIFY(ada->connected);
        r.pcOf(kAda)->setConnectionState(PeerConnectionState::Failed);
        QVERIFY(!ada->connected);
        QCOMPARE(r.group->phase(), GroupCallPhase::active); // neither rebuilt nor ended
        QCOMPARE(r.engine().connections().size(), 1);
    }

    // A video track that comes before the member's renderer is ready is shown once it is.
    void trackBeforeRendererReady()
    {
        auto &r = rig();
        QVERIFY(r.startGroup(true));
        r.script().hold("initialize");
        QVERIFY(r.confirm(true, {member(kAda, "Ada")}));
        QTRY_VERIFY(r.pcOf(kAda) && r.pcOf(kAda)->localDescription());
        GroupPeer *ada = r.group->peer(kAda);
        QVERIFY(!ada->rendererReady);
        r.pcOf(kAda)->emitRemoteTrack(TrackKind::Video);
        r.script().release("initialize");
        QTRY_VERIFY(ada->rendererReady);
        QTRY_VERIFY(ada->hasVideo);
        QVERIFY(ada->renderer->srcObject());
    }

    // "gcall_state": the ring starts on the first inactive -> active change while nothing
    // else runs, and stops on an inactive state or any state while in a call.
    void ring_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("sound");
        QTest::newRow("a call starts") << QStringList{"on"} << "gring";
        QTest::newRow("it ends") << QStringList{"on", "off"} << "";
        QTest::newRow("another group ends") << QStringList{"on", "otherOff"} << "";
        QTest::newRow("still active: no new ring") << QStringList{"on", "silence", "on"} << "";
        QTest::newRow("active again after it ended") << QStringList{"on", "off", "on"} << "gring";
        QTest::newRow("while in a group call") << QStringList{"inCall", "on"} << "";
        QTest::newRow("while a call rings here") << QStringList{"ringing", "on"} << "ring";
        QTest::newRow("rings 20 s at most") << QStringList{"shortRing", "on", "wait"} << "";
    }
    void ring()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, sound);
        auto &r = rig();
        auto *sounds = SoundService::instance();
        for (const QString &s : steps) {
            if (s == "on")
                QVERIFY(r.state("5", true));
            else if (s == "off")
                QVERIFY(r.state("5", false, 0));
            else if (s == "otherOff")
                QVERIFY(r.state("6", false, 0));
            else if (s == "silence")
                sounds->stopCallSound();
            else if (s == "inCall")
                QVERIFY(r.startGroup(false));
            else if (s == "ringing")
                QVERIFY(r.ring(false));
            else if (s == "shortRing")
                sounds->setTimings(6000, 150, 1500);
            else if (s == "wait")
                QTRY_VERIFY_WITH_TIMEOUT(sounds->callSound().isEmpty(), 3000);
        }
        QCOMPARE(sounds->callSound(), sound);
        QCOMPARE(r.group->infoFor("5").active, steps.last() != "off" && steps.contains("on"));
    }

    void stateIsKeptPerGroup()
    {
        auto &r = rig();
        QCOMPARE(r.group->infoFor("5"), GroupCallInfo{});
        QSignalSpy changes(r.group.get(), &GroupCallService::changed);
        QVERIFY(r.deliver("gcall_state", QJsonObject{{"groupId", 5}, {"active", true}, {"video", "true"}, {"count", 2.7}}));
        QCOMPARE(r.group->infoFor("5"), (GroupCallInfo{true, false, 2}));
        QCOMPARE(changes.size(), 1);
        QVERIFY(r.deliver("gcall_state", "not an object"));
        QCOMPARE(r.group->callInfos().size(), 1);
        r.group->requestStatus("5");
        QVERIFY(r.waitSentOf("gcall_status", 1));
        QCOMPARE(r.sentOf("gcall_status").last(), (QJsonObject{{"groupId", "5"}}));
    }

    // What the server said of each group may be out of date once the connection was lost
    // (a restarted server has no calls): each group heard of is asked again on the next
    // connection, and an answer that a known call still runs rings no second time.
    void statesAreAskedAgainAfterAReconnection()
    {
        auto &r = rig();
        QVERIFY(r.state("5", true, 2));
        QVERIFY(r.state("6", true, 1));
        SoundService::instance()->stopCallSound();
        QVERIFY(r.sentOf("gcall_status").isEmpty());
        r.client->close();
        QTRY_VERIFY(!r.client->connected());
        r.client->open();
        QTRY_VERIFY(r.client->connected());
        QVERIFY(r.waitSentOf("gcall_status", 2));
        QStringList asked;
        for (const QJsonObject &p : r.sentOf("gcall_status"))
            asked.append(p.value("groupId").toString());
        asked.sort();
        QCOMPARE(asked, (QStringList{"5", "6"}));
        QVERIFY(r.state("5", false, 0));
        QVERIFY(r.state("6", true, 1));
        QVERIFY(!r.group->infoFor("5").active);
        QVERIFY(r.group->infoFor("6").active);
        QCOMPARE(SoundService::instance()->callSound(), QString());
    }

    // Started as video, confirmed as a voice call: the camera goes off before any offer.
    void voiceConfirmationStopsTheCamera()
    {
        auto &r = rig();
        QVERIFY(r.startGroup(true));
        QVERIFY(r.group->hasCamera());
        Track *camera = r.group->localStream()->videoTracks().first();
        QPointer<Track> cam(camera);
        QVERIFY(r.confirm(false, {member(kAda, "Ada")}));
        QVERIFY(!r.group->video());
        QVERIFY(!r.group->camOn());
        QVERIFY(!r.group->hasCamera());
        QTRY_COMPARE(r.signalTypesTo(kAda), QStringList{"offer"});
        QCOMPARE(trackKinds(r.pcOf(kAda)), QStringList{"audio"});
        QTRY_VERIFY(!cam || cam->ended());
        // An answerer adds no camera either.
        QVERIFY(r.groupSignal(kBea, kOffer));
        QTRY_COMPARE(r.signalTypesTo(kBea), QStringList{"answer"});
        QCOMPARE(trackKinds(r.pcOf(kBea)), QStringList{"audio"});
        QVERIFY(r.group->localRenderer()->latestFrame().isNull());
    }

    // A voice call never asks for the camera; confirmed as video, it receives video.
    void voiceJoinOfAVideoCall()
    {
        auto &r = rig();
        QVERIFY(r.startGroup(false));
        for (const auto &request : r.engine().requests())
            QVERIFY(!request.video);
        QVERIFY(r.confirm(true, {member(kAda, "Ada")}));
        QVERIFY(r.group->video());
        QTRY_COMPARE(r.signalTypesTo(kAda), QStringList{"offer"});
        const QStringList calls = r.script().calls();
        QVERIFY(calls.contains("addTransceiver video recvonly"));
        QVERIFY(calls.indexOf("addTransceiver video recvonly") < calls.indexOf("createOffer"));
    }

    // A video call on a machine without camera goes on with audio and says so.
    void videoWithoutCamera()
    {
        auto &r = rig();
        r.engine().setHasCamera(false);
        QVERIFY(r.startGroup(true));
        QTRY_COMPARE(tk::testing::bottomMessage(), QString("No camera available. You will see others and send audio only"));
        QVERIFY(!r.group->camOn());
        QCOMPARE(r.engine().requests().size(), 2);
    }

    // Leaving: "gcall_leave" with the group, idle 200 ms (here less) later, the members'
    // connections closed after the release delay.
    void leaving()
    {
        auto &r = rig();
        QVERIFY(r.inCall(false, {member(kAda, "Ada")}));
        QTRY_VERIFY(r.pcOf(kAda));
        QPointer<FakePeerConnection> pc = r.pcOf(kAda);
        QPointer<MediaStream> local = r.group->localStream();
        r.group->leave();
        QCOMPARE(r.group->phase(), GroupCallPhase::ended);
        QVERIFY(r.waitSentOf("gcall_leave", 1));
        QCOMPARE(r.sentOf("gcall_leave").last(), (QJsonObject{{"groupId", kGroup}}));
        QVERIFY(r.group->peers().isEmpty());
        QVERIFY(!r.group->localStream());
        QVERIFY(!pc->isClosed());
        QVERIFY(r.waitGroupPhase(GroupCallPhase::idle));
        QVERIFY(!CallService::inGroupCall);
        QTRY_VERIFY(!pc || pc->isClosed());
        QTRY_VERIFY(!local);
        QVERIFY(!r.group->pageOpen());
    }

    // The server's refusals and errors: before the join they end the call with their text.
    void serverErrors_data()
    {
        QTest::addColumn<bool>("afterJoin");
        QTest::addColumn<QJsonValue>("payload");
        QTest::addColumn<QString>("reason"); // ended with; empty: the call goes on
        QTest::addColumn<QString>("toast");
        QTest::newRow("the fifth person") << false << QJsonValue(QJsonObject{{"message", "Maximum 4 people in a call"}})
                                          << "Maximum 4 people in a call" << "";
        QTest::newRow("no message") << false << QJsonValue(QJsonObject{}) << "Could not join the call" << "";
        QTest::newRow("not an object") << false << QJsonValue("boom") << "Could not join the call" << "";
        QTest::newRow("after the join") << true << QJsonValue(QJsonObject{{"message", "Slow network"}}) << ""
                                        << "Slow network";
        QTest::newRow("after the join, empty") << true << QJsonValue(QJsonObject{{"message", QJsonValue()}}) << ""
                                               << "";
    }
    void serverErrors()
    {
        QFETCH(bool, afterJoin);
        QFETCH(QJsonValue, payload);
        QFETCH(QString, reason);
        QFETCH(QString, toast);
        auto &r = rig();
        r.group->join(kGroup, "Hikers", true);
        QVERIFY(r.waitSentOf("gcall_join", 1));
        QCOMPARE(r.sentOf("gcall_join").last(), (QJsonObject{{"groupId", kGroup}}));
        if (afterJoin)
            QVERIFY(r.confirm(true));
        QVERIFY(r.deliver("gcall_error", payload));
        if (reason.isEmpty()) {
            QCOMPARE(r.group->phase(), GroupCallPhase::active);
            if (!toast.isEmpty())
                QTRY_COMPARE(tk::testing::bottomMessage(), toast);
            return;
        }
        QCOMPARE(r.group->phase(), GroupCallPhase::ended);
        QCOMPARE(r.group->endReason(), reason);
        QVERIFY(!r.group->localStream());
        QVERIFY(r.waitGroupPhase(GroupCallPhase::idle));
    }

    // Taken out of the group while in its call: the server says nothing more about the call.
    void removedFromTheGroup()
    {
        auto &r = rig();
        QVERIFY(r.inCall(true, {member(kAda, "Ada")}));
        QVERIFY(r.deliver("group_removed", QJsonObject{{"id", 99}}));
        QCOMPARE(r.group->phase(), GroupCallPhase::active);
        QVERIFY(r.deliver("group_removed", QJsonObject{{"id", kGroup.toInt()}}));
        QCOMPARE(r.group->phase(), GroupCallPhase::ended);
        QCOMPARE(r.group->endReason(), QString("Call ended"));
        QVERIFY(r.sentOf("gcall_leave").isEmpty());
        QVERIFY(r.waitGroupPhase(GroupCallPhase::idle));
    }

    void connectionLost()
    {
        auto &r = rig();
        QVERIFY(r.inCall(false));
        r.client->dispose();
        QTRY_COMPARE(r.group->phase(), GroupCallPhase::ended);
        QCOMPARE(r.group->endReason(), QString("Connection lost"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("a call rings") << "ringing" << "Another call is in progress";
        QTest::newRow("the last call still shows its end") << "ended" << "A group call is in progress";
        QTest::newRow("offline") << "offline" << "Not connected to the server";
    }
    void refusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        auto &r = rig();
        if (situation == "ringing") {
            QVERIFY(r.ring(false));
        } else if (situation == "ended") {
            QVERIFY(r.startGroup(false));
            QVERIFY(r.deliver("gcall_error", QJsonObject{{"message", "Nope"}}));
        } else {
            r.client->close();
        }
        const GroupCallPhase before = r.group->phase();
        const int starts = int(r.sentOf("gcall_start").size());
        const int requests = int(r.engine().requests().size());
        r.group->start(kGroup, "Hikers", false);
        QTRY_COMPARE(tk::testing::bottomMessage(), message);
        QCOMPARE(r.group->phase(), before);
        QCOMPARE(r.engine().requests().size(), requests);
        QTest::qWait(50);
        QCOMPARE(r.sentOf("gcall_start").size(), starts);
    }

    // A stream that lands after its call was left is stopped by itself; the call that began
    // meanwhile keeps its own stream, even when that one came first.
    void lateStreamOfALeftCall()
    {
        auto &r = rig();
        SlowCameraEngine engine;
        r.group->setEngineForTesting(&engine);
        engine.script()->hold("camera");
        r.group->start(kGroup, "Hikers", true);
        QTRY_COMPARE(engine.script()->count("camera"), 1);
        r.group->leave();
        QVERIFY(r.waitGroupPhase(GroupCallPhase::idle));
        QVERIFY(r.startGroup(false)); // a voice call: its microphone opens at once
        MediaStream *mine = r.group->localStream();
        QVERIFY(mine);
        engine.script()->release("camera");
        QTRY_COMPARE(engine.streams().size(), 2);
        QTest::qWait(50);
        QCOMPARE(r.group->localStream(), mine);
        QCOMPARE(r.group->localRenderer()->srcObject(), mine);
        for (Track *t : mine->tracks())
            QVERIFY(!t->ended());
        // The late capture is off.
        for (const auto &stream : engine.streams()) {
            if (stream && stream != mine) {
                for (Track *t : stream->tracks())
                    QVERIFY(t->ended());
            }
        }
        r.group.reset();
    }

    // Media failure: the call ends with the text and never reaches the server.
    void mediaFailure()
    {
        auto &r = rig();
        r.script().fail("getUserMedia");
        r.group->start(kGroup, "Hikers", true);
        QTRY_COMPARE(r.group->phase(), GroupCallPhase::ended);
        QCOMPARE(r.group->endReason(), QString("Could not open the mic/camera"));
        QCOMPARE(r.engine().requests().size(), 2); // video, then audio only
        QVERIFY(r.sentOf("gcall_start").isEmpty());
    }

    void controls()
    {
        auto &r = rig();
        QVERIFY(r.inCall(true));
        MediaStream *local = r.group->localStream();
        r.group->toggleMic();
        QVERIFY(!r.group->micOn());
        QVERIFY(!local->audioTracks().first()->enabled());
        r.group->toggleCam();
        QVERIFY(!r.group->camOn());
        QVERIFY(!local->videoTracks().first()->enabled());
        r.group->switchCamera();
        QTRY_COMPARE(static_cast<FakeTrack *>(local->videoTracks().first())->cameraSwitches, 1);
        QCOMPARE(r.group->seconds() >= 0, true);
        QTRY_VERIFY(r.group->seconds() >= 2);
    }
};

QTEST_MAIN(TestGroupCallService)
#include "tst_group_call_service.moc"
