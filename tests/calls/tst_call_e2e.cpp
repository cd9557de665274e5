// Calls end to end: call services of different accounts in one process, each with its
// own GStreamer engine (test sources, loopback ICE), against the development server.
#include "calls/call_log.h"
#include "calls/call_service.h"
#include "gst_peer_connection.h"
#include "gst_person.h"

#include <socketio/client.h>

#include <QTest>
#include <QSignalSpy>

#include <memory>

using namespace palvo::rtc;

namespace {

/// One account with its call service.
struct Person : calltest::GstPerson<CallService> {
    CallPhase phase() const { return calls->phase(); }
};

bool hasFrames(const CallService &s)
{
    return s.remoteRenderer() && !s.remoteRenderer()->latestFrame().isNull();
}

} // namespace

class TestCallE2E : public QObject {
    Q_OBJECT

    calltest::GstSuite m_suite;

    /// Ada calls Bea and Bea answers; both connected.
    bool connectCall(Person &ada, Person &bea, bool video)
    {
        ada.calls->startCall(bea.account.phone, QStringLiteral("Bea"), video);
        if (!QTest::qWaitFor([&] { return bea.phase() == CallPhase::incoming; }, 10000))
            return false;
        bea.calls->accept();
        return QTest::qWaitFor(
            [&] { return ada.phase() == CallPhase::connected && bea.phase() == CallPhase::connected; },
            20000);
    }

private slots:
    void initTestCase()
    {
        if (!calltest::GstSuite::available())
            QSKIP("GStreamer WebRTC elements are not installed");
        const QString why = m_suite.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void init() { m_suite.prefs.fresh(); }

    void videoCallConnectsAndMediaFlowsBothWays()
    {
        Person ada, bea;
        QVERIFY(ada.join(*m_suite.server, "4915550101", "Ada"));
        QVERIFY(bea.join(*m_suite.server, "4915550102", "Bea"));
        QVERIFY(connectCall(ada, bea, true));
        QCOMPARE(bea.calls->peerName(), QString("Ada")); // the server names the caller
        QVERIFY(bea.calls->video());
        QTRY_VERIFY_WITH_TIMEOUT(hasFrames(*ada.calls) && hasFrames(*bea.calls), 10000);
        QCOMPARE(ada.calls->remoteRenderer()->latestFrame().size(), QSize(320, 240));
        QVERIFY(ada.calls->localRenderer()->srcObject() == ada.calls->localStream());
        // Sound both ways: the test tone reaches the other side.
        const auto audioOf = [](CallService &s) -> GstRemoteTrack * {
            auto *pc = static_cast<GstPeerConnection *>(s.peerConnection());
            for (auto *t : pc->remoteTracks())
                if (t->kind() == TrackKind::Audio)
                    return t;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(audioOf(*ada.calls) && audioOf(*bea.calls), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(audioOf(*ada.calls)->peak() > 1000 && audioOf(*bea.calls)->peak() > 1000,
                                 5000);

        ada.calls->hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(bea.phase(), CallPhase::ended, 5000);
        QCOMPARE(bea.calls->endReason(), QString("Call ended"));
        QTRY_COMPARE_WITH_TIMEOUT(ada.engine->sourceCount(), 0, 10000); // camera and microphone released
        QTRY_COMPARE_WITH_TIMEOUT(bea.engine->sourceCount(), 0, 10000);
        QTRY_COMPARE(ada.phase(), CallPhase::idle);
    }

    // A callee already in a call is busy; one who blocked the caller is offline.
    void busyAndOffline()
    {
        Person ada, bea, cem, dev;
        QVERIFY(ada.join(*m_suite.server, "4915550111", "Ada"));
        QVERIFY(bea.join(*m_suite.server, "4915550112", "Bea"));
        QVERIFY(cem.join(*m_suite.server, "4915550113", "Cem"));
        QVERIFY(dev.join(*m_suite.server, "4915550114", "Dev"));
        QVERIFY(connectCall(ada, bea, false));

        cem.calls->startCall(bea.account.phone, QStringLiteral("Bea"), false);
        QTRY_COMPARE_WITH_TIMEOUT(cem.phase(), CallPhase::ended, 10000);
        QCOMPARE(cem.calls->endReason(), QString("Bea is busy"));
        QCOMPARE(bea.calls->peerPhone(), ada.account.phone); // Bea's call goes on
        QCOMPARE(bea.phase(), CallPhase::connected);

        QCOMPARE(m_suite.server->post("/block", QJsonObject{{"phone", dev.account.phone}}, cem.account.token)
                     .status,
                 200);
        QTRY_COMPARE(cem.phase(), CallPhase::idle);
        dev.calls->startCall(cem.account.phone, QStringLiteral("Cem"), true);
        QTRY_COMPARE_WITH_TIMEOUT(dev.phase(), CallPhase::ended, 10000);
        QCOMPARE(dev.calls->endReason(), QString("Cem is offline"));
        QCOMPARE(cem.phase(), CallPhase::idle); // it never rang
        QTRY_COMPARE_WITH_TIMEOUT(dev.engine->sourceCount(), 0, 10000);
    }

    // A socket disposed during a call (log-out, server change): the call ends here with
    // "Connection lost", the other side hears "Call ended", and both release the devices.
    void disposeDuringACall()
    {
        Person ada, bea;
        QVERIFY(ada.join(*m_suite.server, "4915550121", "Ada"));
        QVERIFY(bea.join(*m_suite.server, "4915550122", "Bea"));
        QVERIFY(connectCall(ada, bea, true));
        bea.socket->dispose();
        QCOMPARE(bea.phase(), CallPhase::ended);
        QCOMPARE(bea.calls->endReason(), QString("Connection lost"));
        QTRY_COMPARE_WITH_TIMEOUT(ada.phase(), CallPhase::ended, 10000);
        QCOMPARE(ada.calls->endReason(), QString("Call ended"));
        QTRY_COMPARE_WITH_TIMEOUT(bea.engine->sourceCount(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ada.engine->sourceCount(), 0, 10000);
        const auto log = CallLog::all();
        QCOMPARE(log.size(), 2);
        QVERIFY(log.at(0).value("ok").toBool() && log.at(1).value("ok").toBool());
    }
};

QTEST_MAIN(TestCallE2E)
#include "tst_call_e2e.moc"
