// The socket service against a scripted Socket.IO server (exact payloads, reconnection,
// refusals) and against the development server (real sign-in, real rejection).
#include "core/api.h"
#include "core/config.h"
#include "core/facilities.h"
#include "dev_server.h"
#include "fake_player.h"
#include "fixture_server.h"
#include "core/prefs.h"
#include "core/push_service.h"
#include "core/socket_service.h"
#include "core/sound_service.h"

#include <socketio/client.h>

#include <QCoroTask>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using palvo::test::DevServer;
using palvo::test::SignedIn;

// Drives the process-wide SocketService against a FixtureServer that is started fresh for each
// test. It records every socket the service hands over through onConnected and counts
// Session::onUnauthorized calls in m_reactions. Since the service outlives each test, cleanup
// disconnects it and init resets the session, the sound service, the prefs file and the fixture.
class TestSocketService : public QObject {
    Q_OBJECT

private:
    // The singleton survives across tests, so a socket left from one test would still be current
    // in the next unless cleanup disconnects it.
    SocketService *service = SocketService::instance();

    // The cast assumes the message player was made by the FakePlayback that init installs; its log
    // records each stop and play as text, such as "play msg_2.wav once".
    FakePlayer *tones() { return static_cast<FakePlayer *>(SoundService::instance()->messagePlayer()); }

    // The events the fixture received, without the first `skip`.
    QList<QJsonObject> eventsNamed(const QString &name) const
    {
        // Keeps the fixture's event reports whose "event" field matches, in arrival order. For
        // example, eventsNamed("app_state").at(1) is the second app_state the server saw, whatever
        // other events came in between.
        QList<QJsonObject> out;
        for (const auto &e : m_fixture->events()) {
            if (e.value("event").toString() == name)
                out << e;
        }
        return out;
    }

    // The session token is set to the same value as the socket's token, so a refusal of this
    // socket counts as a refusal of the current session. staleRefusalIsIgnored shows that a
    // mismatch is ignored.
    void connectTo(const QString &url, const QString &token)
    {
        config::setServerUrl(url);
        Session::token = token;
        service->connect(token);
    }

private slots:
    void initTestCase()
    {
        // Keeps the prefs files and standard locations out of the real user folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // When the fixture server's prerequisites are absent, the whole case fails instead of
        // silently passing with no server.
        const QString missing = FixtureServer::missingReason();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        // Fast reconnection; everything else as the service sets it.
        service->setOptionsHookForTesting([](sio::Options &o) {
            // Shortens the reconnection back-off to between 50 and 100 ms. The drop and disconnect
            // tests then see the reconnection well within QTRY's default timeout.
            o.reconnectionDelayMs = 50;
            o.reconnectionDelayMaxMs = 100;
        });
        // Each socket passed on connection is appended here;
        // connectReportsForegroundAndSendsExactPayloads expects exactly one, the current socket.
        service->onConnected = [this](sio::Client *socket) { m_handedOver << socket; };
    }

    void init()
    {
        // Each test writes to its own prefs file (prefs_1.json, prefs_2.json, …), so a phone
        // number or sound setting saved by one test cannot leak into the next.
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs_%1.json").arg(++m_fileNo)));
        Store::profilePrefix.clear();
        auto *sound = SoundService::instance();
        facilities::setForTesting(&m_playback);
        sound->resetForTesting();
        sound->loaded = true;
        Session::token.reset();
        // Cleared so that the single reaction to an unauthorized session can fire again in this
        // test.
        Session::unauthorizedHandled = false;
        m_reactions = 0;
        // Each reaction increments the counter; the refusal tests require exactly one reaction,
        // never two.
        Session::onUnauthorized = [this] { ++m_reactions; };
        m_handedOver.clear();
        // A new fixture per test means its event, handshake and connection counts all start from
        // zero.
        m_fixture = std::make_unique<FixtureServer>();
        QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
    }

    void cleanup()
    {
        // The service lets go of its socket before the fixture server it points at is destroyed.
        service->disconnect();
        m_fixture.reset();
        // Let retired sockets go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(1);
    }

