// The one-to-one call service against a scripted Socket.IO server and the fake engine:
// every way a call starts and ends, what goes out on the wire, the sounds, the history,
// and the media of one call never touching the next one's.
#include "call_rig.h"
#include "fake_host.h"
#include "core/app_host.h"

#include "calls/call_log.h"
#include "calls/call_page.h"
#include "toolkit/testing/overlay_driver.h"

#include <QTest>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace calltest;
using namespace palvo::rtc;

namespace {

const QJsonObject kOffer{{"type", "offer"}, {"sdp", "v=0 offer"}};
const QJsonObject kAnswer{{"type", "answer"}, {"sdp", "v=0 answer"}};

QJsonObject candidate(const QString &line, const QJsonValue &index = 0)
{
    return {{"type", "candidate"}, {"candidate", line}, {"sdpMid", "0"}, {"sdpMLineIndex", index}};
}

} // namespace

class TestCallService : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<Rig> m_rig;

    Rig &rig() { return *m_rig; }

    // One step of a scripted call; false when the step could not be carried out.
    bool step(const QString &s)
    {
        auto &r = rig();
        if (s == "call" || s == "videoCall") {
            r.service->startCall(kPeer, kPeerName, s == "videoCall");
            return QTest::qWaitFor([&] {
                return r.service->phase() == CallPhase::ended || r.sentNames().contains("call_invite");
            });
        }
        if (s == "ring")
            return r.ring(false);
        if (s == "videoRing")
            return r.ring(true);
        if (s == "accept") {
            r.service->accept();
            return true;
        }
        if (s == "hangUp") {
            r.service->hangUp();
            return true;
        }
        if (s == "reject") {
            r.service->reject();
            return true;
        }
        if (s == "accepted")
            return r.deliver("call_accepted", r.from());
        if (s == "rejected")
            return r.deliver("call_rejected", r.from());
        if (s == "ended")
            return r.deliver("call_ended", r.from());
        if (s == "offer")
            return r.deliver("call_signal", r.signal(kOffer));
        if (s == "answer")
            return r.deliver("call_signal", r.signal(kAnswer));
        if (s == "candidate")
            return r.deliver("call_signal",
                             r.signal(candidate("candidate:1 1 udp 1 127.0.0.1 5000 typ host")));
        if (s == "badSignal") // a candidate line that is a number
            return r.deliver("call_signal", r.signal({{"type", "candidate"}, {"candidate", 5}}));
        if (s == "busy")
            return r.deliver("call_unavailable", QJsonObject{{"reason", "busy"}});
        if (s == "offline")
            return r.deliver("call_unavailable", QJsonObject{{"reason", "offline"}});
        if (s == "noReason")
            return r.deliver("call_unavailable", QJsonObject{});
        if (s == "unavailableText")
            return r.deliver("call_unavailable", QJsonValue("busy"));
        if (s == "connected" || s == "iceConnected" || s == "iceCompleted" || s == "pcFailed" ||
            s == "iceFailed") {
            if (!r.pc())
                return false;
            if (s == "connected")
                r.pc()->setConnectionState(PeerConnectionState::Connected);
            else if (s == "iceConnected")
                r.pc()->setIceConnectionState(IceConnectionState::Connected);
            else if (s == "iceCompleted")
                r.pc()->setIceConnectionState(IceConnectionState::Completed);
            else if (s == "pcFailed")
                r.pc()->setConnectionState(PeerConnectionState::Failed);
            else
                r.pc()->setIceConnectionState(IceConnectionState::Failed);
            return true;
        }
        if (s == "disconnect") {
            r.client->dispose();
            return true;
        }
        if (s == "ringTimeout") // the ring times are 1.2 and 1.3 s
            return r.reached(CallPhase::ended, 10000);
        if (s == "mediaFails")
            r.script().fail("getUserMedia");
        else if (s == "offerFails")
            r.script().fail("createOffer");
        else if (s == "remoteRefused")
            r.script().fail("setRemoteDescription");
        else if (s == "candidateRefused")
            r.script().fail("addCandidate");
        else if (s == "noEngine")
            facilities::setForTesting(static_cast<WebRtcFacility *>(nullptr));
        else
            return false;
        return true;
    }

    // Every stream the engine handed out has been released and every connection closed.
    void verifyMediaReleased()
    {
        for (const auto &stream : rig().engine().streams())
            QTRY_VERIFY(!stream || stream->disposed());
        for (const auto &pc : rig().engine().connections())
            QVERIFY(!pc || pc->isClosed());
        QVERIFY(!rig().service->localStream());
        QVERIFY(!rig().service->peerConnection());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        const QString missing = FixtureServer::missingReason();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        tk::Navigator::setAnimationsEnabled(false);
    }

    void init()
    {
        m_rig = std::make_unique<Rig>(m_prefs);
        QVERIFY(rig().connect());
    }

    void cleanup()
    {
        // A released operation resumes its waiter through a queued signal: let that run
        // before the engine goes, or the waiting call would stay suspended for good.
        QCoreApplication::processEvents();
        m_rig.reset();
    }

    // Every way a call ends: the reason on screen, what went out first, the history entry.
    void endings_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("out");
        QTest::addColumn<bool>("ok");

        const QString invite = "call_invite", accept = "call_accept", reject = "call_reject",
                      end = "call_end", signal = "call_signal";
        QTest::newRow("caller hangs up while ringing")
            << QStringList{"call", "hangUp"} << "" << QStringList{invite, end} << true << false;
        QTest::newRow("caller hangs up a connected call")
            << QStringList{"videoCall", "accepted", "answer", "connected", "hangUp"} << ""
            << QStringList{invite, signal, end} << true << true;
        QTest::newRow("ICE completed counts as connected")
            << QStringList{"call", "accepted", "answer", "iceCompleted", "hangUp"} << ""
            << QStringList{invite, signal, end} << true << true;
        QTest::newRow("callee declines")
            << QStringList{"ring", "reject"} << "" << QStringList{reject} << false << false;
        QTest::newRow("callee misses the call: nothing sent")
            << QStringList{"ring", "ringTimeout"} << "" << QStringList{} << false << false;
        QTest::newRow("nobody answers")
            << QStringList{"call", "ringTimeout"} << "No answer" << QStringList{invite, end} << true << false;
        QTest::newRow("peer declines")
            << QStringList{"call", "rejected"} << "Call declined" << QStringList{invite} << true << false;
        QTest::newRow("peer ends a connected call")
            << QStringList{"ring", "accept", "offer", "iceConnected", "ended"} << "Call ended"
            << QStringList{accept, signal} << false << true;
        QTest::newRow("busy") << QStringList{"call", "busy"} << "Bea is busy" << QStringList{invite} << true
                              << false;
        QTest::newRow("offline") << QStringList{"call", "offline"} << "Bea is offline" << QStringList{invite}
                                 << true << false;
        QTest::newRow("unavailable without a reason reads as offline")
            << QStringList{"call", "noReason"} << "Bea is offline" << QStringList{invite} << true << false;
        QTest::newRow("unavailable that is not an object reads as offline")
            << QStringList{"call", "unavailableText"} << "Bea is offline" << QStringList{invite} << true
            << false;
        QTest::newRow("socket disposed during a call")
            << QStringList{"ring", "accept", "offer", "connected", "disconnect"} << "Connection lost"
            << QStringList{accept, signal} << false << true;
        QTest::newRow("connection failed") << QStringList{"call", "accepted", "pcFailed"} << "Connection lost"
                                           << QStringList{invite, signal, end} << true << false;
        QTest::newRow("ICE failed") << QStringList{"ring", "accept", "offer", "iceFailed"}
                                    << "Connection lost" << QStringList{accept, signal, end} << false
                                    << false;
        QTest::newRow("malformed signal")
            << QStringList{"ring", "accept", "badSignal"} << "Could not connect the call"
            << QStringList{accept, end} << false << false;
        QTest::newRow("offer refused")
            << QStringList{"remoteRefused", "ring", "accept", "offer"} << "Could not connect the call"
            << QStringList{accept, end} << false << false;
        QTest::newRow("offer cannot be made")
            << QStringList{"offerFails", "call", "accepted"} << "Could not connect the call"
            << QStringList{invite, end} << true << false;
        QTest::newRow("candidate refused after the description")
            << QStringList{"candidateRefused", "ring", "accept", "offer", "candidate"}
            << "Could not connect the call" << QStringList{accept, signal, end} << false << false;
        QTest::newRow("caller's media fails: nothing sent")
            << QStringList{"mediaFails", "call"} << "Could not open the mic/camera" << QStringList{} << true
            << false;
        QTest::newRow("callee's media fails: declined")
            << QStringList{"mediaFails", "ring", "accept"} << "Could not open the mic/camera"
            << QStringList{reject} << false << false;
        QTest::newRow("no engine for the caller")
            << QStringList{"noEngine", "call"} << "Could not open the mic/camera" << QStringList{} << true
            << false;
        QTest::newRow("no engine for the callee")
            << QStringList{"noEngine", "videoRing", "accept"} << "Could not open the mic/camera"
            << QStringList{reject} << false << false;
    }

    void endings()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, reason);
        QFETCH(QStringList, sent);
        QFETCH(bool, out);
        QFETCH(bool, ok);
        for (const auto &s : steps)
            QVERIFY2(step(s), qPrintable(s));
        QVERIFY(rig().reached(CallPhase::ended));
        QCOMPARE(rig().service->endReason(), reason);
        QTRY_COMPARE(rig().sentNames(), sent);
        for (const auto &e : rig().sent())
            QCOMPARE(e.value("payload").toObject().value("to").toString(), kPeer);
        const auto log = CallLog::all();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().value("phone").toString(), kPeer);
        QCOMPARE(log.first().value("name").toString(), kPeerName);
        QCOMPARE(log.first().value("out").toBool(), out);
        QCOMPARE(log.first().value("ok").toBool(), ok);
        verifyMediaReleased();
        QTRY_COMPARE(rig().service->phase(), CallPhase::idle);
    }

    // The wire format of what a placed and answered call sends.
    void payloadsOnTheWire()
    {
        QVERIFY(rig().placeAndAccept(true));
        QCOMPARE(rig().sent().at(0).value("payload").toObject(),
                 (QJsonObject{{"to", kPeer}, {"video", true}}));
        QCOMPARE(
            rig().sent().at(1).value("payload").toObject(),
            (QJsonObject{{"to", kPeer}, {"data", QJsonObject{{"type", "offer"}, {"sdp", "fake-offer-1"}}}}));
        QCOMPARE(rig().engine().requests().first().video, true);
        QCOMPARE(rig().pc()->configuration().iceServers.first().urls.size(), 2);
        // Every local track goes to the connection before the offer.
        const QStringList calls = rig().script().calls();
        QVERIFY(calls.indexOf("addTrack audio") >= 0 && calls.indexOf("addTrack video") >= 0);
        QVERIFY(calls.indexOf("addTrack video") < calls.indexOf("createOffer"));

        // Local candidates trickle out; the end-of-candidates marker does not.
        IceCandidate c;
        c.candidate = "candidate:1 1 udp 2 127.0.0.1 4000 typ host";
        c.sdpMid = "0";
        c.sdpMLineIndex = 0;
        rig().pc()->emitCandidate(c);
        rig().pc()->emitCandidate(IceCandidate{});
        QVERIFY(rig().waitSent(3));
        QTest::qWait(100);
        QCOMPARE(rig().sent().size(), 3);
        QCOMPARE(
            rig().lastSent().value("payload").toObject().value("data").toObject(),
            (QJsonObject{
                {"type", "candidate"}, {"candidate", c.candidate}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}));
    }

    // Candidates that come before the offer, or while it is being applied, wait for it and
    // are added right after it, before the answer is made.
    void candidatesWaitForTheOffer()
    {
        QVERIFY(rig().ringAndAccept(false));
        QVERIFY(rig().deliver("call_signal", rig().signal(candidate("candidate:early"))));
        rig().script().hold("setRemoteDescription");
        QVERIFY(rig().deliver("call_signal", rig().signal(kOffer)));
        QVERIFY(rig().deliver("call_signal", rig().signal(candidate("candidate:during", 0.0))));
        QVERIFY(rig().pc()->addedCandidates().isEmpty());
        rig().script().release("setRemoteDescription");
        QVERIFY(rig().waitSent(2)); // the answer
        const QStringList calls = rig().script().calls();
        const auto at = [&](const QString &c) { return calls.indexOf(c); };
        QVERIFY(at("setRemoteDescription offer") < at("addCandidate candidate:early"));
        QVERIFY(at("addCandidate candidate:early") < at("addCandidate candidate:during"));
        QVERIFY(at("addCandidate candidate:during") < at("createAnswer"));
        QCOMPARE(rig().pc()->addedCandidates().at(1).sdpMLineIndex, std::optional<int>(0));
        // Once the description is there a candidate is added at once.
        QVERIFY(rig().deliver("call_signal", rig().signal(candidate("candidate:late"))));
        QTRY_COMPARE(rig().pc()->addedCandidates().size(), 3);
        QCOMPARE(rig().service->phase(), CallPhase::connecting);
    }

    // A queued candidate the connection refuses is skipped; the call goes on.
    void refusedQueuedCandidateIsSkipped()
    {
        QVERIFY(rig().ringAndAccept(false));
        QVERIFY(rig().deliver("call_signal", rig().signal(candidate("candidate:bad"))));
        rig().script().fail("addCandidate", "unknown m-line", 1);
        QVERIFY(rig().deliver("call_signal", rig().signal(kOffer)));
        QTRY_COMPARE(rig().sentNames(), (QStringList{"call_accept", "call_signal"}));
        QCOMPARE(rig().service->phase(), CallPhase::connecting);
    }

    // Messages of other people, of no call, or of shapes the server never sends change nothing.
    void strangersAndOddShapesAreIgnored()
    {
        QVERIFY(rig().placeCall(false));
        QVERIFY(rig().deliver("call_ended", rig().from("4915559999")));
        QVERIFY(rig().deliver("call_rejected", QJsonValue("4915550002")));
        QVERIFY(rig().deliverRaw("call_accepted", QJsonArray{}));
        QVERIFY(rig().deliver("call_accepted", QJsonArray{rig().from()}));
        QVERIFY(rig().deliver("call_signal", QJsonObject{{"from", kPeer}, {"data", "offer"}}));
        QVERIFY(rig().deliver("call_signal", rig().signal({{"type", "renegotiate"}})));
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
        QCOMPARE(rig().sentNames(), QStringList{"call_invite"});
        // A phone sent as a number is the same peer.
        QVERIFY(rig().deliver("call_accepted", QJsonObject{{"from", 4915550002.0}}));
        QCOMPARE(rig().service->phase(), CallPhase::connecting);
        // Unavailable only counts while ringing out.
        QVERIFY(rig().deliver("call_unavailable", QJsonObject{{"reason", "busy"}}));
        QCOMPARE(rig().service->phase(), CallPhase::connecting);
        // A call_incoming that is no object rings nothing.
        rig().service->hangUp();
        QTRY_COMPARE(rig().service->phase(), CallPhase::idle);
        QVERIFY(rig().deliver("call_incoming", QJsonArray{kPeer}));
        QCOMPARE(rig().service->phase(), CallPhase::idle);
    }

    void incomingReading_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("video");
        QTest::newRow("as sent") << QJsonObject{{"from", kPeer}, {"name", "Bea"}, {"video", true}} << kPeer
                                 << "Bea" << true;
        QTest::newRow("null name shows the phone")
            << QJsonObject{{"from", kPeer}, {"name", QJsonValue::Null}, {"video", false}} << kPeer << kPeer
            << false;
        QTest::newRow("\"true\" is a voice call")
            << QJsonObject{{"from", kPeer}, {"video", "true"}} << kPeer << kPeer << false;
        QTest::newRow("a long phone as a number")
            << QJsonObject{{"from", 919876543210.0}, {"name", "Ravi"}} << "919876543210"
            << "Ravi" << false;
    }
    void incomingReading()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, peer);
        QFETCH(QString, name);
        QFETCH(bool, video);
        QVERIFY(rig().deliver("call_incoming", payload));
        QCOMPARE(rig().service->phase(), CallPhase::incoming);
        QCOMPARE(rig().service->peerPhone(), peer);
        QCOMPARE(rig().service->peerName(), name);
        QCOMPARE(rig().service->video(), video);
        QCOMPARE(rig().service->camOn(), video);
    }

    // A second invitation while one rings is ignored: nothing is sent and the first rings on.
    void secondInvitationIsIgnored()
    {
        QVERIFY(rig().ring(false));
        const int generation = rig().service->generation();
        QVERIFY(rig().deliver("call_incoming", QJsonObject{{"from", "4915557777"}, {"name", "Cem"}}));
        QCOMPARE(rig().service->peerPhone(), kPeer);
        QCOMPARE(rig().service->generation(), generation);
        QCOMPARE(rig().service->phase(), CallPhase::incoming);
        QTest::qWait(50);
        QVERIFY(rig().sent().isEmpty());
        // Ringing starts the engine but opens no device.
        QVERIFY(rig().rtc.asked > 0);
        QVERIFY(rig().engine().requests().isEmpty());
    }

    // During a group call an invitation is declined at once and nothing here changes.
    void invitationDuringGroupCallIsDeclined()
    {
        CallService::inGroupCall = true;
        QVERIFY(rig().deliver("call_incoming", QJsonObject{{"from", 919876543210.0}, {"video", true}}));
        QCOMPARE(rig().service->phase(), CallPhase::idle);
        QTRY_COMPARE(rig().sentNames(), QStringList{"call_reject"});
        QCOMPARE(rig().lastSent().value("payload").toObject(), (QJsonObject{{"to", "919876543210"}}));
        QCOMPARE(rig().root->navigator()->depth(), 1);
    }

    void refusedStarts_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("a call is active") << "active"
                                          << "Another call is in progress";
        QTest::newRow("a group call runs") << "group"
                                           << "Another call is in progress";
        QTest::newRow("socket not connected") << "offline"
                                              << "Not connected to the server";
    }
    void refusedStarts()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        if (situation == "active")
            QVERIFY(rig().ring(false));
        else if (situation == "group")
            CallService::inGroupCall = true;
        else
            rig().client->close();
        const CallPhase before = rig().service->phase();
        const int generation = rig().service->generation();
        rig().service->startCall("4915558888", "Dev", true);
        QTRY_COMPARE(tk::testing::bottomMessage(), message);
        QCOMPARE(rig().service->phase(), before);
        QCOMPARE(rig().service->generation(), generation);
        QVERIFY(rig().engine().requests().isEmpty());
    }

    // The return to idle: 200 ms after a quiet end, 1600 ms after one with a reason (here
    // shortened), and only when nothing newer happened. Read from when the service reported
    // each phase, not by looking at a fixed moment, which a busy machine makes late.
    void returnToIdle()
    {
        auto timings = shortTimings();
        timings.endedWithReasonMs = 1500; // well apart from the quiet 60 ms
        rig().service->setTimingsForTesting(timings);
        QVERIFY(rig().placeCall(false));
        rig().service->hangUp();
        QCOMPARE(rig().service->phase(), CallPhase::ended);
        QVERIFY(rig().waitPhase(CallPhase::idle));
        const double quiet = rig().lastStayMs(CallPhase::ended);
        QVERIFY2(quiet >= timings.endedQuietMs - 1 && quiet < timings.endedWithReasonMs,
                 qPrintable(QString::number(quiet)));

        QVERIFY(rig().placeCall(false));
        QVERIFY(step("rejected"));
        QVERIFY(rig().waitPhase(CallPhase::idle));
        const double withReason = rig().lastStayMs(CallPhase::ended);
        QVERIFY2(withReason >= timings.endedWithReasonMs - 1, qPrintable(QString::number(withReason)));
    }

    // A call placed during the ended phase of the last one runs on: the old return to idle
    // does nothing, and the open call page stays the one page.
    void newCallDuringEndedPhase()
    {
        // Times a busy machine cannot overrun: the ended phase outlasts the test's own steps,
        // and the new call's no-answer comes long after the old return to idle.
        auto timings = shortTimings();
        timings.endedWithReasonMs = 1500;
        timings.outgoingRingMs = 30000;
        rig().service->setTimingsForTesting(timings);
        QVERIFY(rig().placeCall(false));
        QVERIFY(step("rejected"));
        QCOMPARE(rig().service->phase(), CallPhase::ended);
        QTRY_VERIFY(rig().root->navigator()->depth() == 2);
        QPointer<QWidget> page = rig().root->navigator()->top();
        QVERIFY(qobject_cast<CallPage *>(page));
        rig().service->startCall(kPeer, kPeerName, true);
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
        // Past the old call's return to idle, before the new call's own no-answer time.
        QTest::qWait(timings.endedWithReasonMs + 100);
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
        QCOMPARE(rig().root->navigator()->depth(), 2);
        QCOMPARE(rig().root->navigator()->top(), page.data());
    }

    // Hanging up while the caller's media opens: when it comes it is released, and no
    // invitation goes out.
    void hangUpWhileMediaOpens()
    {
        rig().script().hold("getUserMedia");
        rig().service->startCall(kPeer, kPeerName, true);
        QCOMPARE(rig().script().count("getUserMedia"), 1);
        rig().service->hangUp();
        QCOMPARE(rig().service->phase(), CallPhase::ended);
        rig().script().release("getUserMedia");
        QTRY_VERIFY(!rig().engine().streams().isEmpty());
        verifyMediaReleased();
        QTest::qWait(100);
        QCOMPARE(rig().sentNames(), QStringList{"call_end"});
        QVERIFY(rig().engine().connections().isEmpty());
    }

    // The same while the callee's media opens after accepting.
    void rejectedWhileAcceptedMediaOpens()
    {
        QVERIFY(rig().ring(true));
        rig().script().hold("addTrack");
        rig().service->accept();
        QTRY_COMPARE(rig().script().count("addTrack"), 1);
        QVERIFY(step("ended"));
        QCOMPARE(rig().service->endReason(), QString("Call ended"));
        rig().script().release("addTrack");
        verifyMediaReleased();
        QTest::qWait(100);
        QVERIFY(!rig().sentNames().contains("call_accept"));
    }

    // A new call that starts while the last call's media is still closing keeps its own
    // media: the old closing finishes without clearing the new stream or the renderers.
    void closingOldMediaLeavesTheNewCallAlone()
    {
        QVERIFY(rig().placeAndAccept(true));
        QVERIFY(rig().connectMedia());
        QPointer<MediaStream> first = rig().service->localStream();
        rig().script().hold("stop");
        rig().service->hangUp();
        QCOMPARE(rig().service->phase(), CallPhase::ended);
        QVERIFY(!first->disposed());

        rig().service->startCall("4915556666", "Eda", true);
        QTRY_VERIFY(rig().sentNames().count("call_invite") == 2);
        MediaStream *second = rig().service->localStream();
        QVERIFY(second && second != first);
        QCOMPARE(rig().service->localRenderer()->srcObject(), second);

        rig().script().release("stop");
        QTRY_VERIFY(!first || first->disposed());
        QCOMPARE(rig().service->localStream(), second);
        QVERIFY(!second->disposed());
        QCOMPARE(rig().service->localRenderer()->srcObject(), second);
        QVERIFY(rig().service->peerConnection());
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
        QCOMPARE(rig().service->peerPhone(), QString("4915556666"));
    }

    // A connection of a finished call reports nothing into the next one.
    void earlierConnectionCannotTouchTheNextCall()
    {
        QVERIFY(rig().placeAndAccept(false));
        QPointer<FakePeerConnection> old = rig().pc();
        rig().script().hold("stop");
        rig().service->hangUp();
        rig().service->startCall("4915556666", "Eda", false);
        QTRY_VERIFY(rig().sentNames().count("call_invite") == 2);
        QVERIFY(old && old != rig().pc());
        // The old connection is closed, but even its queued reports must not count.
        emit old->connectionStateChanged(PeerConnectionState::Failed);
        emit old->connectionStateChanged(PeerConnectionState::Connected);
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
        rig().script().release("stop");
    }

    void soundsFollowThePhase()
    {
        rig().script().hold("getUserMedia");
        rig().service->startCall(kPeer, kPeerName, false);
        // The ringback plays while the media still opens.
        QCOMPARE(rig().callPlayer()->log, (QStringList{"stop", "play ringback.wav loop"}));
        rig().script().release("getUserMedia");
        QVERIFY(step("accepted"));
        QCOMPARE(rig().callPlayer()->log.last(), QString("stop"));
        QVERIFY(step("answer") && step("connected"));
        rig().callPlayer()->log.clear();
        QTRY_VERIFY(rig().service->seconds() >= 2); // notified every second: nothing starts playing
        QVERIFY(!rig().callPlayer()->log.join(' ').contains("play"));
        rig().service->hangUp();
        QTRY_COMPARE(rig().service->phase(), CallPhase::idle);

        QVERIFY(rig().ring(true));
        QCOMPARE(rig().callPlayer()->log.last(), QString("play ring_1.wav loop"));
        QCOMPARE(SoundService::instance()->callSound(), QString("ring"));
        rig().service->accept();
        QCOMPARE(SoundService::instance()->callSound(), QString());
        QCOMPARE(rig().callPlayer()->log.last(), QString("stop"));
    }

    // The history: the connected seconds, newest first.
    void historyKeepsDurations()
    {
        QVERIFY(rig().ringAndAccept(true));
        QVERIFY(step("offer") && step("connected"));
        QTRY_VERIFY(rig().service->seconds() >= 3);
        rig().service->hangUp();
        const int seconds = rig().service->seconds();
        QVERIFY(rig().waitPhase(CallPhase::idle));
        QVERIFY(rig().placeCall(false));
        QVERIFY(step("rejected"));
        const auto log = CallLog::all();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0).value("out").toBool(), true);
        QCOMPARE(log.at(0).value("sec").toInt(), 0);
        QCOMPARE(log.at(1).value("sec").toInt(), seconds);
        QCOMPARE(log.at(1).value("video").toBool(), true);
        QCOMPARE(log.at(1).value("ok").toBool(), true);
    }

    // Connected is reported once; later reports change nothing and the count goes on.
    void connectedOnlyFromConnectingOrOutgoing()
    {
        QVERIFY(rig().placeAndAccept(false));
        QVERIFY(step("answer") && step("connected"));
        QTRY_VERIFY(rig().service->seconds() >= 2);
        const int seconds = rig().service->seconds();
        rig().pc()->setIceConnectionState(IceConnectionState::Connected);
        QVERIFY(rig().service->seconds() >= seconds);
        QCOMPARE(rig().service->phase(), CallPhase::connected);
    }

    void controls()
    {
        QVERIFY(rig().ringAndAccept(false));
        auto *audio = rig().service->localStream()->audioTracks().first();
        rig().service->toggleMic();
        QVERIFY(!rig().service->micOn());
        QVERIFY(!audio->enabled());
        rig().service->toggleMic();
        QVERIFY(audio->enabled());
        // A voice call has no camera to turn off or switch.
        rig().service->toggleCam();
        QVERIFY(!rig().service->camOn());
        rig().service->switchCamera();
        QCOMPARE(rig().script().count("switchCamera"), 0);
        rig().service->hangUp();
        QTRY_COMPARE(rig().service->phase(), CallPhase::idle);

        QVERIFY(rig().placeCall(true));
        auto *camera = rig().service->localStream()->videoTracks().first();
        rig().service->toggleCam();
        QVERIFY(!rig().service->camOn());
        QVERIFY(!camera->enabled());
        rig().script().fail("switchCamera", "one camera");
        rig().service->switchCamera(); // its failure changes nothing
        QCOMPARE(rig().script().count("switchCamera"), 1);
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
    }

    // Answering a video call on a machine without a camera: audio only, never a refusal the
    // caller would read as "Call declined". Placing one without a camera still fails.
    void videoCallAnsweredWithoutACamera()
    {
        rig().engine().setHasCamera(false);
        QVERIFY(step("videoRing"));
        QVERIFY(step("accept"));
        QTRY_COMPARE(rig().sentNames(), QStringList{"call_accept"});
        QCOMPARE(rig().service->phase(), CallPhase::connecting);
        auto *stream = rig().service->localStream();
        QVERIFY(stream);
        QCOMPARE(stream->audioTracks().size(), 1);
        QVERIFY(stream->videoTracks().isEmpty());
        QVERIFY(!rig().service->camOn());
        rig().service->toggleCam();
        QVERIFY(!rig().service->camOn());
        QVERIFY(step("offer"));
        QVERIFY(step("connected"));
        QTRY_COMPARE(rig().service->phase(), CallPhase::connected);
        rig().service->hangUp();
        QTRY_COMPARE(rig().service->phase(), CallPhase::idle);

        QVERIFY(step("videoCall"));
        QTRY_COMPARE(rig().service->phase(), CallPhase::ended);
        QCOMPARE(rig().service->endReason(), QStringLiteral("Could not open the mic/camera"));
    }

    // The renderers come with the first call's engine; the remote stream shows in its renderer.
    void renderersAndRemoteStream()
    {
        QVERIFY(!rig().service->localRenderer());
        QCOMPARE(rig().rtc.asked, 0);
        QVERIFY(rig().placeAndAccept(true));
        QVERIFY(rig().rtc.asked > 0);
        QVERIFY(rig().service->renderersReady());
        QCOMPARE(rig().script().count("initialize"), 2);
        rig().pc()->emitRemoteTrack(TrackKind::Video);
        QVERIFY(rig().service->remoteStream());
        QCOMPARE(rig().service->remoteRenderer()->srcObject(), rig().service->remoteStream());
        rig().service->hangUp();
        QTRY_VERIFY(!rig().service->remoteRenderer()->srcObject());
        QVERIFY(!rig().service->localRenderer()->srcObject());
        // Initialised once for the process.
        QVERIFY(rig().waitPhase(CallPhase::idle));
        QVERIFY(rig().placeCall(false));
        QCOMPARE(rig().script().count("initialize"), 2);
    }

    // The first call of the run: the media module (WebRTC and playback) loads off the UI
    // thread. The call rings and its page is up before it has loaded, nothing waits for it
    // (no blocking lookup), and once it is there the ring sounds and the engine starts;
    // accepting then gets the renderers as any call does.
    void theFirstCallRingsWhileTheMediaModuleLoads()
    {
        palvo::test::FakeHost host;
        host.published.insert(QString::fromLatin1(palvo::facility::kWebRtc), &rig().rtc);
        host.published.insert(QString::fromLatin1(palvo::facility::kAudioPlayback), &rig().playback);
        host.holdRequests = true;
        facilities::resetForTesting();
        setAppHost(&host);
        const auto restore = qScopeGuard([] { setAppHost(nullptr); });

        QVERIFY(rig().ring(false));
        QCOMPARE(rig().service->phase(), CallPhase::incoming);
        QTRY_VERIFY(rig().root->navigator()->top() != rig().home);
        QCOMPARE(SoundService::instance()->callSound(), QStringLiteral("ring"));
        QVERIFY(host.asked.isEmpty());
        QCOMPARE(rig().rtc.asked, 0);

        host.answerHeld();
        QCOMPARE(rig().callPlayer()->log, (QStringList{"stop", "play ring_1.wav loop"}));
        QVERIFY(rig().rtc.asked > 0); // the engine starts while it rings

        const int before = int(rig().server.events().size());
        rig().service->accept();
        QVERIFY(rig().waitSent(before + 1));
        QTRY_VERIFY(rig().service->renderersReady());
    }

    // A renderer that cannot start leaves the renderers not ready; calls still work.
    void rendererFailureIsNotACallFailure()
    {
        rig().script().fail("initialize");
        QVERIFY(rig().placeCall(true));
        QVERIFY(!rig().service->renderersReady());
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
    }
};

QTEST_MAIN(TestCallService)
#include "tst_call_service.moc"
