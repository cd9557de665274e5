// The start-up sequence with seeded preferences, the profile argument, and the forced
// log-out after a rejected token.
#include "core/api.h"
#include "home/chat_list_page.h"
#include "core/config.h"
#include "core/facilities.h"
#include "start/main.h"
#include "start/my_app.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "core/sound_service.h"
#include "fake_player.h"
#include "socketio/client.h"
#include "start/splash_page.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"
#include "start/welcome_page.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

namespace {

/// A preferences file holding exactly these keys (nothing listens on the server address).
void seed(const QString &path, const QJsonObject &values)
{
    // insert overwrites any server_url passed in values, so every seeded file points at the same
    // address.
    QJsonObject all = values;
    all.insert(QStringLiteral("server_url"), QStringLiteral("http://127.0.0.1:9"));
    QFile f(path);
    // Truncate removes what an earlier test wrote. The file is closed when f goes out of scope,
    // before appMain reads it.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(all).toJson());
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QPointer<MyApp> m_app;
    // Records the socket that existed before start, so a test can tell whether start-up made a new
    // connection.
    QPointer<sio::Client> m_socketBefore;

    QString prefsPath() const { return m_dir.filePath(QStringLiteral("prefs.json")); }

    MyApp *start(const QJsonObject &stored, const QStringList &args = {})
    {
        seed(prefsPath(), stored);
        // Taken before appMain, since start-up may replace the socket.
        m_socketBefore = SocketService::instance()->socket();
        m_app = appMain(args);
        // start does not wait for the window to be exposed. Tests that need that wait for it
        // themselves.
        m_app->resize(420, 760);
        m_app->show();
        return m_app;
    }

private slots:
    void initTestCase()
    {
        // Test mode keeps QStandardPaths away from real user folders, and all prefs reads and
        // writes go to the temporary file.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        prefs::setFilePathForTesting(prefsPath());
        tk::Navigator::setAnimationsEnabled(false);
    }

    void cleanup()
    {
        delete m_app;
        SocketService::instance()->dispose();
        Session::token.reset();
        // Clearing the prefix keeps a profile from one test from leaking into the key names of the
        // next.
        Store::profilePrefix.clear();
    }

    void profileFromArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("profile");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("cleaned") << QStringList{QStringLiteral("--profile=work-2")}
                                 << QStringLiteral("work2");
        QTest::newRow("empty") << QStringList{QStringLiteral("--profile=")} << QString();
        QTest::newRow("only symbols") << QStringList{QStringLiteral("--profile=-_.!")} << QString();
        QTest::newRow("no equals ignored")
            << QStringList{QStringLiteral("--profile"), QStringLiteral("work")} << QString();
        QTest::newRow("last wins") << QStringList{QStringLiteral("--profile=a"),
                                                  QStringLiteral("--profile=b")}
                                   << QStringLiteral("b");
        QTest::newRow("last wins even when empty")
            << QStringList{QStringLiteral("--profile=a"), QStringLiteral("--profile=%%")} << QString();
        QTest::newRow("non-ascii letters dropped")
            << QStringList{QStringLiteral("--profile=мой1")} << QStringLiteral("1");
        QTest::newRow("other arguments ignored")
            << QStringList{QStringLiteral("-v"), QStringLiteral("--profile=home"), QStringLiteral("x")}
            << QStringLiteral("home");
    }
    void profileFromArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, profile);
        QCOMPARE(main_logic::profileFromArguments(args), profile);
    }

    void signedInStartConnectsAndLeadsHome()
    {
        // Set to true beforehand, so the check after start-up proves that start-up resets it.
        Session::unauthorizedHandled = true;
        // With --profile=work, the session is read from the work_-prefixed keys.
        auto *app = start({{QStringLiteral("work_token"), QStringLiteral("t1")},
                           {QStringLiteral("work_phone"), QStringLiteral("919800000001")},
                           {QStringLiteral("work_name"), QStringLiteral("Anu")}},
                          {QStringLiteral("--profile=work")});
        QCOMPARE(Store::profilePrefix, QStringLiteral("work"));
        QCOMPARE(config::serverUrl(), QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(app->phone(), std::optional<QString>(QStringLiteral("919800000001")));
        QCOMPARE(app->name(), std::optional<QString>(QStringLiteral("Anu")));
        QCOMPARE(Session::token, std::optional<QString>(QStringLiteral("t1")));
        QVERIFY(!Session::unauthorizedHandled); // the once rule is armed again
        QVERIFY(SocketService::instance()->socket());
        // A fresh connection, not the one left over from before start.
        QVERIFY(SocketService::instance()->socket() != m_socketBefore.data());
        QCOMPARE(app->windowTitle(), QStringLiteral("Palvo"));
        QCOMPARE(tk::navigatorKey().navigator(), app->navigator());
        // Right after appMain returns, the splash is on top.
        QVERIFY(qobject_cast<SplashPage *>(app->navigator()->top()));
        // The splash gives way to the home screen of the stored user.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ChatListPage *>(app->navigator()->top()), 4000);
        auto *home = qobject_cast<ChatListPage *>(app->navigator()->top());
        QCOMPARE(home->me(), QStringLiteral("919800000001"));
        QCOMPARE(home->name(), QStringLiteral("Anu"));
        // Depth 1 means the home page replaced the splash rather than being pushed above it.
        QCOMPARE(app->navigator()->depth(), 1);
    }

    void incompleteSessionStartsSignedOut_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("nothing stored") << QJsonObject{} << false;
        QTest::newRow("token without phone") << QJsonObject{{QStringLiteral("token"), QStringLiteral("t")},
                                                            {QStringLiteral("name"), QStringLiteral("A")}}
                                             << false;
        QTest::newRow("phone without token") << QJsonObject{{QStringLiteral("phone"), QStringLiteral("91")},
                                                            {QStringLiteral("name"), QStringLiteral("A")}}
                                             << false;
        // Only absence signs out: empty stored texts count as present.
        QTest::newRow("empty texts are present")
            << QJsonObject{{QStringLiteral("token"), QString()}, {QStringLiteral("phone"), QString()}}
            << true;
    }
    void incompleteSessionStartsSignedOut()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(bool, signedIn);
        auto *app = start(stored);
        QCOMPARE(app->phone().has_value(), signedIn);
        QCOMPARE(Session::token.has_value(), signedIn);
        auto &p = prefs::freshPrefs();
        if (!signedIn) {
            // A signed-out start removes any half-stored session (token, phone, name).
            QVERIFY(!p.containsKey(QStringLiteral("token")));
            QVERIFY(!p.containsKey(QStringLiteral("phone")));
            QVERIFY(!p.containsKey(QStringLiteral("name")));
            QCOMPARE(SocketService::instance()->socket(), m_socketBefore.data()); // no connection made
            QVERIFY(p.containsKey(QStringLiteral("server_url"))); // forget removes nothing else
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WelcomePage *>(app->navigator()->top()), 4000);
        }
    }

    // The media framework and its players cost memory and threads a program that plays
    // nothing never needs: signed in or out, the start and its first frames make no
    // player; the first tone makes the one it plays on, and a ring makes the call's.
    void soundPlayersStartAtTheFirstSound_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }
    void soundPlayersStartAtTheFirstSound()
    {
        QFETCH(bool, signedIn);
        auto *sound = SoundService::instance();
        // Records every player the fake back end makes. The static_cast relies on FakePlayback
        // making FakePlayer objects.
        struct CountingPlayback : FakePlayback {
            QList<FakePlayer *> made;
            palvo::AudioPlayer *createPlayer(QObject *parent) override
            {
                made << static_cast<FakePlayer *>(FakePlayback::createPlayer(parent));
                return made.last();
            }
        } playback;
        // Installed before appMain, so any player made during start-up would be counted.
        facilities::setForTesting(&playback);
        if (signedIn)
            seed(prefsPath(), {{QStringLiteral("token"), QStringLiteral("t")}, {QStringLiteral("phone"), QStringLiteral("911")}});
        else
            seed(prefsPath(), {});
        m_app = appMain({});
        m_app->resize(420, 760);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
        // 800 ms covers start-up and its first frames, during which no player may appear.
        QTest::qWait(800);
        QCOMPARE(playback.made.size(), 0);

        sound->onMessage(QStringLiteral("919800000002"));
        QCOMPARE(playback.made.size(), 1);
        // The first message tone makes exactly one player, which is stopped and then plays the
        // tone once.
        QCOMPARE(playback.made.at(0)->log, (QStringList{"stop", "play msg_1.wav once"}));
        sound->startRing(QStringLiteral("919800000002"));
        // The ring gets a second player of its own and loops.
        QCOMPARE(playback.made.size(), 2);
        QCOMPARE(playback.made.at(1)->log, (QStringList{"stop", "play ring_1.wav loop"}));
        // playback is a local object, so both resets must run before the function returns, or the
        // service and facilities would keep pointers to a destroyed object.
        sound->resetForTesting();
        facilities::resetForTesting();
    }

    void profilesKeepSeparateSessions()
    {
        // The main profile has a full session; the work profile has only a token. Starting with
        // --profile=work therefore starts signed out.
        auto *app = start({{QStringLiteral("token"), QStringLiteral("main")},
                           {QStringLiteral("phone"), QStringLiteral("911")},
                           {QStringLiteral("work_token"), QStringLiteral("w")}},
                          {QStringLiteral("--profile=work")});
        QVERIFY(!app->phone());
        // The work profile's half session is gone; the main profile's session is untouched.
        auto &p = prefs::freshPrefs();
        // The work profile's stray token is removed, while the main profile's token stays.
        QVERIFY(!p.containsKey(QStringLiteral("work_token")));
        QCOMPARE(p.getString(QStringLiteral("token")), std::optional<QString>(QStringLiteral("main")));
    }

    void forcedLogoutLeavesOnlyWelcomeAndSaysWhy()
    {
        auto *app = start({{QStringLiteral("token"), QStringLiteral("t")},
                           {QStringLiteral("phone"), QStringLiteral("911")},
                           {QStringLiteral("name"), QStringLiteral("A")},
                           {QStringLiteral("theme_mode"), QStringLiteral("dark")}});
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ChatListPage *>(app->navigator()->top()), 4000);
        // A second page raises the depth to 2, so depth 1 afterwards shows the stack was cleared
        // down to one page.
        app->navigator()->push(new QWidget);
        auto *socket = SocketService::instance()->socket();
        QVERIFY(socket);

        // A rejected token, twice: the reaction runs once.
        Session::unauthorized();
        Session::unauthorized();
        QTRY_COMPARE(app->navigator()->depth(), 1);
        QVERIFY(qobject_cast<WelcomePage *>(app->navigator()->top()));
        QCOMPARE(tk::testing::bottomMessage(), QStringLiteral("Session expired. Please log in again"));
        QVERIFY(!Session::token);
        auto &p = prefs::freshPrefs();
        QVERIFY(!p.containsKey(QStringLiteral("token")) && !p.containsKey(QStringLiteral("phone")) &&
                !p.containsKey(QStringLiteral("name")));
        // Keys outside the session, such as theme_mode, survive the log-out.
        QCOMPARE(p.getString(QStringLiteral("theme_mode")), std::optional<QString>(QStringLiteral("dark")));
        // The service keeps its (disposed) socket object until the next connect.
        QCOMPARE(SocketService::instance()->socket(), socket);

        auto *welcome = app->navigator()->top();
        // A third rejection after the log-out. processEvents gives any queued reaction a chance to
        // run, and the welcome page must still be the same object on top.
        Session::unauthorized();
        QCoreApplication::processEvents();
        QCOMPARE(app->navigator()->top(), welcome);
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
