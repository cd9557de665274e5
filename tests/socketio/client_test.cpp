// The Socket.IO client against a real Socket.IO server (fixture/server.mjs on a loopback
// port): authentication, events both ways, listeners, dispose(), reconnection and its
// back-off, the ping time-out, buffering while disconnected.

#include "fixture_server.h"

#include "socketio/client.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

// Drives the Socket.IO client against a fixture server that init creates fresh for every test
// function and cleanup destroys, so no server state carries from one test to the next. Most tests
// call startServer, build a client from fastOptions and wait with the QTRY macros for the client's
// state or for the reports and events the server prints back. Recorder is the usual listener
// context: it appends each delivered event with its arguments, so a test can compare exact order
// and counts. Commands such as stop, start, drop, mute, disconnect and refuse change the server
// partway through a test.
struct Received {
    QString event;
    QJsonArray args;
};

// Records what the client delivers, bound to itself as the listeners' context.
class Recorder : public QObject {
public:
    // Registers one listener per name with this object as the context, capturing the name by value
    // so each record says which event fired; the listeners come after any the test added earlier.
    void listen(sio::Client &client, const QStringList &events)
    {
        for (const auto &event : events)
            client.on(event, this, [this, event](const QJsonArray &args) { received.append({event, args}); });
    }
    // Counts records by exact event name; zero when the event never fired.
    int count(const QString &event) const
    {
        return int(std::count_if(received.begin(), received.end(),
                                 [&](const Received &r) { return r.event == event; }));
    }
    // Argument arrays of one event in delivery order; it is empty when the event never fired, so
    // tests call first() on it only after checking the count.
    QList<QJsonArray> argsOf(const QString &event) const
    {
        QList<QJsonArray> result;
        for (const auto &r : received)
            if (r.event == event)
                result.append(r.args);
        return result;
    }
    // Names in delivery order with duplicates kept, used to assert the exact sequence of built-in
    // events.
    QStringList events() const
    {
        QStringList result;
        for (const auto &r : received)
            result.append(r.event);
        return result;
    }

    // Appended to by the listener lambdas and read through the helpers above.
    QList<Received> received;
};

// The client's built-in events; listening to all three lets a test assert that nothing fired
// besides what it expects.
const QStringList kBuiltIn{QStringLiteral("connect"), QStringLiteral("connect_error"),
                           QStringLiteral("disconnect")};

// Options for short tests: a 50 ms first reconnection delay capped at 200 ms, and random fixed at
// 0.0 so the scheduled delays the tests compare come out exact. The default token is one the
// fixture accepts; the tests pass other tokens to get a refusal.
sio::Options fastOptions(const QString &url, const QString &token = QStringLiteral("good"))
{
    sio::Options options;
    options.url = url;
    options.auth = QJsonObject{{QStringLiteral("token"), token}};
    options.reconnectionDelayMs = 50;
    options.reconnectionDelayMaxMs = 200;
    options.random = [] { return 0.0; };
    // Connect time-out per attempt; connectTimeoutIsAFailedAttempt lowers it to 200 ms to make the
    // time-out fire.
    options.timeoutMs = 3000;
    return options;
}

// Pulls the event field out of each server-side record, keeping order, so a test can compare what
// arrived and in which sequence.
QStringList eventNames(const QList<QJsonObject> &events)
{
    QStringList names;
    for (const auto &e : events)
        names.append(e.value(u"event").toString());
    return names;
}

} // namespace

// Each private slot is one Qt Test function; a slot ending in _data supplies the rows for the slot
// of the same name.
class ClientTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void acceptedTokenConnects();
    void refusedTokenReportsOnceAndStops();
    void eventsBothWays_data();
    void eventsBothWays();
    void offRemovesExactlyWhatItNames();
    void anyListenerHearsEveryServerEventAfterItsOwn();
    void listenerOfDeletedContextIsNotCalled();
    void disposeDeliversDisconnectOnceThenNothing();
    void disposeFromConnectErrorHandler();
    void deletedAfterDisposeLeavesTheServerCleanly_data();
    void deletedAfterDisposeLeavesTheServerCleanly();
    void reconnectsAfterRestartWithBackoffAndSameAuth();
    void pingTimeoutWhenServerFallsSilent();
    void serverDisconnectStopsReconnection();
    void refusalsRetriedWhenAsked_data();
    void refusalsRetriedWhenAsked();
    void closeStopsAndOpenStartsAgain();
    void emitsWhileDisconnectedArriveInOrder();
    void connectTimeoutIsAFailedAttempt();
    void attemptLimitIsKept();
    void oversizedEmitIsDroppedAndTheConnectionKept();
    void acknowledgementsAnswerTimeOutOrAreLost();
    void bufferedAckWaitsForTheConnectionUnlessItTimesOut();

