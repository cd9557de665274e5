// The home screen when the server comes up after it opened: started while the server was
// unreachable, it showed "No chats yet" for good, and a message that arrived while the
// connection was down never reached the list.
#include "home_fixture.h"

#include "core/api.h"
#include "home/chat_list_page.h"
#include "home/chats_tab.h"
#include "relay_server.h"
#include "widgets/record_model.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "toolkit/app_bar.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"

#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

using palvo::test::DevServer;
using palvo::test::SignedIn;

namespace {

/// A loopback port that forwards every connection to the server while it is open; closing
/// it cuts the connections it carries, as a server restart or a network loss would.
class Pipe : public QObject {
public:
    // Keeps only the upstream port number; the listening server is not opened here, so nothing is
    // accepted until open() is called.
    explicit Pipe(int upstreamPort) : m_upstream(upstreamPort)
    {
        // One newConnection signal can stand for several waiting connections, so the loop drains
        // nextPendingConnection() until it returns null and pairs each one with its own upstream
        // socket.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection())
                join(in);
        });
    }
    // Port 0 lets the system choose a free port; passing a port that was handed out before listens
    // at the same address again, so a client still set to that URL reaches the server once more.
    // Returns false when the port cannot be bound.
    bool open(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_server.serverPort(); }
    // Closing the listener first means no new connection slips in while the carried ones are
    // aborted; abort() drops each socket at once without a graceful close, which the client sees
    // as a lost link.
    void cut()
    {
        m_server.close();
        for (const auto &s : std::as_const(m_sockets)) {
            // The QPointer is null for a socket already deleted after its peer disconnected, so
            // only live sockets are aborted.
            if (s)
                s->abort();
        }
        // Cleared so a later cut() only touches the connections carried since the port was opened
        // again.
        m_sockets.clear();
    }

private:
    // The outbound socket is a child of the accepted one, so deleting the accepted socket also
    // deletes its partner. Bytes the client sends before the upstream connection is up stay
    // buffered in the accepted socket and are flushed by the connected handler.
    void join(QTcpSocket *in)
    {
        auto *out = new QTcpSocket(in);
        m_sockets << in << out;
        // While the upstream socket is still connecting nothing is read, so the data waits in the
        // accepted socket's buffer instead of being written to a socket that cannot send it.
        connect(in, &QTcpSocket::readyRead, out, [in, out] {
            if (out->state() == QAbstractSocket::ConnectedState)
                out->write(in->readAll());
        });
        connect(out, &QTcpSocket::connected, in, [in, out] { out->write(in->readAll()); });
        connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
        // Either side closing closes the other, so a server restart or a client exit ends the
        // whole pair.
        connect(in, &QTcpSocket::disconnected, out, [out] { out->disconnectFromHost(); });
        connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
        // Only the accepted socket is scheduled for deletion; the outbound one goes with it as its
        // child.
        connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        out->connectToHost(QHostAddress::LocalHost, quint16(m_upstream));
    }

    int m_upstream;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// Needs both the phone and the last message to match, so a row left over from an earlier message
// does not count; it reads the page's list afresh on each call, which lets QTRY macros poll it.
bool hasChatWith(const ChatListPage *page, const QString &phone, const QString &last)
{
    for (const auto &c : page->chats()) {
        if (c.phone == phone && c.lastMessage == last)
            return true;
    }
    return false;
}

} // namespace

class HomeReconnectTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<tk::AppRoot> m_root;
    QTemporaryDir m_dir;