    void connectReportsForegroundAndSendsExactPayloads()
    {
        connectTo(m_fixture->url(), QStringLiteral("good"));
        // The handover happens once, during connect, and it passes the same socket the service now
        // holds.
        QCOMPARE(m_handedOver, (QList<sio::Client *>{service->socket()}));
        QVERIFY(m_fixture->waitForReports("event", 1));
        // The token travels in the handshake's auth object, not as an event.
        QCOMPARE(m_fixture->reports("handshake").at(0).value("auth").toObject(), (QJsonObject{{"token", "good"}}));
        // The first event after connecting is the foreground report, sent without any call from
        // the test.
        QCOMPARE(m_fixture->events().at(0),
                 (QJsonObject{{"type", "event"}, {"event", "app_state"}, {"args", QJsonArray{QJsonObject{{"foreground", true}}}}}));

        QVERIFY(service->canSend());
        QVERIFY(service->sendMessage("4915550001", "4915550002", "hi"));
        QVERIFY(service->sendMessage("4915550001", "4915550002", "re", QStringLiteral("m17")));
        QVERIFY(service->sendGroupMessage("4915550001", "7", "all"));
        QVERIFY(service->sendGroupMessage("4915550001", "7", "re all", QStringLiteral("g5")));
        QVERIFY(service->sendTyping("4915550001", "4915550002"));
        QVERIFY(m_fixture->waitForReports("event", 6));
        // Event 0 is app_state, so the five sends below occupy indexes 1 to 5 in the order they
        // were made.
        const auto args = [this](int i) { return m_fixture->events().at(i).value("args").toArray(); };
        QCOMPARE(m_fixture->events().at(1).value("event").toString(), QStringLiteral("send_message"));
        QCOMPARE(args(1), (QJsonArray{QJsonObject{{"from", "4915550001"}, {"to", "4915550002"}, {"text", "hi"}}}));
        // replyTo appears only when a reply id is passed; the plain message at index 1 has no such
        // key.
        QCOMPARE(args(2), (QJsonArray{QJsonObject{
                              {"from", "4915550001"}, {"to", "4915550002"}, {"text", "re"}, {"replyTo", "m17"}}}));
        QCOMPARE(m_fixture->events().at(3).value("event").toString(), QStringLiteral("send_group_message"));
        QCOMPARE(args(3), (QJsonArray{QJsonObject{{"from", "4915550001"}, {"groupId", "7"}, {"text", "all"}}}));
        QCOMPARE(args(4), (QJsonArray{QJsonObject{
                              {"from", "4915550001"}, {"groupId", "7"}, {"text", "re all"}, {"replyTo", "g5"}}}));
        QCOMPARE(m_fixture->events().at(5).value("event").toString(), QStringLiteral("typing"));
        QCOMPARE(args(5), (QJsonArray{QJsonObject{{"from", "4915550001"}, {"to", "4915550002"}}}));
    }

    // Only a connected socket takes an event: one handed over before the connection (or
    // between connections) would be reported as sent and maybe never arrive.
    void sendsReportWhetherTheSocketTookThem()
    {
        // Before any connect there is no socket, and every send reports false.
        QVERIFY(!service->canSend());
        QVERIFY(!service->sendMessage("a", "b", "no socket"));

        connectTo(m_fixture->url(), QStringLiteral("good"));
        // connect returns before the handshake completes, so the new socket is not yet connected
        // and each send is refused.
        QVERIFY(!service->socket()->connected());
        QVERIFY(!service->canSend());
        QVERIFY(!service->sendMessage("a", "b", "too early"));
        QVERIFY(!service->sendGroupMessage("a", "7", "too early"));
        QVERIFY(!service->sendTyping("a", "b"));
        // The server only hears app_state once the socket is connected, so its arrival marks the
        // point from which sends are accepted.
        QVERIFY(m_fixture->waitForReports("event", 1)); // app_state: connected now
        QVERIFY(service->canSend());
        QVERIFY(service->sendTyping("a", "b"));
        QVERIFY(m_fixture->waitForReports("event", 2));
        // Gives any send that was queued earlier time to reach the server before the counts are
        // checked.
        QTest::qWait(50);
        QCOMPARE(eventsNamed("send_message").size(), 0); // nothing queued from before
        QCOMPARE(eventsNamed("send_group_message").size(), 0);
        QCOMPARE(eventsNamed("typing").size(), 1);

        // The transport drops: nothing is taken until the socket is connected again.
        std::optional<bool> tookWhileDown;
        // Samples canSend and sendMessage at the moment the socket reports going down. Only the
        // first down transition is recorded, so a later reconnection cannot overwrite the answer.
        const auto watch = connect(service->socket(), &sio::Client::connectedChanged, this, [&](bool up) {
            if (!up && !tookWhileDown)
                tookWhileDown = service->canSend() || service->sendMessage("a", "b", "while down");
        });
        QVERIFY(m_fixture->command("drop"));
        QTRY_VERIFY(tookWhileDown.has_value());
        disconnect(watch);
        QCOMPARE(*tookWhileDown, false);
        // A second connection report means the socket reconnected after the drop.
        QVERIFY(m_fixture->waitForReports("connection", 2));
        QTRY_VERIFY(service->canSend());
        QTest::qWait(50);
        // The message refused while the socket was down is not delivered after the reconnection
        // either.
        QCOMPARE(eventsNamed("send_message").size(), 0);
    }