private:
    // Starts the fixture; false (after QSKIP/QFAIL) when it cannot run.
    bool startServer(const QStringList &args = {});
    // Recreated in init and reset in cleanup, so each test function gets its own node process and
    // port.
    std::unique_ptr<FixtureServer> m_server;
};

void ClientTest::init()
{
    m_server = std::make_unique<FixtureServer>();
}

void ClientTest::cleanup()
{
    m_server.reset();
}

bool ClientTest::startServer(const QStringList &args)
{
    // Empty when node and the fixture's packages are both present.
    const QString missing = FixtureServer::missingReason();
    if (!missing.isEmpty()) {
        // On CI the setup script installs the fixture: a missing one is a failure there.
        if (qEnvironmentVariableIsSet("CI"))
            QTest::qFail(qPrintable(missing), __FILE__, __LINE__);
        else
            QTest::qSkip(qPrintable(missing), __FILE__, __LINE__);
        // qSkip and qFail only record the outcome and do not leave the test function, so the
        // caller has to return as soon as it sees false.
        return false;
    }
    // Fails when node does not start or the fixture does not print its port in time; error() says
    // which.
    if (!m_server->start(args)) {
        QTest::qFail(qPrintable(m_server->error()), __FILE__, __LINE__);
        return false;
    }
    return true;
}

// A good token must give exactly one connect, one connectedChanged(true) and a non-empty id, and
// the server must have seen one handshake carrying the auth object unchanged.
void ClientTest::acceptedTokenConnects()
{
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url()));
    Recorder rec;
    rec.listen(client, kBuiltIn);
    // The spy is attached before the event loop runs, so it still catches the first
    // connectedChanged even though the client connects without open() while autoConnect is set.
    QSignalSpy changed(&client, &sio::Client::connectedChanged);

    QTRY_VERIFY(client.connected());
    QCOMPARE(rec.events(), QStringList{"connect"});
    QVERIFY(!client.id().isEmpty());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toBool(), true);
    const auto handshakes = m_server->reports("handshake");
    QCOMPARE(handshakes.size(), 1);
    QCOMPARE(handshakes.first().value(u"auth").toObject(), QJsonObject({{"token", "good"}}));
}

void ClientTest::refusedTokenReportsOnceAndStops()
{
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url(), QStringLiteral("stale")));
    Recorder rec;
    rec.listen(client, kBuiltIn);
    QSignalSpy scheduled(&client, &sio::Client::reconnectScheduled);

    // The refusal arrives as a single connect_error whose first argument is an object with a
    // message.
    QTRY_COMPARE(rec.count("connect_error"), 1);
    const QJsonObject error = rec.argsOf("connect_error").first().first().toObject();
    QVERIFY2(error.value(u"message").toString().contains("unauthorized"),
             qPrintable(error.value(u"message").toString()));
    QCOMPARE(m_server->reports("handshake").first().value(u"auth").toObject(),
             QJsonObject({{"token", "stale"}}));
    // The server keeps the refused transport open; the client closes it.
    QVERIFY(m_server->waitForReports("transport_closed", 1));
    QCOMPARE(m_server->reports("transport_closed").first().value(u"reason").toString(),
             QStringLiteral("transport close"));

    // Many back-off periods later there was still only the one handshake.
    QTest::qWait(700);
    QCOMPARE(m_server->reports("handshake").size(), 1);
    QCOMPARE(rec.events(), QStringList{"connect_error"});
    // A refusal without retryRefusals schedules no reconnection at all.
    QCOMPARE(scheduled.size(), 0);
    QVERIFY(!client.connected());
}

// Rows hold JSON that must survive the round trip unchanged: nesting, null, an empty object,
// non-ASCII text with quotes, backslash and newline, several mixed arguments, and no arguments.
void ClientTest::eventsBothWays_data()
{
    QTest::addColumn<QJsonArray>("args");
    QTest::newRow("nested json") << QJsonArray{
        QJsonObject{{"from", "4915112345678"},
                    {"list", QJsonArray{1, 2.5, true, QJsonValue::Null,
                                        QJsonObject{{"deep", QJsonArray{QJsonArray{"x"}}}}}},
                    {"empty", QJsonObject{}}}};
    QTest::newRow("utf-8 and emoji") << QJsonArray{
        QString::fromUtf8("Grüße, 😀👍🏽 مرحبا नमस्ते \"quoted\" \\ \n")};
    QTest::newRow("several arguments") << QJsonArray{"a", 42, false, QJsonArray{}, QJsonObject{{"k", "v"}}};
    QTest::newRow("no arguments") << QJsonArray{};
}