private slots:
    // Reconnection delays of 100 to 200 ms with no randomization make retries come quickly and
    // predictably, well inside the 5 s waits below.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs.json")));
        AppLang::setDeviceLanguageForTesting(QStringLiteral("en_US"));
        tk::Navigator::setAnimationsEnabled(false);
        SocketService::instance()->setOptionsHookForTesting([](sio::Options &o) {
            o.reconnectionDelayMs = 100;
            o.reconnectionDelayMaxMs = 200;
            o.randomizationFactor = 0;
        });
        // The case stops here if the development server did not start, with its error text as the
        // message.
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(480, 800);
        tk::navigatorKey().install(m_root->navigator());
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    }

    // The socket is disconnected before the window goes so no socket event reaches destroyed
    // pages.
    void cleanupTestCase()
    {
        SocketService::instance()->disconnect();
        m_root.reset();
    }

    void listsCatchUpWhenTheConnectionComesBack()
    {
        const SignedIn me = m_server->signIn(QStringLiteral("919800000101"), QStringLiteral("Mira"));
        const SignedIn asha = m_server->signIn(QStringLiteral("919800000102"), QStringLiteral("Asha"));
        QVERIFY(me.isValid() && asha.isValid());
        home_test::Peer peer(m_server->baseUrl(), asha);
        QVERIFY(peer.waitConnected());
        // Asha writes before the client has opened, so the message can only show up through a load
        // after the connection is made.
        peer.send(me.phone, QStringLiteral("sent before you opened"));

        // Reserve a port, then leave it closed: the client starts with no server there.
        Pipe pipe(m_server->port());
        // The pipe is opened only to learn a free port and closed again at once, so the client is
        // configured with an address where nothing listens.
        QVERIFY(pipe.open());
        const quint16 port = pipe.port();
        pipe.cut();
        config::setServerUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        Session::token = me.token;
        Session::unauthorizedHandled = false;
        SocketService::instance()->connect(me.token);

        auto *page = new ChatListPage(me.phone, me.name);
        m_root->navigator()->push(page, tk::Transition::None);
        // During these 300 ms several reconnection attempts, 100 to 200 ms apart, fail against the
        // closed port; the list must stay empty through them.
        QTest::qWait(300);
        QVERIFY(page->chats().isEmpty());

        // The server becomes reachable: the socket reconnects and the list fills.
        QVERIFY(pipe.open(port));
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->socket()->connected(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(hasChatWith(page, asha.phone, QStringLiteral("sent before you opened")), 5000);

        // Lost again; a message arrives meanwhile; back again, the list shows it.
        pipe.cut();
        QTRY_VERIFY_WITH_TIMEOUT(!SocketService::instance()->socket()->connected(), 5000);
        // Asha's peer talks to the server directly, not through the pipe, so it keeps its
        // connection while the client has none.
        peer.send(me.phone, QStringLiteral("sent while you were away"));
        QTRY_VERIFY(peer.client()->connected());
        // A short wait shows the message has not reached the list while the link is down, so its
        // appearance after reopening comes from the reconnection.
        QTest::qWait(200);
        QVERIFY(!hasChatWith(page, asha.phone, QStringLiteral("sent while you were away")));
        QVERIFY(pipe.open(port));
        QTRY_VERIFY_WITH_TIMEOUT(hasChatWith(page, asha.phone, QStringLiteral("sent while you were away")), 5000);
    }

    // After 2 s without a connection the title says "Connecting…" and nobody shows as online
    // (presence is unknown); both go the moment the socket is back.
    void connectingShowsWhileTheConnectionIsAway()
    {
        const SignedIn me = m_server->signIn(QStringLiteral("919800000111"), QStringLiteral("Mira"));
        const SignedIn asha = m_server->signIn(QStringLiteral("919800000112"), QStringLiteral("Asha"));
        home_test::Peer peer(m_server->baseUrl(), asha);
        QVERIFY(peer.waitConnected());
        peer.send(me.phone, QStringLiteral("hello"));
        QVERIFY(peer.waitFor(QStringLiteral("message_sent")));
        // The relay sits between the client and the server so the test can take the link away and
        // give it back.
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        Session::token = me.token;
        Session::unauthorizedHandled = false;
        SocketService::instance()->connect(me.token);
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->canSend(), 5000);
        auto *page = new ChatListPage(me.phone, me.name);
        m_root->navigator()->push(page, tk::Transition::None);
        const QLabel *title = page->findChild<tk::AppBar *>()->titleLabel();
        // Reads the online flag from the model record keyed "c:" plus Asha's phone, the same key
        // the list uses for her chat row.
        const auto ashaOnline = [page, &asha] {
            const QJsonObject row = page->chatsView()->model()->recordOf(QStringLiteral("c:") + asha.phone);
            return row.value(QStringLiteral("online")).toBool();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ashaOnline(), 5000);
        QCOMPARE(title->text(), QStringLiteral("Palvo"));

        // After the relay holds and drops its connections the socket can no longer send, which
        // starts the 2 s grace period.
        relay.holdAll();
        relay.dropAll();
        QTRY_VERIFY(!SocketService::instance()->canSend());
        // 1500 ms is inside the 2 s grace period, so the title must still be the plain one.
        QTest::qWait(1500);
        QCOMPARE(title->text(), QStringLiteral("Palvo")); // a moment away is not worth a word
        // The second 1500 ms window reaches past the 2 s mark (1500 + 1500 = 3000 ms), so
        // "Connecting…" must appear within it.
        QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("Connecting…"), 1500);
        QVERIFY(!ashaOnline());

        // Once the relay restores the link, the title, the ability to send and Asha's presence
        // must all come back.
        relay.restore();
        QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("Palvo"), 5000);
        QVERIFY(SocketService::instance()->canSend());
        QTRY_VERIFY_WITH_TIMEOUT(ashaOnline(), 3000);
        // The socket is disconnected and the page closed so the next case starts with no
        // connection or page left from this one.
        SocketService::instance()->disconnect();
        m_root->navigator()->close(page, std::nullopt);
    }
};

QTEST_MAIN(HomeReconnectTest)
#include "home_reconnect_test.moc"
