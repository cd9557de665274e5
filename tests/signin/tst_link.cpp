// Companion-device linking against the development server: the new device's screen with
// its polling rules (one request at a time, stale answers dropped, one sign-in) and the
// approving device's screen.

#include "core/api.h"
#include "core/config.h"
#include "core/i18n.h"
#include "dev_server.h"
#include "signin/link_as_companion_page.h"
#include "signin/linked_devices_page.h"
#include "start/main.h"
#include "start/welcome_page.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "widgets/qr_code_view.h"
#include "relay_server.h"
#include "signin/sign_in.h"
#include "signin_fakes.h"
#include "core/socket_service.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"
#include "user_input.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

#include <memory>

using palvo::test::DevServer;
namespace drv = tk::testing;
namespace input = palvo::test::input;

namespace {
// Poll interval used by the companion page in these cases. Delays and waits below are multiples of
// it; for example, a 4x delay spans several ticks.
constexpr int kPollMs = 60;
}

// Each case gets a new dev server behind a relay whose plan can delay, hold or rewrite answers per
// path. It also gets fresh prefs, no session token and a new root with one page under the page
// being tested.
class LinkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        tk::Navigator::setAnimationsEnabled(false);
        LinkAsCompanionPage::setPollIntervalForTesting(kPollMs);
        // Reaching home is detected by the top page's objectName being "homeMarker".
        sign_in::setHomePageFactoryForTesting(&homeMarker);
    }

    void init()
    {
        // A fresh server per case: its per-address limits on link requests and polls
        // would otherwise carry over.
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        // The app talks only to the relay, which forwards to the dev server. This lets a case
        // count, delay or hold requests per path.
        m_relay = std::make_unique<RelayServer>(m_server->baseUrl());
        QVERIFY(m_relay->listen());
        config::setServerUrl(m_relay->baseUrl());
        m_prefs.fresh();
        Session::token.reset();
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(420, 760);
        tk::navigatorKey().install(m_root->navigator());
        m_replaced = 0;
        // A sign-in replaces the whole stack, so this count shows how many sign-ins changed the
        // screen. The cases expect 1 or 0.
        connect(m_root->navigator(), &tk::Navigator::stackReplaced, this, [this] { ++m_replaced; });
        m_root->navigator()->push(new QWidget, tk::Transition::None); // the sign-in screen below
        m_root->show();
        QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    }

    void cleanup()
    {
        // Some cases turn animations on and could fail before turning them off again.
        tk::Navigator::setAnimationsEnabled(false);
        // Closes a socket opened by a sign-in. The root goes before the relay and the server, so
        // no page outlives the servers it talks to.
        SocketService::instance()->disconnect();
        m_root.reset();
        m_relay.reset();
        m_server.reset();
    }

    void approvedFromSecondSessionWithSlowServer()
    {
        // Each status answer takes several ticks: without the one-in-flight rule the
        // approval would be seen by several overlapping polls and sign in twice.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path.startsWith("/link/status/"))
                p.delayMs = kPollMs * 4;
            return p;
        };
        auto *page = openPage();
        const QString code = waitForCode(page);
        QCOMPARE(code.size(), 8);
        // Shown as two groups of four. For example, "12345678" becomes "1234 5678".
        QCOMPARE(page->findChild<QLabel *>("linkCode")->text(), code.left(4) + " " + code.mid(4));
        auto *qr = page->findChild<QrCodeView *>("qrCode");
        QVERIFY(qr && qr->isVisible() && qr->hasSymbol());
        QCOMPARE(qr->text(), "palvo-link:" + code);

        // A second session on the dev server approves the code, acting as the device that is
        // already signed in.
        const auto owner = m_server->signIn("919811111111", "Owner");
        QVERIFY(owner.isValid());
        QCOMPARE(m_server->post("/link/approve", QJsonObject{{"code", code}}, owner.token).status, 200);

        QTRY_COMPARE_WITH_TIMEOUT(m_root->navigator()->top()->objectName(), QString("homeMarker"), 5000);
        QTest::qWait(kPollMs * 10); // late polls, had there been any, would land now
        QCOMPARE(m_replaced, 1);
        QCOMPARE(m_root->navigator()->depth(), 1);
        // Although each status answer takes four ticks, at most one status request was outstanding
        // at any time.
        QCOMPARE(m_relay->maxInFlight("/link/status/"), 1);
        // Phone and name come from the approving session. The token is a new one for this device,
        // not the owner's.
        Prefs &p = prefs::freshPrefs();
        QCOMPARE(p.getString("phone").value_or(""), owner.phone);
        QCOMPARE(p.getString("name").value_or(""), QString("Owner"));
        const QString token = p.getString("token").value_or("");
        QVERIFY(!token.isEmpty() && token != owner.token);
        QCOMPARE(Session::token.value_or(""), token);
        QVERIFY(SocketService::instance()->socket());
        QCOMPARE(m_server->get("/blocks", token).status, 200);
    }

    void staleAnswerIsDropped()
    {
        // The first code's status answers are held back until a new code is shown.
        bool holdStatus = true;
        // holdStatus is captured by reference, so setting it false affects only requests made
        // after that.
        m_relay->plan = [&holdStatus](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path.startsWith("/link/status/") && holdStatus)
                p.hold = true;
            return p;
        };
        auto *page = openPage();
        const QString first = waitForCode(page);
        QTRY_COMPARE(m_relay->heldCount(), 1);
        QTest::qWait(kPollMs * 3);
        // Three more ticks passed while the first status request was held, yet no second request
        // went out.
        QCOMPARE(m_relay->heldCount(), 1); // ticks were skipped while it ran

        const auto owner = m_server->signIn("919822222222", "Owner");
        QCOMPARE(m_server->post("/link/approve", QJsonObject{{"code", first}}, owner.token).status, 200);
        // Cleared before the new code is requested, so polls for the second code get real pending
        // answers.
        holdStatus = false;
        QVERIFY(input::clickOn(page->findChild<QPushButton *>("getNewCode")));
        const QString second = waitForCode(page, first);
        QVERIFY(second != first);
        m_relay->releaseHeld(); // "approved" for the old code arrives now
        QTest::qWait(kPollMs * 5);
        // The old approval must not sign in. Nothing replaces the stack, no token is stored, and
        // the page stays on the second code and keeps polling.
        QCOMPARE(m_replaced, 0);
        QVERIFY(!prefs::freshPrefs().containsKey("token"));
        QCOMPARE(page->code().value_or(""), second);
        QVERIFY(page->polling());
        QCOMPARE(page->findChild<QrCodeView *>("qrCode")->text(), "palvo-link:" + second);
    }

    void closedScreenStopsAndChangesNoScreen()
    {
        // The screen is closed while its status request runs; the page still exists while
        // it slides out. The approval that arrives then signs this device in, but the
        // user went back: no screen changes and no new request goes out.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            // The held answer is a ready-made approval. It does not come from the dev server.
            RelayPlan p;
            if (path.startsWith("/link/status/")) {
                p.hold = true;
                p.status = 200;
                p.body = R"({"status":"approved","phone":"919833333333","name":"Owner","token":"t-closed"})";
            }
            return p;
        };
        auto *page = openPage();
        waitForCode(page);
        QTRY_COMPARE(m_relay->heldCount(), 1);

        // With animations on, the popped page stays alive while it slides out. The QPointer turns
        // null once it is deleted.
        tk::Navigator::setAnimationsEnabled(true);
        QPointer<LinkAsCompanionPage> alive(page);
        QVERIFY(input::click(page, i18n::tr("Back")));
        QVERIFY(alive); // still sliding out
        m_relay->releaseHeld();
        // The approval still stores the sign-in in prefs, even though the screen was closed.
        QTRY_COMPARE(prefs::freshPrefs().getString("token").value_or(""), QString("t-closed"));
        QCOMPARE(prefs::freshPrefs().getString("phone").value_or(""), QString("919833333333"));
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 2000);
        tk::Navigator::setAnimationsEnabled(false);
        QCOMPARE(m_replaced, 0);
        QCOMPARE(m_root->navigator()->depth(), 1);
        // Only the one held status request was ever sent: nothing was polled after closing.
        QCOMPARE(m_relay->count("/link/status/"), 1);
    }

    void expiryStopsPolling()
    {
        // Every status poll gets 404, which the page treats as an expired code.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path.startsWith("/link/status/"))
                p.status = 404;
            return p;
        };
        auto *page = openPage();
        waitForCode(page);
        QTRY_COMPARE(page->error().value_or(""), QString("Code expired. Tap Get new code."));
        QVERIFY(!page->polling());
        QVERIFY(!page->findChild<QrCodeView *>("qrCode")->isVisible());
        QCOMPARE(page->findChild<QLabel *>("linkError")->text(), QString("Code expired. Tap Get new code."));
        // No polls are added across four more ticks after expiry.
        const int polls = m_relay->count("/link/status/");
        QTest::qWait(kPollMs * 4);
        QCOMPARE(m_relay->count("/link/status/"), polls);

        // A new code starts over.
        m_relay->plan = {};
        // With the 404 rule gone, a new code is fetched and polled again.
        QVERIFY(input::clickOn(page->findChild<QPushButton *>("getNewCode")));
        QTRY_VERIFY(page->code() && !page->error());
        QVERIFY(page->polling());
    }

    void serverErrorsChangeNothing()
    {
        int failures = 3;
        // failures is captured by reference. The first three status polls get 500, and after that
        // answers pass through.
        m_relay->plan = [&failures](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path.startsWith("/link/status/") && failures > 0) {
                --failures;
                p.status = 500;
            }
            return p;
        };
        auto *page = openPage();
        const QString code = waitForCode(page);
        QTRY_COMPARE(failures, 0);
        // The 500 answers leave no error, and the page keeps the same code and keeps polling.
        QVERIFY(!page->error());
        QVERIFY(page->polling());
        QCOMPARE(page->code().value_or(""), code);

        // An approval without a name signs in with an empty one.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path.startsWith("/link/status/")) {
                p.status = 200;
                p.body = R"({"status":"approved","phone":"919833333333","token":"tok-no-name"})";
            }
            return p;
        };
        QTRY_COMPARE(m_root->navigator()->top()->objectName(), QString("homeMarker"));
        QCOMPARE(m_root->navigator()->top()->property("name").toString(), QString());
        // A missing name is stored as an empty string, not left as a missing key.
        QCOMPARE(prefs::freshPrefs().getString("name"), std::optional<QString>(QString()));
        QCOMPARE(prefs::freshPrefs().getString("token").value_or(""), QString("tok-no-name"));
    }

    void refusedCodeRequest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // 429 gives the refusal text. A numeric code or a body that is not JSON counts as a
        // connection error.
        QTest::newRow("refused") << 429 << QByteArray("{}") << "Could not get a code. Try again.";
        QTest::newRow("no code") << 200 << QByteArray(R"({"code":12345678})") << "Could not connect to the server";
        QTest::newRow("not json") << 200 << QByteArray("oops") << "Could not connect to the server";
    }
    void refusedCodeRequest()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_relay->plan = [status, body](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == "/link/request") {
                p.status = status;
                p.body = body;
            }
            return p;
        };
        auto *page = openPage();
        QTRY_COMPARE(page->error().value_or(""), error);
        // A failed code request leaves no code and starts no polling.
        QVERIFY(!page->polling());
        QVERIFY(!page->code());
    }

    void approveFromLinkedDevices_data()
    {
        QTest::addColumn<QString>("typed");  // "%1" stands for a fresh real code
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reachesServer");
        QTest::newRow("plain") << "%1" << "Device linked" << true;
        QTest::newRow("dash") << "%1-dash" << "Device linked" << true;
        QTest::newRow("pasted QR text") << "palvo-link:%1" << "Device linked" << true;
        // Seven and nine digits are rejected on the page and never reach the server. An unknown
        // 8-digit code reaches the server and gets its not-found message.
        QTest::newRow("seven digits") << "1234567" << "Enter the 8-digit code" << false;
        QTest::newRow("nine digits") << "123456789" << "Enter the 8-digit code" << false;
        QTest::newRow("unknown code") << "00000000" << "Code not found or expired" << true;
    }
    void approveFromLinkedDevices()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, reachesServer);
        const auto owner = m_server->signIn("919844444444", "Owner");
        QVERIFY(owner.isValid());
        // Approvals from the page go out with the owner's session.
        Session::token = owner.token;
        // A real pending code, requested straight from the dev server and not through the relay,
        // so the relay's approve count reflects only the page.
        const QString code = m_server->post("/link/request", {}).object().value("code").toString();
        QCOMPARE(code.size(), 8);
        QString text = typed;
        // "%1-dash" becomes the code with a dash between its halves, for example "1234-5678".
        // Other rows substitute the code for %1, and rows without %1 keep their text.
        if (text.contains("%1-dash"))
            text = code.left(4) + "-" + code.mid(4);
        else
            text = text.arg(code);

        auto *page = new LinkedDevicesPage;
        m_root->navigator()->push(page, tk::Transition::None);
        QTRY_VERIFY(page->isVisible());
        auto *field = page->findChild<QLineEdit *>("linkCodeField");
        QVERIFY(input::clickOn(field));
        input::type(field, text);
        QVERIFY(input::clickOn(page->findChild<QPushButton *>("linkDevice")));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), message);
        QTRY_VERIFY(!page->busy());
        // The request is counted once only when the input passed the page's own checks.
        QCOMPARE(m_relay->count("/link/approve"), reachesServer ? 1 : 0);
        const bool linked = message == "Device linked";
        // The field is cleared only after a successful link.
        QCOMPARE(field->text().isEmpty(), linked);
        // The server's own status for the real code: approved after a successful link, otherwise
        // still pending.
        const auto status = m_server->get("/link/status/" + code).object().value("status").toString();
        QCOMPARE(status, linked ? QString("approved") : QString("pending"));
    }

    void forcedLogoutWhileApprovingKeepsItsMessage()
    {
        // The server rejects the session as the approval is answered: the forced log-out
        // takes over the window, and the page fading out says nothing over its message.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == "/link/approve") {
                p.status = 401;
                p.body = R"({"error":"unauthorized"})";
            }
            return p;
        };
        Session::token = QStringLiteral("ended-session");
        // Reset so the handler runs on this 401. The scope guard removes the handler when the case
        // ends, even if a check fails.
        Session::unauthorizedHandled = false;
        Session::onUnauthorized = [] { forcedLogout(); };
        const auto restore = qScopeGuard([] { Session::onUnauthorized = {}; });
        auto *page = new LinkedDevicesPage;
        m_root->navigator()->push(page, tk::Transition::None);
        QTRY_VERIFY(page->isVisible());
        QVERIFY(input::clickOn(page->findChild<QLineEdit *>("linkCodeField")));
        input::type(page, "12345678");
        // Animations on so the linked-devices page is still fading out when the welcome page
        // appears. Any message from it would land over the session-expired one.
        tk::Navigator::setAnimationsEnabled(true);
        QVERIFY(input::clickOn(page->findChild<QPushButton *>("linkDevice")));
        QTRY_VERIFY(qobject_cast<WelcomePage *>(m_root->navigator()->top()));
        // Leaves time for a late message to appear before the check.
        QTest::qWait(100);
        QCOMPARE(drv::bottomMessage(m_root.get()), QString("Session expired. Please log in again"));
        QCOMPARE(m_relay->count("/link/approve"), 1);
    }

private:
    // Pushes a new companion page without a transition. The cases then wait for a code without
    // clicking anything.
    LinkAsCompanionPage *openPage()
    {
        auto *page = new LinkAsCompanionPage;
        m_root->navigator()->push(page, tk::Transition::None);
        return page;
    }

    // Waits up to 5 s for a code that differs from notThis. On timeout it returns an empty string,
    // so the caller's comparisons fail. With the default notThis, an empty code is not accepted
    // either.
    static QString waitForCode(LinkAsCompanionPage *page, const QString &notThis = {})
    {
        if (!QTest::qWaitFor([&] { return page->code() && *page->code() != notThis; }, 5000))
            return {};
        return page->code().value_or(QString());
    }

    // Checked once in initTestCase and reset with fresh() before each case.
    palvo::test::PrefsSandbox m_prefs;
    // Counts stackReplaced signals since init connected them.
    int m_replaced = 0;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<RelayServer> m_relay;
    std::unique_ptr<tk::AppRoot> m_root;
};

QTEST_MAIN(LinkTest)
#include "tst_link.moc"
