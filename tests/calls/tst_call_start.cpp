// The calls inside the started application: every socket the start makes reaches the
// call service, the start asks nothing of the WebRTC engine, and a forced log-out during
// a call ends it and releases the microphone and camera.
#include "call_rig.h"

#include "calls/call_page.h"
#include "core/api.h"
#include "core/socket_service.h"
#include "home/chat_list_page.h"
#include "start/main.h"
#include "start/my_app.h"
#include "start/welcome_page.h"

#include <QJsonDocument>
#include <QTest>
#include <QSignalSpy>

using namespace calltest;

class TestCallStart : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    FixtureServer m_server;
    FakeRtcFacility m_rtc;
    FakePlayback m_playback;
    QPointer<MyApp> m_app;

    MyApp *start()
    {
        const QString path = m_prefs.fresh();
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write(QJsonDocument(QJsonObject{{"server_url", m_server.url()},
                                          {"token", "good"},
                                          {"phone", "4915550001"},
                                          {"name", "Ada"}})
                    .toJson());
        f.close();
        m_app = appMain({});
        m_app->resize(420, 760);
        m_app->show();
        return m_app;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        const QString missing = FixtureServer::missingReason();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        tk::Navigator::setAnimationsEnabled(false);
        facilities::setForTesting(&m_rtc);
        facilities::setForTesting(&m_playback);
        CallService::instance()->setTimingsForTesting(shortTimings());
    }

    void cleanup()
    {
        delete m_app;
        SocketService::instance()->dispose();
        Session::token.reset();
    }

    void everySocketReachesTheCallService()
    {
        auto *app = start();
        QVERIFY(app);
        auto *socket = SocketService::instance()->socket();
        QVERIFY(socket);
        QCOMPARE(CallService::instance()->socket(), socket);
        QCOMPARE(m_rtc.asked, 0); // the start pays nothing for calls
        QTRY_VERIFY(socket->connected());

        // An invitation reaches the service through the socket the start made.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ChatListPage *>(app->navigator()->top()), 4000);
        QCOMPARE(m_rtc.asked, 0); // nor does the home screen
        QVERIFY(m_server.emitToClients("call_incoming",
                                       QJsonArray{QJsonObject{{"from", kPeer}, {"name", "Bea"}}}));
        QTRY_COMPARE(CallService::instance()->phase(), CallPhase::incoming);
        QTRY_VERIFY(qobject_cast<CallPage *>(app->navigator()->top()));
        CallService::instance()->reject();
        QTRY_COMPARE(CallService::instance()->phase(), CallPhase::idle);

        // A new socket (a server change, a new sign-in) is handed over too.
        SocketService::instance()->connect("good");
        QVERIFY(SocketService::instance()->socket() != socket);
        QCOMPARE(CallService::instance()->socket(), SocketService::instance()->socket());
    }

    // A forced log-out disposes the socket: the call ends and the devices go off.
    void forcedLogoutEndsTheCall()
    {
        auto *app = start();
        QTRY_VERIFY(SocketService::instance()->socket()->connected());
        QVERIFY(m_server.emitToClients("call_incoming",
                                       QJsonArray{QJsonObject{{"from", kPeer}, {"video", true}}}));
        QTRY_COMPARE(CallService::instance()->phase(), CallPhase::incoming);
        CallService::instance()->accept();
        QTRY_VERIFY(CallService::instance()->localStream());
        QPointer<palvo::rtc::MediaStream> media = CallService::instance()->localStream();
        const int stopsBefore = m_rtc.fake.script()->count("stop");

        Session::unauthorized();
        QCOMPARE(CallService::instance()->phase(), CallPhase::ended);
        QCOMPARE(CallService::instance()->endReason(), QString("Connection lost"));
        QTRY_VERIFY(!media || media->disposed());
        QCOMPARE(m_rtc.fake.script()->count("stop") - stopsBefore, 2); // microphone and camera
        QVERIFY(m_rtc.fake.lastConnection()->isClosed());
        QTRY_VERIFY(qobject_cast<WelcomePage *>(app->navigator()->top()));
        QTRY_COMPARE(CallService::instance()->phase(), CallPhase::idle);
        QCOMPARE(app->navigator()->depth(), 1);
    }
};

QTEST_MAIN(TestCallStart)
#include "tst_call_start.moc"