    void foregroundChangesAreReportedAndResentAfterReconnection()
    {
        connectTo(m_fixture->url(), QStringLiteral("good"));
        QVERIFY(m_fixture->waitForReports("event", 1));
        auto *push = PushService::instance();
        push->didChangeAppLifecycleState(palvo::Lifecycle::Inactive); // no value: nothing sent
        push->didChangeAppLifecycleState(palvo::Lifecycle::Hidden);
        push->didChangeAppLifecycleState(palvo::Lifecycle::Paused); // no change: nothing sent
        // Of the three lifecycle changes, only Hidden produced an event: foreground false.
        QVERIFY(m_fixture->waitForReports("event", 2));
        QCOMPARE(eventsNamed("app_state").at(1).value("args").toArray(),
                 (QJsonArray{QJsonObject{{"foreground", false}}}));

        // The transport goes; after the reconnection the server hears the state again.
        QVERIFY(m_fixture->command("drop"));
        // After the drop, the socket reconnects and repeats the last known state, still false,
        // without any new lifecycle change.
        QVERIFY(m_fixture->waitForReports("connection", 2));
        QTRY_COMPARE(eventsNamed("app_state").size(), 3);
        QCOMPARE(eventsNamed("app_state").at(2).value("args").toArray(),
                 (QJsonArray{QJsonObject{{"foreground", false}}}));

        push->didChangeAppLifecycleState(palvo::Lifecycle::Resumed);
        QTRY_COMPARE(eventsNamed("app_state").size(), 4);
        QCOMPARE(eventsNamed("app_state").at(3).value("args").toArray(),
                 (QJsonArray{QJsonObject{{"foreground", true}}}));
        // All four events are app_state reports; nothing else was sent.
        QCOMPARE(m_fixture->events().size(), 4);
    }

    void refusedTokenDisposesAndReactsOnce()
    {
        connectTo(m_fixture->url(), QStringLiteral("revoked"));
        // Waits for the refusal to reach the service and end the session exactly once.
        QTRY_COMPARE(m_reactions, 1);
        QVERIFY(service->socket());
        QVERIFY(service->socket()->disposed()); // kept as the current socket
        QVERIFY(!service->canSend());
        QVERIFY(!service->sendMessage("a", "b", "dropped"));
        QTest::qWait(100);
        QVERIFY(m_fixture->events().isEmpty());
        QCOMPARE(m_fixture->reports("handshake").size(), 1); // a refusal is not retried
    }

    // Covers two ways a refusal must not end the session: the socket's token differs from the
    // session's, or the socket has been replaced by a newer one.
    void staleRefusalIsIgnored()
    {
        // The socket's token is no longer the session's: its refusal says nothing about
        // this session.
        config::setServerUrl(m_fixture->url());
        Session::token = QStringLiteral("newer");
        service->connect(QStringLiteral("older"));
        int refusals = 0;
        // A listener of the test's own shows when the refusal actually arrived, so the absence of
        // a reaction is checked after the fact, not before.
        service->socket()->on(QStringLiteral("connect_error"), this, [&refusals](const QJsonArray &) { ++refusals; });
        QTRY_COMPARE(refusals, 1);
        QCOMPARE(m_reactions, 0);
        QVERIFY(!service->socket()->disposed());

        // A socket replaced before its refusal came: only the current one counts.
        Session::token = QStringLiteral("bad");
        service->connect(QStringLiteral("bad"));
        sio::Client *first = service->socket();
        // Connecting again replaces the first socket, whose pending refusal must then be ignored;
        // both are refused, yet only one reaction is allowed.
        service->connect(QStringLiteral("bad"));
        QVERIFY(service->socket() != first);
        QTRY_COMPARE(m_reactions, 1);
        QTest::qWait(100);
        QCOMPARE(m_reactions, 1);
    }

