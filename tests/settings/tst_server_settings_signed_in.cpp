// The server address screen while signed in, against the development server: a save
// reconnects with the same token and rebuilds the stack on a new home screen, built
// after the new socket so its listeners are on it; the old screens and socket are gone.
#include "settings/server_settings_page.h"

#include "core/api.h"
#include "home/chat_list_page.h"
#include "core/config.h"
#include "core/prefs.h"
#include "settings/server_ping.h"
#include "signin/sign_in.h"
#include "core/socket_service.h"
#include "toolkit/testing/overlay_driver.h"

#include "dev_server.h"
#include "settings_fixture.h"
#include "user_input.h"

#include <socketio/client.h>

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

using palvo::test::DevServer;
using palvo::test::SignedIn;

class TestServerSettingsSignedIn : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<SettingsWindow> m_window;

    // The same server under another name: a server that "moved".
    QString oldAddress() const { return QStringLiteral("http://localhost:%1").arg(m_server->port()); }

    SignedIn signInAt(const QString &address, const QString &phone, const QString &name)
    {
        const SignedIn account = m_server->signIn(phone, name);
        config::setServerUrl(address);
        sign_in::startSession(account.phone, account.name, account.token);
        return account;
    }

    void saveAddress(const QString &address)
    {
        auto *page = m_window->open(new ServerSettingsPage);
        QVERIFY(palvo::test::input::retype(page->findChild<QLineEdit *>(QStringLiteral("newAddress")), address));
        QVERIFY(palvo::test::input::clickOn(page->findChild<QPushButton *>(QStringLiteral("checkAndSave"))));
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
    }

    void init()
    {
        resetAppState(m_prefs);
        server_ping::setLimitMs(3000);
        m_window = std::make_unique<SettingsWindow>();
    }

    void cleanup()
    {
        sign_in::setHomePageFactoryForTesting({});
        SocketService::instance()->setOptionsHookForTesting({});
        m_window.reset();
        Session::token.reset();
        SocketService::instance()->disconnect();
        QCoreApplication::processEvents();
    }

    void saveRebuildsOnTheNewSocket()
    {
        const SignedIn ann = signInAt(oldAddress(), QStringLiteral("4915130000001"), QStringLiteral("Ann"));
        QVERIFY(ann.isValid());
        QPointer<sio::Client> oldSocket = SocketService::instance()->socket();
        QTRY_VERIFY_WITH_TIMEOUT(oldSocket->connected(), 5000);

        // A screen of the old address with its own listener.
        auto *oldScreen = new QWidget;
        QPointer<QWidget> oldAlive(oldScreen);
        int oldHeard = 0;
        oldSocket->on(QStringLiteral("new_message"), oldScreen,
                      [&oldHeard](const QJsonArray &) { ++oldHeard; });
        m_window->nav()->push(oldScreen, tk::Transition::None);

        // The home screen binds to whatever socket is current when it is built.
        QPointer<sio::Client> homeSocket;
        int homeHeard = 0;
        QString homeMe, homeName;
        sign_in::setHomePageFactoryForTesting([&](QString me, QString name) {
            auto *home = new QWidget;
            home->setObjectName(QStringLiteral("testHome"));
            homeMe = me;
            homeName = name;
            homeSocket = SocketService::instance()->socket();
            homeSocket->on(QStringLiteral("new_message"), home,
                           [&homeHeard](const QJsonArray &) { ++homeHeard; });
            return home;
        });

        saveAddress(m_server->baseUrl());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->nav()->top()->objectName(), QStringLiteral("testHome"), 5000);
        QCOMPARE(m_window->nav()->depth(), 1);
        QCOMPARE(homeMe, ann.phone);
        QCOMPARE(homeName, QStringLiteral("Ann"));
        QCOMPARE(tk::testing::bottomMessage(m_window->root()), QStringLiteral("Server found. Address saved"));
        QCOMPARE(config::serverUrl(), m_server->baseUrl());
        QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("server_url")),
                 std::optional(m_server->baseUrl()));

        // A new socket for the new address, with the same token, and the home screen on it.
        sio::Client *now = SocketService::instance()->socket();
        QVERIFY(now && now != oldSocket);
        QCOMPARE(homeSocket.data(), now);
        QCOMPARE(now->options().url, m_server->baseUrl());
        QCOMPARE(now->options().auth.value(QStringLiteral("token")).toString(), ann.token);
        QCOMPARE(Session::token, std::optional(ann.token));
        QTRY_VERIFY_WITH_TIMEOUT(now->connected(), 5000);
        QTRY_VERIFY(!oldAlive);
        QVERIFY(!oldSocket || oldSocket->disposed());

        // A message to Ann reaches the new home screen only.
        const SignedIn bob = m_server->signIn(QStringLiteral("4915130000002"), QStringLiteral("Bob"));
        sio::Options options;
        options.url = m_server->baseUrl();
        options.auth = QJsonObject{{QStringLiteral("token"), bob.token}};
        sio::Client peer(options);
        QTRY_VERIFY_WITH_TIMEOUT(peer.connected(), 5000);
        peer.emitEvent(QStringLiteral("send_message"),
                       QJsonObject{{QStringLiteral("from"), bob.phone},
                                   {QStringLiteral("to"), ann.phone},
                                   {QStringLiteral("text"), QStringLiteral("moved?")}});
        QTRY_COMPARE_WITH_TIMEOUT(homeHeard, 1, 5000);
        QCOMPARE(oldHeard, 0);
    }

    // The real home screen ends the flow, and its listeners hear the new socket: a message
    // from a peer reloads its chat list.
    void saveEndsOnAChatListThatListens()
    {
        const SignedIn cy = signInAt(oldAddress(), QStringLiteral("4915130000003"), QStringLiteral("Cy"));
        QVERIFY(cy.isValid());
        saveAddress(m_server->baseUrl());
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ChatListPage *>(m_window->nav()->top()), 5000);
        auto *home = qobject_cast<ChatListPage *>(m_window->nav()->top());
        QCOMPARE(home->me(), cy.phone);
        QCOMPARE(m_window->nav()->depth(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->socket()->connected(), 5000);
        // Let the first load finish: only a reload on the event may bring the chat in.
        QTest::qWait(300);
        QVERIFY(home->chats().isEmpty());

        const SignedIn eve = m_server->signIn(QStringLiteral("4915130000005"), QStringLiteral("Eve"));
        sio::Options options;
        options.url = m_server->baseUrl();
        options.auth = QJsonObject{{QStringLiteral("token"), eve.token}};
        sio::Client peer(options);
        QTRY_VERIFY_WITH_TIMEOUT(peer.connected(), 5000);
        peer.emitEvent(QStringLiteral("send_message"),
                       QJsonObject{{QStringLiteral("from"), eve.phone},
                                   {QStringLiteral("to"), cy.phone},
                                   {QStringLiteral("text"), QStringLiteral("found you")}});
        QTRY_COMPARE_WITH_TIMEOUT(home->chats().size(), 1, 5000);
        QCOMPARE(home->chats().first().phone, eve.phone);
    }

    // Reset while signed in: no check, the same token on the built-in address, a new home.
    // The built-in address is not on this machine: the new socket is built but never
    // opened, and the home screen is a stand-in that loads nothing.
    void resetWhileSignedInReconnects()
    {
        SocketService::instance()->setOptionsHookForTesting([](sio::Options &o) {
            if (o.url == config::defaultServerUrl())
                o.autoConnect = false;
        });
        sign_in::setHomePageFactoryForTesting([](QString, QString) {
            auto *home = new QWidget;
            home->setObjectName(QStringLiteral("testHome"));
            return home;
        });
        const SignedIn ann =
            signInAt(m_server->baseUrl(), QStringLiteral("4915130000004"), QStringLiteral("Di"));
        QVERIFY(ann.isValid());
        QVERIFY(config::saveServerUrl(m_server->baseUrl()));
        sio::Client *before = SocketService::instance()->socket();
        auto *page = m_window->open(new ServerSettingsPage);
        QVERIFY(palvo::test::input::clickOn(page->findChild<QPushButton *>(QStringLiteral("resetAddress"))));
        QTRY_COMPARE(m_window->nav()->top()->objectName(), QStringLiteral("testHome"));
        QCOMPARE(config::serverUrl(), config::defaultServerUrl());
        QVERIFY(!prefs::freshPrefs().getString(QStringLiteral("server_url")));
        QVERIFY(SocketService::instance()->socket() != before);
        QCOMPARE(SocketService::instance()->socket()->options().url, config::defaultServerUrl());
        QCOMPARE(tk::testing::bottomMessage(m_window->root()),
                 QStringLiteral("Reset to the default address"));
    }
};

QTEST_MAIN(TestServerSettingsSignedIn)
#include "tst_server_settings_signed_in.moc"