// echo travels from client to server and back, while news is pushed by the server, so the same
// args are checked in both directions.
void ClientTest::eventsBothWays()
{
    QFETCH(QJsonArray, args);
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url()));
    Recorder rec;
    rec.listen(client, {"echo", "news"});
    QTRY_VERIFY(client.connected());

    client.emitEvent(QStringLiteral("echo"), args);
    QTRY_COMPARE(rec.count("echo"), 1);
    QCOMPARE(rec.argsOf("echo").first(), args);
    const auto seen = m_server->events();
    // Only the echo emit reached the server; the client sends nothing else as an event.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().value(u"event").toString(), QStringLiteral("echo"));
    QCOMPARE(seen.first().value(u"args").toArray(), args);

    QVERIFY(m_server->emitToClients(QStringLiteral("news"), args));
    QTRY_COMPARE(rec.count("news"), 1);
    QCOMPARE(rec.argsOf("news").first(), args);
}

void ClientTest::offRemovesExactlyWhatItNames()
{
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url()));
    QTRY_VERIFY(client.connected());

    QObject context;
    QStringList calls;
    // on returns a non-zero id for each listener, which off(id) takes; off(name) removes every
    // listener of that event instead.
    const auto first = client.on("news", &context, [&](const QJsonArray &) { calls << "first"; });
    client.on("news", &context, [&](const QJsonArray &) { calls << "second"; });
    client.on("other", &context, [&](const QJsonArray &) { calls << "other"; });
    QVERIFY(first != 0);

    client.off(first);
    QVERIFY(m_server->emitToClients("news", {}));
    QTRY_COMPARE(calls, QStringList{"second"});

    // A handler that removes a later listener of the same event: that one is not called.
    calls.clear();
    quint64 victim = 0;
    // victim is captured by reference, so the handler sees the id that the next statement assigns.
    client.on("news", &context, [&](const QJsonArray &) {
        calls << "remover";
        client.off(victim);
    });
    victim = client.on("news", &context, [&](const QJsonArray &) { calls << "victim"; });
    QVERIFY(m_server->emitToClients("news", {}));
    // second was registered earlier and runs first; remover then takes victim out before victim's
    // turn comes in the same dispatch.
    QTRY_COMPARE(calls, QStringList({"second", "remover"}));

    calls.clear();
    // Removes both remaining news listeners but leaves the one for other.
    client.off(QStringLiteral("news"));
    QVERIFY(m_server->emitToClients("news", {}));
    QVERIFY(m_server->emitToClients("other", {}));
    QTRY_COMPARE(calls, QStringList{"other"});

    calls.clear();
    client.offAll();
    QVERIFY(m_server->emitToClients("other", {}));
    // The echo emit serves as a marker: once the server has recorded it, the earlier news has had
    // its chance to arrive, and the 100 ms wait adds margin before asserting that no listener ran.
    client.emitEvent("echo");
    QVERIFY(m_server->waitForReports("event", 1));
    QTest::qWait(100);
    QCOMPARE(calls, QStringList{});
}

void ClientTest::anyListenerHearsEveryServerEventAfterItsOwn()
{
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url()));
    QObject context;
    QStringList calls;
    // The handler gets the event name and its args; the recorded string keeps only the count, so
    // the two-element news emit becomes any news 2.
    const auto any = client.onAny(&context, [&](const QString &event, const QJsonArray &args) {
        calls << QStringLiteral("any %1 %2").arg(event).arg(args.size());
    });
    // A non-zero id, the same kind that off(id) takes.
    QVERIFY(any != 0);
    client.on("news", &context, [&](const QJsonArray &) { calls << "news"; });
    QTRY_VERIFY(client.connected());

    QVERIFY(m_server->emitToClients("news", {1, 2}));
    QVERIFY(m_server->emitToClients("other", {}));
    // The built-in "connect" is not among them.
    QTRY_COMPARE(calls, QStringList({"news", "any news 2", "any other 0"}));

    // Removing an event's listeners leaves the listener of every event.
    calls.clear();
    client.off(QStringLiteral("news"));
    QVERIFY(m_server->emitToClients("news", {}));
    QTRY_COMPARE(calls, QStringList{"any news 0"});

    calls.clear();
    // off with the id from onAny removes the listener for every event.
    client.off(any);
    QVERIFY(m_server->emitToClients("news", {}));
    client.emitEvent("echo");
    QVERIFY(m_server->waitForReports("event", 1));
    QTest::qWait(100);
    QCOMPARE(calls, QStringList{});
}

