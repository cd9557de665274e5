/*
 * Checks the development server's lifetime and its HTTP token rule. A DevServer object runs the
 * server on a loopback port for as long as the object lives. signIn returns a SignedIn holding
 * phone, name and token, and get and post send requests with an optional token. A RelayServer can
 * sit in front of the server, forwarding each request unless its plan callback supplies an answer
 * of its own. Each test starts its own server.
 */
#include "dev_server.h"
#include "relay_server.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QSignalSpy>

using palvo::test::DevServer;

class DevServerTest : public QObject {
    Q_OBJECT

private slots:
    void startsSignsInAndStops();
    void refusesWithoutToken();
    void relayPlanSeesTheBody();
};

void DevServerTest::startsSignsInAndStops()
{
    // Kept outside the block so the port can still be probed after the server object has been
    // destroyed.
    QString base;
    {
        DevServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        base = server.baseUrl();
        QVERIFY(base.startsWith(QStringLiteral("http://127.0.0.1:")));
        QVERIFY(server.port() > 0);

        const auto ann = server.signIn(QStringLiteral("4915112345678"), QStringLiteral("Ann"));
        QVERIFY(ann.isValid());
        QCOMPARE(ann.phone, QStringLiteral("4915112345678"));
        QCOMPARE(ann.name, QStringLiteral("Ann"));

        // The same number again (a second device): stored name kept, a new token.
        const auto again = server.signIn(QStringLiteral("4915112345678"), QStringLiteral("Other"));
        // Signing in a known number again returns the stored name Ann, not the Other passed in,
        // and issues a different token.
        QVERIFY(again.isValid());
        QCOMPARE(again.name, QStringLiteral("Ann"));
        QVERIFY(again.token != ann.token);

        // A request made with the first token still works after the second sign-in, so a new token
        // does not replace the old one.
        const auto profile = server.get(QStringLiteral("/user/4915112345678"), ann.token);
        QCOMPARE(profile.status, 200);
        QCOMPARE(profile.object().value(QStringLiteral("name")).toString(), QStringLiteral("Ann"));
        // The code was printed to the log in development mode.
        QVERIFY(server.output().contains(QStringLiteral("OTP for 4915112345678: ")));
    }
    // Gone with the object: nothing answers on that port any more.
    QNetworkAccessManager manager;
    // Without NoProxy a system proxy could answer for the loopback address and hide the refused
    // connection.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(base + QStringLiteral("/ping"))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    // Nothing listens any more, so Qt reports no HTTP status, giving 0, and a refused connection.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
    QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
    delete reply;
}

void DevServerTest::refusesWithoutToken()
{
    DevServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    // Without a token even /ping gets 401, so no route is open before sign-in.
    QCOMPARE(server.get(QStringLiteral("/blocks")).status, 401);
    QCOMPARE(server.get(QStringLiteral("/ping")).status, 401);
    // devOtp gives an empty code for a number that never asked for one.
    QVERIFY(server.devOtp(QStringLiteral("4915199999999")).isEmpty());
    const auto ann = server.signIn(QStringLiteral("4915112345678"), QStringLiteral("Ann"));
    const auto blocks = server.get(QStringLiteral("/blocks"), ann.token);
    QCOMPARE(blocks.status, 200);
    // With a token, /blocks answers 200 and its body is a JSON array.
    QVERIFY(blocks.json().isArray());
}

void DevServerTest::relayPlanSeesTheBody()
{
    // The relay's plan can tell requests apart by their bodies: only the second request
    // for one number is refused; the first, and one for another number, reach the server.
    DevServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    // The relay forwards to the server's base URL, and listen must succeed before any request is
    // sent through it.
    RelayServer relay(server.baseUrl());
    QVERIFY(relay.listen());
    relay.planWithBody = [](const RelayRequest &r) {
        // A plan left at its defaults lets the request through to the server; setting status and
        // body answers in its place.
        RelayPlan p;
        if (r.path == u"/otp/request" && r.json().value(QStringLiteral("phone")).toString() == u"4915112345678" && r.nth == 2) {
            p.status = 503;
            p.body = R"({"error":"busy"})";
        }
        return p;
    };
    // Posts a JSON body of the form {"phone": number} through the relay, waiting up to 10 seconds.
    const auto ask = [&](const char *phone) {
        return palvo::test::httpExchange(relay.baseUrl(), "POST", QStringLiteral("/otp/request"),
                                         QByteArray(R"({"phone":")") + phone + "\"}", "application/json", {},
                                         10000);
    };
    QCOMPARE(ask("4915112345678").status, 200);
    QCOMPARE(ask("4915112345679").status, 200);
    const auto refused = ask("4915112345678");
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.object().value(QStringLiteral("error")).toString(), QStringLiteral("busy"));
    QCOMPARE(ask("4915112345678").status, 200);
    // The relay counts all four requests on this path, including the one it answered itself.
    QCOMPARE(relay.count(QStringLiteral("/otp/request")), 4);
}

QTEST_GUILESS_MAIN(DevServerTest)
#include "devserver_test.moc"
