/*
 * Checks the development server's Socket.IO side end to end. One DevServer is started in
 * initTestCase and shared by every test, so each test signs in its own phone numbers to keep
 * accounts apart. Each Peer connects with a SignedIn token and records the events it receives,
 * which the tests read back as a count per name, the last payload and the order of arrival. The
 * tests cover refusing a token the server never issued, delivery where the sender comes from the
 * token, logout cutting a live socket, and the server-side emitTo reaching every socket of one
 * account.
 */
#include "dev_server.h"
#include "peer.h"

#include <socketio/client.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QSignalSpy>

#include <memory>

using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;

class DevServerSocketTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusesUnknownTokens();
    void deliversMessagesWithEchoBeforeStatus();
    void logoutEndsTheSocketWithUnauthorized();
    void emitToReachesEverySocketOfTheAccount();

private:
    // Created once in initTestCase and kept for the whole run, so accounts and sockets from
    // earlier tests stay on the server; this is why each test signs in numbers no other test uses.
    std::unique_ptr<DevServer> m_server;
};

void DevServerSocketTest::initTestCase()
{
    m_server = std::make_unique<DevServer>();
    // A server that fails to start stops the run here and shows its error text, instead of every
    // later test timing out.
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
}

void DevServerSocketTest::refusesUnknownTokens()
{
    // The phone and name are empty and the token was never issued, so the connection must end in
    // exactly one connect_error and never reach connect.
    Peer peer(m_server->baseUrl(), SignedIn{{}, {}, QStringLiteral("not-a-token")});
    QTRY_COMPARE_WITH_TIMEOUT(peer.count(QStringLiteral("connect_error")), 1, 5000);
    const QString message = peer.last(QStringLiteral("connect_error")).value(QStringLiteral("message")).toString();
    QVERIFY2(message.contains(QStringLiteral("unauthorized")), qPrintable(message));
    QCOMPARE(peer.count(QStringLiteral("connect")), 0);
}

void DevServerSocketTest::deliversMessagesWithEchoBeforeStatus()
{
    const SignedIn ann = m_server->signIn(QStringLiteral("4915120000001"), QStringLiteral("Ann"));
    const SignedIn bob = m_server->signIn(QStringLiteral("4915120000002"), QStringLiteral("Bob"));
    QVERIFY(ann.isValid() && bob.isValid());
    Peer a(m_server->baseUrl(), ann);
    Peer b(m_server->baseUrl(), bob);
    // Both sockets must be connected before Ann emits; only then can Bob's delivery be awaited as
    // a count of exactly one.
    QTRY_VERIFY_WITH_TIMEOUT(a.client()->connected() && b.client()->connected(), 5000);

    // "from" names someone else: the server uses the token's account.
    a.client()->emitEvent(QStringLiteral("send_message"),
                        QJsonObject{{QStringLiteral("from"), bob.phone},
                                    {QStringLiteral("to"), bob.phone},
                                    {QStringLiteral("text"), QStringLiteral("hello")}});
    // Bob gets one new_message whose from is Ann's number, even though the payload named Bob, and
    // whose time is a JSON number set by the server.
    QTRY_COMPARE_WITH_TIMEOUT(b.count(QStringLiteral("new_message")), 1, 5000);
    const QJsonObject message = b.last(QStringLiteral("new_message"));
    QCOMPARE(message.value(QStringLiteral("from")).toString(), ann.phone);
    QCOMPARE(message.value(QStringLiteral("text")).toString(), QStringLiteral("hello"));
    QVERIFY(message.value(QStringLiteral("time")).isDouble());

    // On Ann's side, order() lists event names as they arrived; the message_sent echo must come
    // before messages_status, which reports delivered by Bob's number.
    QTRY_COMPARE_WITH_TIMEOUT(a.count(QStringLiteral("messages_status")), 1, 5000);
    const QStringList order = a.order();
    QVERIFY(order.indexOf(QStringLiteral("message_sent")) >= 0);
    QVERIFY(order.indexOf(QStringLiteral("message_sent")) < order.indexOf(QStringLiteral("messages_status")));
    QCOMPARE(a.last(QStringLiteral("messages_status")),
             (QJsonObject{{QStringLiteral("by"), bob.phone}, {QStringLiteral("status"), QStringLiteral("delivered")}}));

    b.client()->emitEvent(QStringLiteral("typing"),
                        QJsonObject{{QStringLiteral("from"), bob.phone}, {QStringLiteral("to"), ann.phone}});
    QTRY_COMPARE_WITH_TIMEOUT(a.count(QStringLiteral("typing")), 1, 5000);
    // The relayed typing payload holds only from, so the to field Bob sent is not forwarded.
    QCOMPARE(a.last(QStringLiteral("typing")), (QJsonObject{{QStringLiteral("from"), bob.phone}}));
}

void DevServerSocketTest::logoutEndsTheSocketWithUnauthorized()
{
    const SignedIn cat = m_server->signIn(QStringLiteral("4915120000003"), QStringLiteral("Cat"));
    Peer peer(m_server->baseUrl(), cat);
    QTRY_VERIFY_WITH_TIMEOUT(peer.client()->connected(), 5000);
    // Logging out over HTTP with Cat's token must also end the socket that token opened.
    QCOMPARE(m_server->post(QStringLiteral("/logout"), {}, cat.token).status, 200);
    // The transport is closed, the client reconnects and meets the refusal at once.
    QTRY_VERIFY_WITH_TIMEOUT(peer.count(QStringLiteral("connect_error")) >= 1, 5000);
    const QString message = peer.last(QStringLiteral("connect_error")).value(QStringLiteral("message")).toString();
    QVERIFY2(message.contains(QStringLiteral("unauthorized")), qPrintable(message));
    // After logout the same token is refused over HTTP as well, with 401.
    QCOMPARE(m_server->get(QStringLiteral("/blocks"), cat.token).status, 401);
}

void DevServerSocketTest::emitToReachesEverySocketOfTheAccount()
{
    const SignedIn dan = m_server->signIn(QStringLiteral("4915120000004"), QStringLiteral("Dan"));
    const SignedIn eve = m_server->signIn(QStringLiteral("4915120000005"), QStringLiteral("Eve"));
    QVERIFY(dan.isValid() && eve.isValid());
    Peer first(m_server->baseUrl(), dan);
    Peer second(m_server->baseUrl(), dan);
    Peer other(m_server->baseUrl(), eve);
    // Dan has two sockets and Eve one; waitConnected is needed before emitTo, which only counts
    // sockets that are already connected.
    QVERIFY(first.waitConnected() && second.waitConnected() && other.waitConnected());

    const QJsonObject payload{{QStringLiteral("id"), QStringLiteral("g1")}};
    // emitTo returns the number of sockets it reached: two here, both Dan's.
    QCOMPARE(m_server->emitTo(dan.phone, QStringLiteral("group_updated"), payload), 2);
    QTRY_COMPARE_WITH_TIMEOUT(first.count(QStringLiteral("group_updated")), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(second.count(QStringLiteral("group_updated")), 1, 5000);
    QCOMPARE(first.last(QStringLiteral("group_updated")), payload);
    QCOMPARE(second.last(QStringLiteral("group_updated")), payload);
    // A name the socket layer keeps for itself is refused.
    QCOMPARE(m_server->emitTo(dan.phone, QStringLiteral("connect"), payload), -1);
    // This is checked after both emits, so neither the accepted event nor the refused one reached
    // Eve's socket.
    QCOMPARE(other.count(QStringLiteral("group_updated")), 0);
}

QTEST_GUILESS_MAIN(DevServerSocketTest)
#include "devserver_socket_test.moc"
