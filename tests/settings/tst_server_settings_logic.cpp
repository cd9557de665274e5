// The server address decisions as tables, and the reachability check against a stub.
#include "settings/server_ping.h"
#include "settings/server_settings_logic.h"

#include "http_stub.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using server_settings::AfterCheck;
using server_settings::Leave;
using server_settings::Status;

class TestServerSettingsLogic : public QObject {
    Q_OBJECT

private slots:
    // A host counts as reachable only on a 401 whose body holds "error" as a quoted key, spaces
    // around the colon allowed; a 200 or 403 with that key, an unquoted word, an empty body or no
    // answer (status 0) all count as unreachable.
    void reachable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("401 with the key") << 401 << QByteArray(R"({"error":"unauthorized"})") << true;
        QTest::newRow("401 key among others") << 401 << QByteArray(R"({"a":1, "error" : "x"})") << true;
        QTest::newRow("200 with the key") << 200 << QByteArray(R"({"error":"x"})") << false;
        QTest::newRow("200 plain") << 200 << QByteArray("pong") << false;
        QTest::newRow("401 without the key") << 401 << QByteArray(R"({"message":"no"})") << false;
        QTest::newRow("401 word without quotes") << 401 << QByteArray("error: unauthorized") << false;
        QTest::newRow("401 empty body") << 401 << QByteArray() << false;
        QTest::newRow("403 with the key") << 403 << QByteArray(R"({"error":"x"})") << false;
        QTest::newRow("no answer") << 0 << QByteArray() << false;
    }

    // Checks the pure decision against each row, with no network involved.
    void reachable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, reachable);
        QCOMPARE(server_settings::isReachable(status, body), reachable);
    }

    void startSave_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address"); // empty = refused
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("isError");
        const QString invalid = QStringLiteral("Invalid address. Example: 192.168.1.7");
        QTest::newRow("bare IPv4") << "192.168.1.7"
                                   << "http://192.168.1.7:3000"
                                   << "Checking..." << false;
        QTest::newRow("https host") << " https://chat.example.org/ "
                                    << "https://chat.example.org"
                                    << "Checking..." << false;
        QTest::newRow("empty") << ""
                               << "" << invalid << true;
        QTest::newRow("path") << "http://host/api"
                              << "" << invalid << true;
        QTest::newRow("capital scheme") << "HTTPS://host"
                                        << "" << invalid << true;
    }

    void startSave()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        QFETCH(QString, status);
        QFETCH(bool, isError);
        const auto start = server_settings::startSave(typed);
        // A refused start carries no address, and value_or maps that to the empty string the table
        // uses for refusals.
        QCOMPARE(start.address.value_or(QString()), address);
        QCOMPARE(start.status, (Status{status, isError}));
    }

    // A reachable check stores the address at once, while an unreachable one asks whether to keep
    // it. Only the reachable case says the server was found.
    void outcomes()
    {
        QCOMPARE(server_settings::afterCheck(true), AfterCheck::Store);
        QCOMPARE(server_settings::afterCheck(false), AfterCheck::AskKeep);
        QCOMPARE(server_settings::savedMessage(true), QStringLiteral("Server found. Address saved"));
        QCOMPARE(server_settings::savedMessage(false), QStringLiteral("Address saved"));
        QCOMPARE(server_settings::notSaved(), (Status{QStringLiteral("Not saved"), true}));
    }

    // Reconnecting follows the token alone, and going home needs both token and phone, so a phone
    // without a token does neither.
    void leave_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("reconnect");
        QTest::addColumn<bool>("toHome");
        QTest::newRow("signed in") << true << true << true << true;
        QTest::newRow("token without phone: reconnect, then close") << true << false << true << false;
        QTest::newRow("signed out") << false << false << false << false;
        QTest::newRow("phone without token") << false << true << false << false;
    }

    void leave()
    {
        QFETCH(bool, token);
        QFETCH(bool, phone);
        QFETCH(bool, reconnect);
        QFETCH(bool, toHome);
        QCOMPARE(server_settings::planLeave(token, phone), (Leave{reconnect, toHome}));
    }

    // The check itself, against a stub on loopback.
    void ping_data()
    {
        QTest::addColumn<int>("status"); // 0 = never answers
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("401 with error") << 401 << QByteArray(R"({"error":"Unauthorized"})") << true;
        QTest::newRow("200") << 200 << QByteArray(R"({"ok":true})") << false;
        QTest::newRow("401 without error") << 401 << QByteArray(R"({"reason":"x"})") << false;
        QTest::newRow("silent") << 0 << QByteArray() << false;
    }

    void ping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, reachable);
        // Each row gets its own stub, so the request list below holds only this check's traffic.
        HttpStub stub;
        QVERIFY(stub.isListening());
        if (status)
            stub.answer(status, body);
        else
            stub.beSilent();
        // With a 400 ms limit the silent row ends on the limit; the 3000 ms bound below sits far
        // above it, so only a check that ignores the limit fails.
        server_ping::setLimitMs(400);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(server_ping::check(stub.url())), reachable);
        QVERIFY2(clock.elapsed() < 3000, "the limit bounds the whole check");
        // Exactly one GET to /ping, sent without an authorization header.
        QCOMPARE(stub.requests().size(), 1);
        QCOMPARE(stub.requests().first().method, QByteArray("GET"));
        QCOMPARE(stub.requests().first().path, QByteArray("/ping"));
        QVERIFY(!stub.requests().first().headers.contains("authorization"));
    }

    // A host that sends its headers at once and then trickles the body never goes idle,
    // so only a total limit ends the check.
    void trickleIsBoundedInTotal()
    {
        QTcpServer server;
        // Port 0 lets the system pick a free port, which serverPort reads back for the address.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTimer drip;
        // The QPointer becomes null if the socket is deleted, so the drip slot skips writing to a
        // socket that is gone.
        QPointer<QTcpSocket> peer;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, peer, [&] {
                peer->readAll();
                // The header promises 100000 bytes but only "{" follows, and the timer adds one
                // space every 50 ms. The body never completes and the connection never goes quiet.
                peer->write("HTTP/1.1 401 X\r\nContent-Length: 100000\r\n\r\n{");
                drip.start(50);
            });
        });
        connect(&drip, &QTimer::timeout, this, [&] {
            if (peer)
                peer->write(" ");
        });
        server_ping::setLimitMs(500);
        QElapsedTimer clock;
        clock.start();
        const bool reachable = QCoro::waitFor(
            server_ping::check(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())));
        QVERIFY(!reachable);
        // With a 500 ms limit the lower bound of 400 ms shows the check waited for the limit
        // instead of failing early. On failure the elapsed time is printed.
        QVERIFY2(clock.elapsed() >= 400 && clock.elapsed() < 3000,
                 qPrintable(QString::number(clock.elapsed())));
        drip.stop();
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestServerSettingsLogic)
#include "tst_server_settings_logic.moc"