void ClientTest::listenerOfDeletedContextIsNotCalled()
{
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url()));
    QTRY_VERIFY(client.connected());

    QStringList calls;
    // Heap-allocated so it can be deleted while the client still holds its listener; the test
    // expects that listener to be skipped afterwards.
    auto *closedScreen = new QObject;
    client.on("news", closedScreen, [&](const QJsonArray &) { calls << "closed"; });
    QObject openScreen;
    client.on("news", &openScreen, [&](const QJsonArray &) { calls << "open"; });
    delete closedScreen;
    QVERIFY(m_server->emitToClients("news", {}));
    QTRY_COMPARE(calls, QStringList{"open"});

    // A screen closed by an earlier listener of the same event is not called any more.
    calls.clear();
    auto *screen = new QObject;
    QObject closer;
    // Registered before the screen's listener, so it runs first and deletes the screen in the
    // middle of the same dispatch.
    client.on("bye", &closer, [&](const QJsonArray &) {
        calls << "closer";
        delete screen;
    });
    client.on("bye", screen, [&](const QJsonArray &) { calls << "screen"; });
    QVERIFY(m_server->emitToClients("bye", {}));
    QTRY_COMPARE(calls, QStringList{"closer"});
    // The extra wait makes sure the deleted screen's listener is not called late either.
    QTest::qWait(50);
    QCOMPARE(calls, QStringList{"closer"});
}

void ClientTest::disposeDeliversDisconnectOnceThenNothing()
{
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url()));
    Recorder rec;
    rec.listen(client, QStringList(kBuiltIn) << "news");
    QTRY_VERIFY(client.connected());
    QSignalSpy scheduled(&client, &sio::Client::reconnectScheduled);

    // dispose delivers the disconnect synchronously: the checks right after it need no waiting.
    client.dispose();
    QCOMPARE(rec.events(), QStringList({"connect", "disconnect"}));
    QCOMPARE(rec.argsOf("disconnect").first(), QJsonArray{"io client disconnect"});
    QVERIFY(client.disposed());
    QVERIFY(!client.connected());
    QVERIFY(m_server->waitForReports("disconnect", 1));
    QCOMPARE(m_server->reports("disconnect").first().value(u"reason").toString(),
             QStringLiteral("client namespace disconnect"));

    // Everything after the first dispose does nothing: a second dispose, an emit, on (which
    // returns 0 as its id) and open must neither deliver events nor reach the server.
    client.dispose();
    client.emitEvent("echo", QJsonArray{"late"});
    QCOMPARE(client.on("news", &rec, [](const QJsonArray &) {}), quint64(0));
    client.open();
    QVERIFY(m_server->emitToClients("news", {}));
    // 400 ms is many times the 50 ms reconnection delay, so a reconnection would have shown up as
    // a second handshake.
    QTest::qWait(400);
    QCOMPARE(rec.events(), QStringList({"connect", "disconnect"}));
    QCOMPARE(m_server->events().size(), 0);
    QCOMPARE(m_server->reports("handshake").size(), 1);
    QCOMPARE(scheduled.size(), 0);
}

void ClientTest::disposeFromConnectErrorHandler()
{
    // The socket service disposes a socket whose token was refused from its own handler.
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url(), QStringLiteral("bad")));
    Recorder rec;
    // Added before the Recorder's listeners, so it disposes before the recorder sees
    // connect_error; the recorder then only gets the disconnect that dispose delivers.
    client.on("connect_error", &rec, [&](const QJsonArray &) { client.dispose(); });
    rec.listen(client, kBuiltIn);

    QTRY_VERIFY(client.disposed());
    QCOMPARE(rec.events(), QStringList{"disconnect"});
    QTest::qWait(300);
    QCOMPARE(rec.events(), QStringList{"disconnect"});
    QCOMPARE(m_server->reports("handshake").size(), 1);
}

// In both rows the server must report the namespace disconnect and still receive the last emit.
void ClientTest::deletedAfterDisposeLeavesTheServerCleanly_data()
{
    QTest::addColumn<bool>("dispose");
    QTest::newRow("disposed, then deleted later") << true;
    QTest::newRow("deleted while connected") << false;
}

void ClientTest::deletedAfterDisposeLeavesTheServerCleanly()
{
    QFETCH(bool, dispose);
    if (!startServer())
        return;
    // Heap-allocated so the test can choose between deleteLater and delete.
    auto *client = new sio::Client(fastOptions(m_server->url()));
    QTRY_VERIFY(client->connected());
    // Emitted just before teardown; the test asserts it still reaches the server.
    client->emitEvent("send_message", QJsonObject{{"text", "last words"}});
    if (dispose) {
        // What the socket service does with a replaced socket.
        client->dispose();
        // The client is deleted once control returns to the event loop, which the waitForReports
        // below runs.
        client->deleteLater();
    } else {
        delete client;
    }
    // The last emit and the namespace's disconnect reach the server before the transport goes.
    QVERIFY(m_server->waitForReports("disconnect", 1));
    QCOMPARE(m_server->reports("disconnect").first().value(u"reason").toString(),
             QStringLiteral("client namespace disconnect"));
    QCOMPARE(eventNames(m_server->events()), QStringList{"send_message"});
}