    void passingRefusalsAreRetriedWithTheSameToken_data()
    {
        // Two routes to a temporary loss: the first handshake is refused with a message, or an
        // accepted connection is later closed by the server.
        QTest::addColumn<bool>("refusedFirst"); // else: disconnected by the server once connected
        QTest::newRow("server busy, then accepted") << true;
        QTest::newRow("disconnected by the server") << false;
    }
    void passingRefusalsAreRetriedWithTheSameToken()
    {
        // One injected "server busy" once left the client offline behind a normal-looking
        // list, missing every later message.
        QFETCH(bool, refusedFirst);
        if (refusedFirst)
            QVERIFY(m_fixture->command("refuse", {{"message", "server busy"}}));
        connectTo(m_fixture->url(), QStringLiteral("good"));
        if (!refusedFirst) {
            // The disconnect path first needs an accepted connection, which the server then
            // closes.
            QVERIFY(m_fixture->waitForReports("connection", 1));
            QVERIFY(m_fixture->command("disconnect"));
        }
        // A refused handshake makes no connection, so the refusal path counts 1 connection and the
        // disconnect path counts 2. In both cases there are two handshakes, as checked below.
        QVERIFY(m_fixture->waitForReports("connection", refusedFirst ? 1 : 2));
        QTRY_VERIFY(service->socket()->connected());
        QCOMPARE(m_reactions, 0);
        const auto handshakes = m_fixture->reports("handshake");
        QCOMPARE(handshakes.size(), 2);
        for (const auto &h : handshakes)
            QCOMPARE(h.value("auth").toObject(), (QJsonObject{{"token", "good"}}));
        // Connected again: the server hears the foreground state and messages flow.
        QTRY_COMPARE(eventsNamed("app_state").size(), refusedFirst ? 1 : 2);
        service->sendMessage("4915550001", "4915550002", "still here");
        QTRY_COMPARE(eventsNamed("send_message").size(), 1);
    }

    void incomingMessagesPlayTheirChatsTone()
    {
        // The stored phone number is how the service recognizes its own echoed group message.
        prefs::freshPrefs().setString(QStringLiteral("phone"), QStringLiteral("4915550001"));
        auto *sound = SoundService::instance();
        // Chat tone 1 plays msg_2.wav and tone 2 plays msg_3.wav. Group chats are keyed "g:" plus
        // the group id, so the numeric groupId 7 in the payload reaches the "g:7" entry.
        sound->chats.insert(QStringLiteral("4915550002"), ChatSound{false, 1, -1});
        sound->chats.insert(QStringLiteral("g:7"), ChatSound{false, 2, -1});
        connectTo(m_fixture->url(), QStringLiteral("good"));
        QVERIFY(m_fixture->waitForReports("event", 1));

        const auto emitAndSettle = [this](const QString &event, const QJsonArray &args) {
            QVERIFY(m_fixture->emitToClients(event, args));
            QTest::qWait(50);
        };
        emitAndSettle("new_message", {QJsonObject{{"from", "4915550002"}, {"text", "x"}}});
        // These three payloads, which are not an object, have no from or have a null from, play
        // nothing.
        emitAndSettle("new_message", {QStringLiteral("not an object")});
        emitAndSettle("new_message", {QJsonObject{{"to", "4915550001"}}});
        emitAndSettle("new_message", {QJsonObject{{"from", QJsonValue::Null}}});
        emitAndSettle("new_group_message", {QJsonObject{{"groupId", 7}, {"from", "4915550003"}}});
        // The server echoes one's own group message; it plays nothing.
        emitAndSettle("new_group_message", {QJsonObject{{"groupId", 7}, {"from", "4915550001"}}});
        // A group message without a groupId plays nothing.
        emitAndSettle("new_group_message", {QJsonObject{{"from", "4915550003"}}});
        // Only two of the seven events played, each preceded by a stop of the previous tone.
        QTRY_COMPARE(tones()->log, (QStringList{"stop", "play msg_2.wav once", "stop", "play msg_3.wav once"}));
    }

