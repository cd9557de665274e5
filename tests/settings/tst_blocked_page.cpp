// The blocked accounts against the development server, through a relay that can hold or
// replace answers: the names looked up one at a time before anything shows, a number
// without an account listed by itself, unblocking only after the server's 200 (a second
// tap sends a second request), and the empty and failed lists.
#include "settings/blocked_page.h"

#include "core/config.h"
#include "widgets/text.h"

#include "account_fixture.h"
#include "relay_server.h"
#include "user_input.h"

#include <QPushButton>
#include <QStackedWidget>

using palvo::test::DevServer;
using palvo::test::SignedIn;

// One development server runs for the whole run; each test gets a new relay in front of it, and
// the app is pointed at that relay only after the setup requests have gone straight to the server.
class TestBlockedPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<RelayServer> m_relay;
    std::unique_ptr<SettingsWindow> m_window;
    // The server is shared by every test, so each sign-in needs a number not used before; this
    // counter provides it.
    int m_phoneNo = 0;

    // For example the first call gives "491517000001": the counter becomes 1 and is padded with
    // zeros to 5 digits after the fixed prefix.
    QString nextPhone() { return QStringLiteral("4915170%1").arg(++m_phoneNo, 5, 10, QLatin1Char('0')); }

    /// Me (through the relay) and the accounts I blocked, in that order.
    SignedIn meBlocking(const QStringList &blocked)
    {
        // Setup talks to the server directly, so the relay's plan and counts see only the page's
        // own requests.
        const SignedIn me = m_server->signIn(nextPhone(), QStringLiteral("Me"));
        for (const QString &phone : blocked)
            m_server->post("/block", {{"phone", phone}}, me.token);
        // From here the app's requests go through the relay and carry my token.
        config::setServerUrl(m_relay->baseUrl());
        Session::token = me.token;
        return me;
    }

    // Collects the blockedName texts whether or not they show; visibleNames below keeps only those
    // that show.
    static QStringList shownNames(BlockedPage *page)
    {
        QStringList out;
        for (auto *name : page->findChildren<Text *>(QStringLiteral("blockedName")))
            out << name->shownText();
        return out;
    }

    /// The names a user sees listed.
    static QStringList visibleNames(BlockedPage *page)
    {
        QStringList out;
        for (auto *name : page->findChildren<Text *>(QStringLiteral("blockedName")))
            if (name->isVisible())
                out << name->shownText();
        return out;
    }

    static QPushButton *unblockOf(BlockedPage *page, const QString &phone)
    {
        auto *row = page->findChild<QWidget *>(QStringLiteral("blocked_") + phone);
        // Null when there is no row for that number.
        return row ? row->findChild<QPushButton *>(QStringLiteral("unblock")) : nullptr;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        // QVERIFY2 reports the server's own error text if it did not start.
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
    }

    void init()
    {
        resetAppState(m_prefs);
        // A new relay per test starts with no plan, no held answers and zero counts.
        m_relay = std::make_unique<RelayServer>(m_server->baseUrl());
        QVERIFY(m_relay->listen());
        m_window = std::make_unique<SettingsWindow>();
    }

    void cleanup()
    {
        m_window.reset();
        m_relay.reset();
        endClientSession();
        QCoreApplication::processEvents();
    }

    // One lookup at a time, in the server's order, with the spinner until the last.
    void namesArriveTogetherAfterOneLookupAtATime()
    {
        const SignedIn bob = m_server->signIn(nextPhone(), QStringLiteral("Bob"));
        // The number has no account, so its lookup fails with 404 and the page lists the number as
        // its own name.
        const QString stranger = QStringLiteral("491517099999"); // no account: 404
        const SignedIn cy = m_server->signIn(nextPhone(), QStringLiteral("Cy"));
        meBlocking({bob.phone, stranger, cy.phone});
        // Every /user/ lookup is held by the relay; all other paths pass straight through.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            p.hold = path.startsWith(QLatin1String("/user/"));
            return p;
        };
        auto *page = m_window->open(new BlockedPage);
        // Three blocked entries make three lookups; each time exactly one is held, and after 50 ms
        // still only one, showing the page waits for each answer before the next, while it stays
        // loading on stack page 0.
        for (int lookup = 0; lookup < 3; ++lookup) {
            QTRY_COMPARE(m_relay->heldCount(), 1);
            QTest::qWait(50);
            QCOMPARE(m_relay->heldCount(), 1); // the next waits for this answer
            QVERIFY(page->loading());
            QCOMPARE(page->findChild<QStackedWidget *>()->currentIndex(), 0);
            m_relay->releaseHeld();
        }
        QTRY_VERIFY(!page->loading());
        // The rows keep the server's order, and the entry without an account uses its number as
        // the name.
        QCOMPARE(page->rows(), (QList<BlockedEntry>{{bob.phone, "Bob"}, {stranger, stranger}, {cy.phone, "Cy"}}));
        QCOMPARE(shownNames(page), (QStringList{"Bob", stranger, "Cy"}));
        // Three lookups in all: no name was asked for twice.
        QCOMPARE(m_relay->count("/user/"), 3);
    }

    // The row goes only after the 200; a tap while the first request runs sends another.
    void unblockAfterTheServerAnswers()
    {
        const SignedIn dee = m_server->signIn(nextPhone(), QStringLiteral("Dee"));
        const SignedIn me = meBlocking({dee.phone});
        // /unblock requests are held, so the row can be checked while they are pending.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            p.hold = path == QLatin1String("/unblock");
            return p;
        };
        auto *page = m_window->open(new BlockedPage);
        QTRY_VERIFY(!page->loading());
        QVERIFY(unblockOf(page, dee.phone));
        // Both clicks go through the button's accessible name "Unblock Dee", and the second lands
        // while the first request is still held.
        QVERIFY(palvo::test::input::click(m_window->root(), QStringLiteral("Unblock Dee")));
        QVERIFY(palvo::test::input::click(m_window->root(), QStringLiteral("Unblock Dee")));
        QTRY_COMPARE(m_relay->heldCount(), 2);
        // While neither answer has come, the row stays.
        QCOMPARE(page->rows().size(), 1);
        m_relay->releaseHeld();
        QTRY_VERIFY(page->rows().isEmpty());
        QTRY_VERIFY(visibleNames(page).isEmpty());
        QCOMPARE(m_relay->count("/unblock"), 2);
        // With no rows left, the stack switches to page 1 and shows the noBlocked text.
        QTRY_COMPARE(page->findChild<QStackedWidget *>()->currentIndex(), 1);
        QVERIFY(page->findChild<Text *>(QStringLiteral("noBlocked"))->isVisibleTo(page));
        QCOMPARE(m_server->get("/blocks", me.token).json().array().size(), 0);
    }

    void refusedUnblockKeepsTheRow()
    {
        const SignedIn eve = m_server->signIn(nextPhone(), QStringLiteral("Eve"));
        const SignedIn me = meBlocking({eve.phone});
        // The relay answers /unblock with 500.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == QLatin1String("/unblock"))
                p.status = 500;
            return p;
        };
        auto *page = m_window->open(new BlockedPage);
        QTRY_VERIFY(!page->loading());
        QVERIFY(palvo::test::input::click(m_window->root(), QStringLiteral("Unblock Eve")));
        QTRY_COMPARE(m_relay->count("/unblock"), 1);
        // The wait gives the page time to drop the row if it were going to, so the checks below
        // show that it kept it.
        QTest::qWait(200);
        QCOMPARE(page->rows().size(), 1);
        QCOMPARE(visibleNames(page), QStringList{QStringLiteral("Eve")});
        QCOMPARE(m_server->get("/blocks", me.token).json().array().size(), 1);
    }

    void emptyOrFailedList_data()
    {
        QTest::addColumn<int>("status"); // 0: the server's own answer
        QTest::newRow("nobody blocked") << 0;
        QTest::newRow("list refused") << 500;
    }

    void emptyOrFailedList()
    {
        QFETCH(int, status);
        const SignedIn fay = m_server->signIn(nextPhone(), QStringLiteral("Fay"));
        // Status 0 signs in with nobody blocked; with 500 one account is blocked but the list
        // request is refused, and both end on the same empty page.
        meBlocking(status ? QStringList{fay.phone} : QStringList{});
        m_relay->plan = [status](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == QLatin1String("/blocks"))
                p.status = status;
            return p;
        };
        auto *page = m_window->open(new BlockedPage);
        QTRY_VERIFY(!page->loading());
        QVERIFY(page->rows().isEmpty());
        QCOMPARE(page->findChild<QStackedWidget *>()->currentIndex(), 1);
        QCOMPARE(page->findChild<Text *>(QStringLiteral("noBlocked"))->shownText(), QStringLiteral("No blocked accounts"));
    }
};

QTEST_MAIN(TestBlockedPage)
#include "tst_blocked_page.moc"
