// The outbox against the development server, with the signed-in account's link running
// through the fault relay: a message sent into a black hole stays pending, goes again with
// the same cid once a connection is back and is stored and delivered once; a refusal
// ends it as failed until "Try again"; three tries without an answer fail it; a pending
// message survives a restart (its file) and goes once when signed in again.
#include "core/api.h"
#include "core/config.h"
#include "core/outbox.h"
#include "core/prefs.h"
#include "core/socket_service.h"

#include "become_me.h"
#include "dev_server.h"
#include "peer.h"
#include "relay_server.h"

#include <socketio/client.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;

class TestOutbox : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<RelayServer> m_relay;
    QTemporaryDir m_dir;
    int m_accounts = 0;
    int m_files = 0;
    Outbox *outbox = nullptr;

    SignedIn account(const QString &name)
    {
        return m_server->signIn(QStringLiteral("4916%1").arg(++m_accounts, 8, 10, QLatin1Char('0')), name);
    }

    /// Signs me in with the socket and REST through the relay.
    bool becomeMe(const SignedIn &me) { return palvo::test::becomeMe(me, m_relay->baseUrl()); }

    OutboxEntry entryTo(const SignedIn &me, const QString &to, const QString &text)
    {
        OutboxEntry e;
        e.from = me.phone;
        e.to = to;
        e.text = text;
        return e;
    }

    /// The stored copies of text in the conversation, as the server has them.
    int storedCount(const SignedIn &me, const QString &peer, const QString &text)
    {
        const auto reply = m_server->get(QStringLiteral("/messages/%1/%2").arg(me.phone, peer), me.token);
        int n = 0;
        for (const QJsonValue &m : reply.json().array())
            n += m.toObject().value(QStringLiteral("text")).toString() == text;
        return n;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        SocketService::instance()->setOptionsHookForTesting([](sio::Options &o) {
            o.reconnectionDelayMs = 50;
            o.reconnectionDelayMaxMs = 200;
        });
        outbox = Outbox::instance();
        outbox->setAckTimeoutMsForTesting(400);
    }

    void init()
    {
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs_%1.json").arg(++m_files)));
        outbox->setFileForTesting(m_dir.filePath(QStringLiteral("outbox_%1.json").arg(m_files)));
        outbox->reloadForTesting();
        m_relay = std::make_unique<RelayServer>(m_server->baseUrl());
        QVERIFY(m_relay->listen());
    }

    void cleanup()
    {
        SocketService::instance()->disconnect();
        m_relay.reset();
    }

    void blackHoledSendGoesAgainOnceAndIsStoredOnce()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        Peer peer(*m_server, QStringLiteral("491690000001"), QStringLiteral("Bala"));
        QVERIFY(peer.waitConnected());
        QVERIFY(becomeMe(me));
        QSignalSpy confirmed(outbox, &Outbox::confirmed);

        m_relay->holdAll();
        const QString cid = outbox->send(entryTo(me, peer.phone(), QStringLiteral("through the hole")));
        QCOMPARE(outbox->entry(cid)->tries, 1);
        // No answer in time: still pending, and not sent again into the same connection.
        QTest::qWait(900);
        QCOMPARE(outbox->entry(cid)->state, OutboxEntry::State::Pending);
        QCOMPARE(outbox->entry(cid)->tries, 1);
        QCOMPARE(confirmed.count(), 0);

        // The network comes back as a new connection: the message goes again, once.
        m_relay->dropAll();
        m_relay->restore();
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.count(), 1, 5000);
        QCOMPARE(confirmed.first().at(0).toString(), cid);
        const QJsonObject record = confirmed.first().at(1).toJsonObject();
        QCOMPARE(record.value(QStringLiteral("cid")).toString(), cid);
        QCOMPARE(record.value(QStringLiteral("text")).toString(), QStringLiteral("through the hole"));
        QVERIFY(!outbox->entry(cid));
        QTRY_COMPARE(peer.received(), QStringList{QStringLiteral("through the hole")});
        QTest::qWait(300);
        QCOMPARE(peer.received().size(), 1);
        QCOMPARE(storedCount(me, peer.phone(), QStringLiteral("through the hole")), 1);
    }

    void heldFramesArrivingLateAreStoredOnce()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        Peer peer(*m_server, QStringLiteral("491690000002"), QStringLiteral("Bala"));
        QVERIFY(peer.waitConnected());
        QVERIFY(becomeMe(me));
        QSignalSpy confirmed(outbox, &Outbox::confirmed);
        m_relay->holdAll();
        outbox->send(entryTo(me, peer.phone(), QStringLiteral("late")));
        QTest::qWait(600);
        // The held frame gets through after all, and so does the one sent on reconnecting.
        SocketService::instance()->socket()->close();
        SocketService::instance()->socket()->open();
        m_relay->restore();
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.count(), 1, 5000);
        QTest::qWait(300);
        QCOMPARE(storedCount(me, peer.phone(), QStringLiteral("late")), 1);
        QCOMPARE(peer.received().count(QStringLiteral("late")), 1);
    }

    void refusalFailsUntilTryAgain()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        QVERIFY(becomeMe(me));
        QSignalSpy changed(outbox, &Outbox::changed);
        QSignalSpy confirmed(outbox, &Outbox::confirmed);
        // Nobody has this number yet: the server refuses at once.
        const QString later = QStringLiteral("491690000099");
        const QString cid = outbox->send(entryTo(me, later, QStringLiteral("are you there?")));
        QTRY_COMPARE(outbox->entry(cid)->state, OutboxEntry::State::Failed);
        QCOMPARE(outbox->entry(cid)->error, QStringLiteral("unknown recipient"));
        // A new connection does not send a refused message by itself.
        SocketService::instance()->socket()->close();
        SocketService::instance()->socket()->open();
        QTRY_VERIFY(SocketService::instance()->canSend());
        QTest::qWait(300);
        QCOMPARE(outbox->entry(cid)->state, OutboxEntry::State::Failed);

        const SignedIn joined = m_server->signIn(later, QStringLiteral("Chitra"));
        QVERIFY(joined.isValid());
        outbox->retry(cid);
        QCOMPARE(outbox->entry(cid)->state, OutboxEntry::State::Pending);
        QTRY_COMPARE(confirmed.count(), 1);
        QCOMPARE(storedCount(me, later, QStringLiteral("are you there?")), 1);
    }

    void threeTriesWithoutAnswerFail()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        Peer peer(*m_server, QStringLiteral("491690000003"), QStringLiteral("Bala"));
        QVERIFY(becomeMe(me));
        // Every new connection goes silent as soon as it is up: what the outbox sends on
        // it is never answered.
        const auto silence = connect(SocketService::instance(), &SocketService::connected, this,
                                     [this] { m_relay->holdAll(); });
        const auto done = qScopeGuard([silence] { QObject::disconnect(silence); });
        m_relay->holdAll();
        const QString cid = outbox->send(entryTo(me, peer.phone(), QStringLiteral("never")));
        for (int attempt = 1; attempt <= Outbox::kMaxTries; ++attempt) {
            QTRY_COMPARE_WITH_TIMEOUT(outbox->entry(cid)->tries, attempt, 5000);
            QCOMPARE(outbox->entry(cid)->state, OutboxEntry::State::Pending);
            QTest::qWait(500); // past the time limit: it waits for the next connection
            QCOMPARE(outbox->entry(cid)->tries, attempt);
            if (attempt < Outbox::kMaxTries) {
                m_relay->dropAll();
                m_relay->restore();
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(outbox->entry(cid)->state, OutboxEntry::State::Failed, 5000);
        // A failed message is not sent again by a new connection.
        m_relay->dropAll();
        QObject::disconnect(silence);
        m_relay->restore();
        QTRY_VERIFY(SocketService::instance()->canSend());
        QTest::qWait(300);
        QCOMPARE(outbox->entry(cid)->tries, Outbox::kMaxTries);
        QCOMPARE(storedCount(me, peer.phone(), QStringLiteral("never")), 0);
    }

    void pendingSurvivesARestartAndGoesOnce()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        Peer peer(*m_server, QStringLiteral("491690000004"), QStringLiteral("Bala"));
        QVERIFY(peer.waitConnected());
        prefs::freshPrefs().setString(Store::k(QStringLiteral("phone")), me.phone);
        // Written while no socket is connected: nothing goes, the file holds it.
        const QString cid = outbox->send(entryTo(me, peer.phone(), QStringLiteral("after the restart")));
        QCOMPARE(outbox->entry(cid)->tries, 0);
        QFile file(outbox->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray stored = QJsonDocument::fromJson(file.readAll()).object().value("entries").toArray();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value("cid").toString(), cid);

        // A new start: the entries come back from the file and go on the first connection.
        outbox->reloadForTesting();
        QCOMPARE(outbox->entries().size(), 1);
        QSignalSpy confirmed(outbox, &Outbox::confirmed);
        QVERIFY(becomeMe(me));
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.count(), 1, 5000);
        QVERIFY(outbox->entries().isEmpty());
        QTRY_COMPARE(peer.received().count(QStringLiteral("after the restart")), 1);
        // The next start finds nothing to send.
        outbox->reloadForTesting();
        QVERIFY(outbox->entries().isEmpty());
        QCOMPARE(storedCount(me, peer.phone(), QStringLiteral("after the restart")), 1);
    }
};

QTEST_GUILESS_MAIN(TestOutbox)
#include "tst_outbox.moc"