    void disconnectLeavesNoSocket()
    {
        connectTo(m_fixture->url(), QStringLiteral("good"));
        QVERIFY(m_fixture->waitForReports("connection", 1));
        // A QPointer shows whether the old socket has been deleted without touching freed memory.
        QPointer<sio::Client> old = service->socket();
        service->disconnect();
        QVERIFY(!service->socket());
        QVERIFY(old && old->disposed()); // freed only by the next connect
        QVERIFY(!service->canSend());
        QVERIFY(!service->sendMessage("a", "b", "nothing"));
        QVERIFY(!service->sendGroupMessage("a", "7", "nothing"));
        QVERIFY(!service->sendTyping("a", "b"));
        // The server sees the disconnect, and none of the refused sends arrive afterwards.
        QVERIFY(m_fixture->waitForReports("disconnect", 1));
        QCOMPARE(eventsNamed("send_message").size(), 0);

        connectTo(m_fixture->url(), QStringLiteral("good"));
        // The old socket is deleted once the next connect replaces it.
        QTRY_VERIFY(!old);
    }

    void devServerAcceptsASessionAndEndsARevokedOneOnce()
    {
        // A real development server with real sign-in; its absence fails the test with the
        // server's own error text.
        DevServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        const SignedIn ann = server.signIn(QStringLiteral("4915120000011"), QStringLiteral("Ann"));
        const SignedIn bob = server.signIn(QStringLiteral("4915120000012"), QStringLiteral("Bob"));
        QVERIFY(ann.isValid() && bob.isValid());
        prefs::freshPrefs().setString(QStringLiteral("phone"), ann.phone);

        connectTo(server.baseUrl(), ann.token);
        // The real server gets a generous 5 s timeout, unlike the fixture, which answers at once.
        QTRY_VERIFY_WITH_TIMEOUT(service->socket()->connected(), 5000);

        // Bob writes; Ann's service plays the tone.
        sio::Options options;
        options.url = server.baseUrl();
        options.auth = QJsonObject{{"token", bob.token}};
        // A second, independent client signed in as the other user acts as the sender.
        sio::Client peer(options);
        QTRY_VERIFY_WITH_TIMEOUT(peer.connected(), 5000);
        peer.emitEvent("send_message", QJsonObject{{"from", bob.phone}, {"to", ann.phone}, {"text", "hello"}});
        // The sender has no chat entry here, so the default tone 0 plays, which is msg_1.wav.
        QTRY_COMPARE_WITH_TIMEOUT(tones()->log, (QStringList{"stop", "play msg_1.wav once"}), 5000);

        // The server revokes Ann's token: REST and socket both reject it, the session
        // ends once.
        QCOMPARE(server.post(QStringLiteral("/logout"), {}, ann.token).status, 200);
        // A REST call made with the revoked session token, which the server now answers with 401.
        const auto reply = QCoro::waitFor(api::get(QStringLiteral("/blocks")));
        QCOMPARE(reply->status, 401);
        // The 401 from REST ends the session; the socket's later rejection must not end it a
        // second time.
        QCOMPARE(m_reactions, 1);
        QTRY_VERIFY_WITH_TIMEOUT(service->socket()->disposed(), 5000);
        QCOMPARE(m_reactions, 1);
        // The peer socket is disposed before it goes out of scope.
        peer.dispose();
    }

private:
    // Holds the per-test prefs files; it is removed with the test object.
    QTemporaryDir m_dir;
    int m_fileNo = 0;
    // Recreated in each init and destroyed in cleanup, after the service has disconnected.
    std::unique_ptr<FixtureServer> m_fixture;
    QList<sio::Client *> m_handedOver;
    int m_reactions = 0;
    // Installed as the playback facility in init, so tones end up in FakePlayer logs.
    FakePlayback m_playback;
};

QTEST_GUILESS_MAIN(TestSocketService)
#include "tst_socket_service.moc"
