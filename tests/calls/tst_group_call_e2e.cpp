// Group calls end to end: the group call services of several accounts in one process, each
// with its own GStreamer engine (test sources, loopback ICE), against the development server.
#include "calls/group_call_service.h"
#include "gst_person.h"

#include <socketio/client.h>

#include <QTest>
#include <QSignalSpy>

#include <memory>

using namespace palvo::rtc;

namespace {

/// One account with its group call service.
struct Person : calltest::GstPerson<GroupCallService> {
    /// Every other person in the call is connected and their picture arrives here.
    bool seesEveryone(int others) const
    {
        if (calls->peers().size() != others)
            return false;
        for (GroupPeer *p : calls->peers()) {
            if (!p->connected || !p->hasVideo || !p->renderer || p->renderer->latestFrame().isNull())
                return false;
        }
        return true;
    }
};

} // namespace

class TestGroupCallE2E : public QObject {
    Q_OBJECT

    calltest::GstSuite m_suite;

private slots:
    void initTestCase()
    {
        if (!calltest::GstSuite::available())
            QSKIP("GStreamer WebRTC elements are not installed");
        const QString why = m_suite.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Three people in a video call: each receives the two others' pictures; a fourth joins;
    // the fifth is refused by the server; those who leave free their devices.
    void meshOfThreeThenTheFifthRefused()
    {
        Person ada, bea, cem, dev, eli;
        QVERIFY(ada.join(*m_suite.server, "4915550201", "Ada"));
        QVERIFY(bea.join(*m_suite.server, "4915550202", "Bea"));
        QVERIFY(cem.join(*m_suite.server, "4915550203", "Cem"));
        QVERIFY(dev.join(*m_suite.server, "4915550204", "Dev"));
        QVERIFY(eli.join(*m_suite.server, "4915550205", "Eli"));
        const auto made =
            m_suite.server->post("/groups",
                                 QJsonObject{{"creator", ada.account.phone},
                                             {"name", "Hikers"},
                                             {"members", QJsonArray{bea.account.phone, cem.account.phone,
                                                                    dev.account.phone, eli.account.phone}}},
                                 ada.account.token);
        QCOMPARE(made.status, 200);
        const QString group = made.object().value("id").toVariant().toString();
        QVERIFY(!group.isEmpty());

        ada.calls->start(group, "Hikers", true);
        QTRY_VERIFY2_WITH_TIMEOUT(ada.calls->joined(),
                                  qPrintable(QString("phase %1 reason %2 group %3")
                                                 .arg(int(ada.calls->phase()))
                                                 .arg(ada.calls->endReason(), group)),
                                  10000);
        // The others hear of the call.
        QTRY_VERIFY_WITH_TIMEOUT(bea.calls->infoFor(group).active, 5000);
        QCOMPARE(bea.calls->infoFor(group).count, 1);
        QVERIFY(bea.calls->infoFor(group).video);

        bea.calls->join(group, "Hikers", true);
        QTRY_VERIFY_WITH_TIMEOUT(bea.calls->joined(), 10000);
        cem.calls->join(group, "Hikers", true);
        QTRY_VERIFY_WITH_TIMEOUT(cem.calls->joined(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(ada.seesEveryone(2) && bea.seesEveryone(2) && cem.seesEveryone(2), 30000);
        QCOMPARE(ada.calls->peers().first()->name, QString("Bea"));
        QCOMPARE(cem.calls->peers().first()->name, QString("Ada"));

        dev.calls->join(group, "Hikers", false);
        QTRY_VERIFY_WITH_TIMEOUT(dev.calls->joined(), 10000);
        QVERIFY(dev.calls->video()); // the call's kind, from the server
        QTRY_COMPARE_WITH_TIMEOUT(eli.calls->infoFor(group).count, 4, 5000);

        eli.calls->join(group, "Hikers", true);
        QTRY_COMPARE_WITH_TIMEOUT(eli.calls->phase(), GroupCallPhase::ended, 10000);
        QCOMPARE(eli.calls->endReason(), QString("Maximum 4 people in a call"));
        QTRY_COMPARE(eli.engine->sourceCount(), 0);
        QCOMPARE(ada.calls->peers().size(), 3);

        cem.calls->leave();
        QTRY_COMPARE_WITH_TIMEOUT(ada.calls->peers().size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(bea.calls->peers().size(), 2, 5000);
        QTRY_COMPARE(cem.calls->phase(), GroupCallPhase::idle);
        QTRY_COMPARE(cem.engine->sourceCount(), 0);
        QCOMPARE(ada.calls->phase(), GroupCallPhase::active);
    }

    // A second start meets the running call and joins it. Taken out of the group during its
    // call: the call ends here, the others see them go.
    void removedFromTheGroupDuringACall()
    {
        Person ada, bea;
        QVERIFY(ada.join(*m_suite.server, "4915550211", "Ada"));
        QVERIFY(bea.join(*m_suite.server, "4915550212", "Bea"));
        const auto made = m_suite.server->post("/groups",
                                               QJsonObject{{"creator", ada.account.phone},
                                                           {"name", "Pair"},
                                                           {"members", QJsonArray{bea.account.phone}}},
                                               ada.account.token);
        QCOMPARE(made.status, 200);
        const QString group = made.object().value("id").toVariant().toString();
        ada.calls->start(group, "Pair", false);
        QTRY_VERIFY_WITH_TIMEOUT(ada.calls->joined(), 10000);
        // Bea starts too: the server joins her to the running call.
        bea.calls->start(group, "Pair", false);
        QTRY_VERIFY_WITH_TIMEOUT(bea.calls->joined() && ada.calls->peers().size() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bea.calls->peers().size() == 1 && bea.calls->peers().first()->connected, 10000);

        // Ada, an admin, removes Bea from the group.
        QCOMPARE(m_suite.server
                     ->post("/group/remove",
                            QJsonObject{
                                {"me", ada.account.phone}, {"groupId", group}, {"phone", bea.account.phone}},
                            ada.account.token)
                     .status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(bea.calls->phase(), GroupCallPhase::ended, 5000);
        QCOMPARE(bea.calls->endReason(), QString("Call ended"));
        QTRY_COMPARE_WITH_TIMEOUT(ada.calls->peers().size(), 0, 5000);
        QTRY_COMPARE(bea.engine->sourceCount(), 0);
    }
};

QTEST_MAIN(TestGroupCallE2E)
#include "tst_group_call_e2e.moc"