void ClientTest::reconnectsAfterRestartWithBackoffAndSameAuth()
{
    if (!startServer())
        return;
    auto options = fastOptions(m_server->url());
    // Longer delays than fastOptions so the gaps between attempts can be measured on a loaded
    // machine.
    options.reconnectionDelayMs = 100;
    options.reconnectionDelayMaxMs = 400;
    sio::Client client(options);
    Recorder rec;
    rec.listen(client, kBuiltIn);
    QTRY_VERIFY(client.connected());
    // Each signal carries the attempt number and the delay in ms, as the loop below reads them.
    QSignalSpy scheduled(&client, &sio::Client::reconnectScheduled);
    QList<qint64> failures;
    QElapsedTimer clock;
    clock.start();
    // Registered after the recorder; it stores the time of each failed attempt since the clock
    // started.
    client.on("connect_error", &rec, [&](const QJsonArray &) { failures.append(clock.elapsed()); });

    QVERIFY(m_server->command("stop"));
    QTRY_COMPARE(rec.count("disconnect"), 1);
    QCOMPARE(rec.argsOf("disconnect").first(), QJsonArray{"transport close"});
    QVERIFY(!client.connected());

    // 100 ms doubling up to 400 ms; every attempt meets a closed port.
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 5, 5000);
    QList<int> delays;
    for (int i = 0; i < 5; ++i) {
        // Attempts are numbered from 1.
        QCOMPARE(scheduled.at(i).at(0).toInt(), i + 1);
        delays.append(scheduled.at(i).at(1).toInt());
    }
    // The delay for attempt n is 100 ms doubled n-1 times, capped at 400: 100, 200, 400, then 400
    // again.
    QCOMPARE(delays, QList<int>({100, 200, 400, 400, 400}));
    QVERIFY(failures.size() >= 4);
    // Each gap between consecutive failures must be at least the scheduled delay less 20 ms of
    // slack; for example failures 1 and 2 must be at least 200 - 20 = 180 ms apart.
    for (int i = 1; i < 4; ++i)
        QVERIFY2(failures.at(i) - failures.at(i - 1) >= delays.at(i) - 20,
                 qPrintable(QStringLiteral("attempt %1 came after %2 ms")
                                .arg(i)
                                .arg(failures.at(i) - failures.at(i - 1))));

    QVERIFY(m_server->command("start"));
    // 5000 ms covers the remaining back-off of at most 400 ms plus the connect itself.
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("connect"), 2, 5000);
    QVERIFY(client.connected());
    const auto handshakes = m_server->reports("handshake");
    QCOMPARE(handshakes.size(), 2);
    // The reconnection sends the same auth object as the first handshake.
    QCOMPARE(handshakes.at(1).value(u"auth").toObject(), QJsonObject({{"token", "good"}}));

    // A connection resets the back-off: the next loss starts again at the smallest delay.
    scheduled.clear();
    QVERIFY(m_server->command("drop"));
    QTRY_COMPARE(rec.count("connect"), 3);
    // Exactly one scheduled retry, so the first attempt after the drop succeeded.
    QCOMPARE(scheduled.size(), 1);
    QCOMPARE(scheduled.first().at(1).toInt(), 100);
    QCOMPARE(rec.count("disconnect"), 2);
}

