// The link faults of the test relay, as a real Socket.IO connection through it meets them:
// while held nothing passes either way and the connection stays up; what was held arrives
// in order on restore; a drop closes every connection and the client comes back through
// the relay; REST through a held link waits for the restore.
#include "dev_server.h"
#include "peer.h"
#include "relay_server.h"

#include <socketio/client.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using palvo::test::DevServer;
using palvo::test::Peer;

class RelayFaultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServer> m_server;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
    }

    void heldBytesArriveOnRestoreAndADropReconnects()
    {
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        Peer ann(*m_server, QStringLiteral("491520000001"), QStringLiteral("Ann"));
        QVERIFY(ann.waitConnected());
        Peer bob(relay.baseUrl(), m_server->signIn(QStringLiteral("491520000002"), QStringLiteral("Bob")));
        QVERIFY(bob.waitConnected());
        QCOMPARE(relay.tunnelCount(), 1);

        // Held: both directions stop, the connection stays up.
        relay.holdAll();
        ann.send(bob.phone(), QStringLiteral("one"));
        ann.send(bob.phone(), QStringLiteral("two"));
        bob.send(ann.phone(), QStringLiteral("from bob"));
        QVERIFY(ann.waitFor(QStringLiteral("message_sent"), 2));
        QTest::qWait(300);
        QCOMPARE(bob.received(), QStringList());
        QCOMPARE(ann.received(), QStringList());
        QVERIFY(bob.client()->connected());
        const HttpReplyProbe held = probe(relay);

        relay.restore();
        QTRY_COMPARE_WITH_TIMEOUT(bob.received(), (QStringList{"one", "two"}), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(ann.received(), QStringList{"from bob"}, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(held.done(), 3000);
        QCOMPARE(bob.count(QStringLiteral("disconnect")), 0);

        // Dropped: the client notices at once and comes back through the relay.
        relay.dropAll();
        QTRY_COMPARE_WITH_TIMEOUT(bob.count(QStringLiteral("disconnect")), 1, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(bob.count(QStringLiteral("connect")), 2, 5000);
        QCOMPARE(relay.tunnelsOpened(), 2);
        ann.send(bob.phone(), QStringLiteral("three"));
        QTRY_COMPARE_WITH_TIMEOUT(bob.received(), (QStringList{"one", "two", "three"}), 3000);
    }

    void aDropWhileHeldLosesTheHeldBytes()
    {
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        Peer ann(*m_server, QStringLiteral("491520000011"), QStringLiteral("Ann"));
        QVERIFY(ann.waitConnected());
        Peer bob(relay.baseUrl(), m_server->signIn(QStringLiteral("491520000012"), QStringLiteral("Bob")));
        QVERIFY(bob.waitConnected());
        relay.holdAll();
        bob.send(ann.phone(), QStringLiteral("never"));
        QTest::qWait(200);
        relay.dropAll();
        QTRY_COMPARE_WITH_TIMEOUT(bob.count(QStringLiteral("disconnect")), 1, 3000);
        // Still held: the client's new attempts wait.
        QTest::qWait(500);
        QVERIFY(!bob.client()->connected());
        relay.restore();
        QTRY_VERIFY_WITH_TIMEOUT(bob.client()->connected(), 8000);
        QTest::qWait(300);
        QCOMPARE(ann.received(), QStringList());
    }

private:
    /// A REST request through the relay, finished or not.
    struct HttpReplyProbe {
        std::shared_ptr<bool> finished;
        bool done() const { return *finished; }
    };
    HttpReplyProbe probe(RelayServer &relay)
    {
        auto finished = std::make_shared<bool>(false);
        auto *net = new QNetworkAccessManager(this);
        QNetworkReply *reply = net->get(QNetworkRequest(QUrl(relay.baseUrl() + QStringLiteral("/ping"))));
        connect(reply, &QNetworkReply::finished, this, [finished, reply] {
            *finished = true;
            reply->deleteLater();
        });
        QTest::qWait(300);
        // Held with the link: no answer yet.
        [&] { QVERIFY(!*finished); }();
        return {finished};
    }
};

QTEST_MAIN(RelayFaultsTest)
#include "relay_faults_test.moc"