void ClientTest::pingTimeoutWhenServerFallsSilent()
{
    // Ping interval and ping time-out of 150 ms each keep the test short.
    if (!startServer({"--ping-interval", "150", "--ping-timeout", "150"}))
        return;
    sio::Client client(fastOptions(m_server->url()));
    Recorder rec;
    rec.listen(client, kBuiltIn);
    QTRY_VERIFY(client.connected());

    // Pongs keep the connection through several ping periods.
    QTest::qWait(800);
    QVERIFY(client.connected());
    QCOMPARE(m_server->reports("disconnect").size(), 0);
    QCOMPARE(rec.count("disconnect"), 0);

    QElapsedTimer clock;
    clock.start();
    // After mute the server falls silent, so the client has to notice the missing pings on its
    // own.
    QVERIFY(m_server->command("mute"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("disconnect"), 1, 3000);
    QCOMPARE(rec.argsOf("disconnect").first(), QJsonArray{"ping timeout"});
    // At most pingInterval + pingTimeout after the last ping (with room for a loaded machine).
    QVERIFY2(clock.elapsed() <= 300 + 700, qPrintable(QString::number(clock.elapsed())));
    // The server is still there: the client comes back on its own.
    QTRY_COMPARE(rec.count("connect"), 2);
}

void ClientTest::serverDisconnectStopsReconnection()
{
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url()));
    Recorder rec;
    rec.listen(client, kBuiltIn);
    QTRY_VERIFY(client.connected());
    QSignalSpy scheduled(&client, &sio::Client::reconnectScheduled);

    QVERIFY(m_server->command("disconnect"));
    QTRY_COMPARE(rec.count("disconnect"), 1);
    QCOMPARE(rec.argsOf("disconnect").first(), QJsonArray{"io server disconnect"});
    // 500 ms spans several back-off periods; without retryRefusals a disconnect sent by the server
    // must not lead to any reconnection.
    QTest::qWait(500);
    QVERIFY(!client.connected());
    QCOMPARE(scheduled.size(), 0);
    QCOMPARE(m_server->reports("handshake").size(), 1);
    QCOMPARE(rec.count("connect"), 1);
}

void ClientTest::refusalsRetriedWhenAsked_data()
{
    QTest::addColumn<bool>("refusedFirst"); // else: disconnected by the server once connected
    QTest::newRow("a busy server refuses once") << true;
    QTest::newRow("the server disconnects") << false;
}

void ClientTest::refusalsRetriedWhenAsked()
{
    // A refusal that is not about the token (a busy server, a gateway) or a disconnect
    // sent by the server must not leave the client offline for good.
    QFETCH(bool, refusedFirst);
    if (!startServer())
        return;
    if (refusedFirst)
        QVERIFY(m_server->command("refuse", {{"message", "server busy"}}));
    auto options = fastOptions(m_server->url());
    options.retryRefusals = true;
    sio::Client client(options);
    Recorder rec;
    rec.listen(client, kBuiltIn);
    QSignalSpy scheduled(&client, &sio::Client::reconnectScheduled);
    if (refusedFirst) {
        QTRY_COMPARE(rec.count("connect_error"), 1);
        QCOMPARE(rec.argsOf("connect_error").first().first().toObject().value(u"message").toString(),
                 QStringLiteral("server busy"));
    } else {
        QTRY_VERIFY(client.connected());
        QVERIFY(m_server->command("disconnect"));
        QTRY_COMPARE(rec.count("disconnect"), 1);
        QCOMPARE(rec.argsOf("disconnect").first(), QJsonArray{"io server disconnect"});
    }
    // In the refused row the retry is the first connect; in the disconnect row the reconnection is
    // the second.
    QTRY_COMPARE(rec.count("connect"), refusedFirst ? 1 : 2);
    QVERIFY(client.connected());
    // Once, with the smallest delay, and the same auth as the first attempt.
    QCOMPARE(scheduled.size(), 1);
    // 50 is fastOptions' first delay, so the retry used the first step of the back-off.
    QCOMPARE(scheduled.first().at(1).toInt(), 50);
    const auto handshakes = m_server->reports("handshake");
    QCOMPARE(handshakes.size(), 2);
    QCOMPARE(handshakes.at(1).value(u"auth").toObject(), handshakes.at(0).value(u"auth").toObject());
}

void ClientTest::closeStopsAndOpenStartsAgain()
{
    if (!startServer())
        return;
    auto options = fastOptions(m_server->url());
    options.autoConnect = false;
    sio::Client client(options);
    Recorder rec;
    rec.listen(client, kBuiltIn);
    // With autoConnect false nothing reaches the server before open().
    QTest::qWait(200);
    QCOMPARE(m_server->reports("handshake").size(), 0);

    client.open();
    QTRY_VERIFY(client.connected());
    // Like dispose, close delivers the disconnect synchronously with the reason io client
    // disconnect, but open() still works afterwards.
    client.close();
    QCOMPARE(rec.events(), QStringList({"connect", "disconnect"}));
    QCOMPARE(rec.argsOf("disconnect").first(), QJsonArray{"io client disconnect"});
    QVERIFY(m_server->waitForReports("disconnect", 1));
    // No reconnection follows a close: after 300 ms there is still one handshake.
    QTest::qWait(300);
    QCOMPARE(m_server->reports("handshake").size(), 1);

    client.open();
    QTRY_COMPARE(rec.count("connect"), 2);
    QCOMPARE(m_server->reports("handshake").at(1).value(u"auth").toObject(),
             QJsonObject({{"token", "good"}}));
}

void ClientTest::emitsWhileDisconnectedArriveInOrder()
{
    if (!startServer())
        return;
    auto options = fastOptions(m_server->url());
    options.autoConnect = false;
    sio::Client client(options);
    Recorder rec;
    rec.listen(client, kBuiltIn);
    // What a "connect" listener emits follows whatever was waiting.
    client.on("connect", &rec, [&](const QJsonArray &) {
        client.emitEvent("app_state", QJsonObject{{"foreground", true}});
    });

    // Emitted before open(): they wait and are sent in order once connected, ahead of app_state
    // from the connect listener.
    client.emitEvent("send_message", QJsonObject{{"text", "1"}});
    client.emitEvent("send_message", QJsonObject{{"text", "2"}});
    client.open();
    QVERIFY(m_server->waitForReports("event", 3));
    QCOMPARE(eventNames(m_server->events()), QStringList({"send_message", "send_message", "app_state"}));

    QVERIFY(m_server->command("stop"));
    QTRY_COMPARE(rec.count("disconnect"), 1);
    // Emitted while the server is stopped; they wait for the next connection.
    for (const char *text : {"3", "4", "5"})
        client.emitEvent("send_message", QJsonObject{{"text", text}});
    QVERIFY(m_server->command("start"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("connect"), 2, 5000);
    // Seven events in all: three from the first connection and four from the second, where the
    // connect listener adds another app_state after the three waiting messages.
    QVERIFY(m_server->waitForReports("event", 7));
    const auto events = m_server->events();
    QCOMPARE(eventNames(events), QStringList({"send_message", "send_message", "app_state", "send_message",
                                              "send_message", "send_message", "app_state"}));
    QStringList texts;
    for (const auto &e : events)
        if (e.value(u"event").toString() == u"send_message")
            texts << e.value(u"args").toArray().first().toObject().value(u"text").toString();
    QCOMPARE(texts, QStringList({"1", "2", "3", "4", "5"}));
}

void ClientTest::connectTimeoutIsAFailedAttempt()
{
    // A peer that takes the connection and never answers the WebSocket upgrade.
    QTcpServer silent;
    // Accepts TCP connections on a free loopback port but never answers anything.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto options = fastOptions(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    options.timeoutMs = 200;
    sio::Client client(options);
    Recorder rec;
    rec.listen(client, kBuiltIn);
    QSignalSpy scheduled(&client, &sio::Client::reconnectScheduled);

    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE(rec.count("connect_error"), 1);
    // At least the 200 ms time-out less 20 ms of slack.
    QVERIFY2(clock.elapsed() >= 180, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(rec.argsOf("connect_error").first().first().toObject().value(u"message").toString(),
             QStringLiteral("timeout"));
    // A time-out counts as a failed attempt: it schedules one reconnection, and the next attempt
    // times out again.
    QCOMPARE(scheduled.size(), 1);
    QTRY_COMPARE(rec.count("connect_error"), 2);

    // close during the retry cycle stops further attempts; no disconnect is delivered because the
    // client was never connected.
    client.close();
    const int attempts = int(scheduled.size());
    QTest::qWait(500);
    QCOMPARE(int(scheduled.size()), attempts);
    QCOMPARE(rec.count("disconnect"), 0);
}

void ClientTest::attemptLimitIsKept()
{
    // A port nobody listens on: every attempt is refused at once.
    quint16 port = 0;
    {
        // The probe only picks a free loopback port; it closes when the block ends, before the
        // client connects.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    auto options = fastOptions(QStringLiteral("http://127.0.0.1:%1").arg(port));
    // The limit counts reconnections only: 2 gives three connect_errors in all and two scheduled
    // retries.
    options.reconnectionAttempts = 2;
    sio::Client client(options);
    Recorder rec;
    rec.listen(client, kBuiltIn);
    QSignalSpy scheduled(&client, &sio::Client::reconnectScheduled);

    // The first attempt and two reconnections, then it stays down.
    QTRY_COMPARE(rec.count("connect_error"), 3);
    QTest::qWait(500);
    QCOMPARE(rec.count("connect_error"), 3);
    QCOMPARE(int(scheduled.size()), 2);
    QCOMPARE(rec.argsOf("connect_error").first().first().toObject().value(u"message").toString(),
             QStringLiteral("websocket error"));
}

void ClientTest::oversizedEmitIsDroppedAndTheConnectionKept()
{
    // The fixture accepts packets of at most 1000 bytes.
    if (!startServer({"--max-payload", "1000"}))
        return;
    sio::Client client(fastOptions(m_server->url()));
    Recorder rec;
    rec.listen(client, kBuiltIn);
    QTRY_VERIFY(client.connected());

    // The server would close the whole connection over a packet above its limit.
    client.emitEvent("send_message", QJsonObject{{"text", QString(2000, u'x')}});
    // The 2000-character text goes over that limit; the client drops it, and this small one still
    // arrives as the only event.
    client.emitEvent("send_message", QJsonObject{{"text", "small"}});
    QVERIFY(m_server->waitForReports("event", 1));
    QTest::qWait(200);
    QCOMPARE(m_server->events().size(), 1);
    QCOMPARE(m_server->events().first().value(u"args").toArray().first().toObject().value(u"text").toString(),
             QStringLiteral("small"));
    QVERIFY(client.connected());
    QCOMPARE(rec.events(), QStringList{"connect"});
}

namespace {

// Every outcome an acknowledgement handler saw, in order.
struct AckLog {
    QList<sio::Ack> seen;
    sio::Client::AckHandler handler()
    {
        return [this](const sio::Ack &ack) { seen.append(ack); };
    }
};

} // namespace

void ClientTest::acknowledgementsAnswerTimeOutOrAreLost()
{
    if (!startServer())
        return;
    sio::Client client(fastOptions(m_server->url()));
    QObject context;
    QTRY_VERIFY(client.connected());

    AckLog answered, silent, lost, contextGone;
    // emitWithAck takes the args, a context, a time-out in ms and a handler; ack_me is answered
    // with the same args, well inside 5000 ms.
    client.emitWithAck("ack_me", QJsonArray{QJsonObject{{"ok", 1}}, 2}, &context, 5000, answered.handler());
    // no_answer gets no reply, so after 200 ms the handler sees TimedOut.
    client.emitWithAck("no_answer", QJsonArray{1}, &context, 200, silent.handler());
    QTRY_COMPARE(answered.seen.size(), 1);
    QVERIFY(answered.seen.first().answered());
    QCOMPARE(answered.seen.first().args, (QJsonArray{QJsonObject{{"ok", 1}}, 2}));
    QTRY_COMPARE(silent.seen.size(), 1);
    QCOMPARE(silent.seen.first().outcome, sio::Ack::Outcome::TimedOut);
    // The server records that the first event asked for an acknowledgement.
    QVERIFY(m_server->events().first().value(u"ack").toBool());

    // Sent, then the connection goes: no answer will come on the next one.
    client.emitWithAck("no_answer", QJsonArray{2}, &context, 0, lost.handler());
    {
        QObject shortLived;
        // shortLived is destroyed as the block ends, right after the emit, so this handler must
        // never run.
        client.emitWithAck("no_answer", QJsonArray{3}, &shortLived, 0, contextGone.handler());
    }
    // Four events: ack_me and the three no_answer emits.
    QVERIFY(m_server->waitForReports("event", 4));
    QVERIFY(m_server->command("drop"));
    QTRY_COMPARE(lost.seen.size(), 1);
    QCOMPARE(lost.seen.first().outcome, sio::Ack::Outcome::Lost);
    QTRY_VERIFY(client.connected());
    // dispose after the reconnection must not call any handler that has already finished a second
    // time.
    client.dispose();
    QTest::qWait(300);
    // Each handler ran once; one whose context went is never called.
    QCOMPARE(answered.seen.size() + silent.seen.size() + lost.seen.size(), 3);
    QCOMPARE(contextGone.seen.size(), 0);
}

void ClientTest::bufferedAckWaitsForTheConnectionUnlessItTimesOut()
{
    if (!startServer())
        return;
    auto options = fastOptions(m_server->url());
    options.autoConnect = false;
    sio::Client client(options);
    QObject context;
    AckLog late, waiting, disposed;
    // Both are emitted before open(): late times out after 100 ms while still waiting to be sent,
    // and waiting, with no time-out, is answered once connected.
    client.emitWithAck("ack_me", QJsonArray{"late"}, &context, 100, late.handler());
    client.emitWithAck("ack_me", QJsonArray{"waiting"}, &context, 0, waiting.handler());
    QTRY_COMPARE(late.seen.size(), 1);
    QCOMPARE(late.seen.first().outcome, sio::Ack::Outcome::TimedOut);
    client.open();
    QTRY_COMPARE(waiting.seen.size(), 1);
    QVERIFY(waiting.seen.first().answered());
    QCOMPARE(waiting.seen.first().args, QJsonArray{"waiting"});
    // The packet that timed out while buffered never went out.
    QCOMPARE(m_server->events().size(), 1);

    // Still pending when dispose runs, so its handler is called synchronously with Disposed.
    client.emitWithAck("no_answer", {}, &context, 0, disposed.handler());
    client.dispose();
    QCOMPARE(disposed.seen.size(), 1);
    QCOMPARE(disposed.seen.first().outcome, sio::Ack::Outcome::Disposed);
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(ClientTest)
#include "client_test.moc"
