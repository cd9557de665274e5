// The contact screen against the development server: a person who has exchanged a
// message goes off- and online and renames themself; other payloads through /dev/emit;
// the three-step load and where a failure ends it; the status ring and the viewer it
// opens; the photo tap; the two copy actions; the sound settings it opens.
#include "settings/contact_page.h"

#include "core/config.h"
#include "widgets/status_ring.h"
#include "settings/settings_routes.h"
#include "settings/settings_rows.h"
#include "settings/settings_seams.h"
#include "settings/sound_settings_page.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"
#include "toolkit/app_bar.h"
#include "toolkit/testing/overlay_driver.h"

#include "account_fixture.h"
#include "user_input.h"

#include <http_stub.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QToolButton>

using palvo::test::DevServer;
using palvo::test::SignedIn;
using settings_rows::Row;
namespace input = palvo::test::input;

namespace {

// A task that finishes at once with an empty result, standing for a viewer the user has closed.
QCoro::Task<tk::Result> viewerClosed()
{
    co_return std::nullopt;
}

// Wraps a value in a finished task, so a seam hands back whatever the test holds at the moment it
// is called.
QCoro::Task<std::optional<QJsonObject>> answer(std::optional<QJsonObject> entry)
{
    co_return entry;
}

QCoro::Task<> photoShown()
{
    co_return;
}

// Builds a status entry with one text post per flag, ids counting from 1 and "seen" set only where
// the flag is true; {true, false} gives post 1 seen and post 2 without the key.
QJsonObject entryWith(const QList<bool> &seen)
{
    QJsonArray items;
    int id = 0;
    for (bool s : seen) {
        QJsonObject item{{"id", ++id}, {"kind", "text"}, {"content", "post"}, {"time", 1}};
        if (s)
            item.insert("seen", true);
        items.append(item);
    }
    return {{"phone", "491516000000"}, {"items", items}};
}

// Builds a stub answer with the given status and body and a JSON content type.
StubResponse json(int status, const QByteArray &body)
{
    return StubResponse{status, body, {{"Content-Type", "application/json"}}};
}

} // namespace

// One development server serves every test; each test gets a new window, and cleanup puts the
// seams back to their defaults so a test's overrides do not reach the next one.
class TestContactPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<SettingsWindow> m_window;
    int m_phoneNo = 0;
    // Counts how often the page asked for the contact's posts, once countFetches has wrapped the
    // seam.
    int m_fetches = 0;

    // For example the first call gives "491516000001".
    QString nextPhone() { return QStringLiteral("4915160%1").arg(++m_phoneNo, 5, 10, QLatin1Char('0')); }

    /// Me, signed in with a connected socket, and a person I have chatted with.
    struct Pair {
        SignedIn me;
        SignedIn other;
        std::unique_ptr<sio::Client> otherSocket;
    };

    Pair chattingPair(const QString &otherName)
    {
        Pair p;
        p.me = signInClient(*m_server, nextPhone(), QStringLiteral("Ann"));
        p.other = m_server->signIn(nextPhone(), otherName);
        p.otherSocket = otherSocket(m_server->baseUrl(), p.other);
        // If either socket fails to connect within 5 s the pair comes back early, and the caller's
        // check that the other socket is connected fails.
        if (!QTest::qWaitFor([&] { return p.otherSocket->connected() && SocketService::instance()->socket()->connected(); },
                             5000))
            return p;
        p.otherSocket->emitEvent(QStringLiteral("send_message"),
                                 QJsonObject{{"from", p.other.phone}, {"to", p.me.phone}, {"text", "hi"}});
        if (!QTest::qWaitFor(
                [&] { return m_server->get("/chats/" + p.me.phone, p.me.token).json().array().size() == 1; }, 5000))
            qWarning("the message did not arrive");
        return p;
    }

    // Opens the contact through the same route the app uses and waits up to 2 s for it on top of
    // the navigation stack; gives null otherwise.
    ContactPage *openContact(const QString &phone, const QString &name)
    {
        settings_routes::openContact(m_window->opener(), phone, name);
        if (!QTest::qWaitFor([this] { return qobject_cast<ContactPage *>(m_window->nav()->top()) != nullptr; }, 2000))
            return nullptr;
        return qobject_cast<ContactPage *>(m_window->nav()->top());
    }

    /// Counts the loads (each asks for the posts once) and answers with the server's.
    void countFetches()
    {
        // Each call is counted and then passed to the default seam, so the page still gets the
        // server's real answer.
        settings_seams::seams().fetchStatusUser = [this](QString phone) {
            ++m_fetches;
            return settings_seams::defaults().fetchStatusUser(phone);
        };
    }

    // The presence colour is read from the dot's style sheet text.
    static QString dotColour(ContactPage *page)
    {
        return page->findChild<QLabel *>(QStringLiteral("presenceDot"))->styleSheet();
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
        m_fetches = 0;
        m_window = std::make_unique<SettingsWindow>();
    }

    void cleanup()
    {
        m_window.reset();
        endClientSession();
        // Seams are put back after each test, because several tests replace them with lambdas that
        // capture locals.
        settings_seams::seams() = settings_seams::defaults();
        QCoreApplication::processEvents();
    }

    void followsPresenceAndRenames()
    {
        Pair p = chattingPair(QStringLiteral("Bob"));
        QVERIFY(p.otherSocket->connected());
        // The page shows the name it was opened with until the server's profile replaces it.
        auto *page = openContact(p.other.phone, QStringLiteral("Bobby"));
        QVERIFY(page);
        QCOMPARE(page->name(), QStringLiteral("Bobby")); // until the server answers
        QTRY_COMPARE(page->name(), QStringLiteral("Bob"));
        QTRY_VERIFY(page->online());
        QCOMPARE(page->findChild<Text *>(QStringLiteral("presenceText"))->shownText(), QStringLiteral("online"));
        // Green when online, and the grey checked below when offline.
        QVERIFY(dotColour(page).contains(QStringLiteral("#19A35B")));

        p.otherSocket->close();
        // Closing the other person's socket makes the server report them offline, which can take a
        // few seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!page->online(), 5000);
        QCOMPARE(page->findChild<Text *>(QStringLiteral("presenceText"))->shownText(), QStringLiteral("offline"));
        QVERIFY(dotColour(page).contains(QStringLiteral("#9AA5AB")));
        p.otherSocket->open();
        QTRY_VERIFY_WITH_TIMEOUT(page->online(), 5000);

        // A rename made on the server reaches the open page without reopening it.
        QCOMPARE(m_server->post("/profile", {{"phone", p.other.phone}, {"name", "Robert"}}, p.other.token).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(page->name(), QStringLiteral("Robert"), 5000);
        QCOMPARE(page->findChild<Text *>(QStringLiteral("contactName"))->shownText(), QStringLiteral("Robert"));
    }

    // Events the server sends, as /dev/emit hands them over.
    void events_data()
    {
        // Presence for another number is ignored, the contact going offline is applied, "true" as
        // a string does not count as online, a profile change of someone else is ignored, and one
        // of the contact reloads the page, raising the load count to 2.
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("samePhone");
        QTest::addColumn<QJsonValue>("online");
        QTest::addColumn<bool>("onlineAfter");
        QTest::addColumn<int>("loadsAfter");
        QTest::newRow("presence of someone else") << "presence" << false << QJsonValue(false) << true << 1;
        QTest::newRow("offline") << "presence" << true << QJsonValue(false) << false << 1;
        QTest::newRow("online as text is not online") << "presence" << true << QJsonValue("true") << false << 1;
        QTest::newRow("profile of someone else") << "profile_updated" << false << QJsonValue() << true << 1;
        QTest::newRow("my contact's profile") << "profile_updated" << true << QJsonValue() << true << 2;
    }

    void events()
    {
        QFETCH(QString, event);
        QFETCH(bool, samePhone);
        QFETCH(QJsonValue, online);
        QFETCH(bool, onlineAfter);
        QFETCH(int, loadsAfter);
        Pair p = chattingPair(QStringLiteral("Cy"));
        countFetches();
        auto *page = openContact(p.other.phone, QStringLiteral("Cy"));
        QTRY_VERIFY(page->online());
        QCOMPARE(m_fetches, 1);
        QJsonObject payload{{"phone", samePhone ? p.other.phone : QStringLiteral("491519999999")}};
        // A null value means the payload gets no online key, as in the profile rows.
        if (!online.isNull())
            payload.insert("online", online);
        // The test expects emitTo to report a count of 1.
        QCOMPARE(m_server->emitTo(p.me.phone, event, payload), 1);
        // Most rows expect nothing to change, which a retrying check cannot wait for, so a fixed
        // wait comes first.
        QTest::qWait(300);
        QCOMPARE(page->online(), onlineAfter);
        QCOMPARE(m_fetches, loadsAfter);
    }

    // Each step applies what it got; a transport failure of the profile or a reply that is
    // no profile ends the load there, a refusal goes on.
    void loadSteps_data()
    {
        QTest::addColumn<int>("userStatus"); // 0: the connection goes without an answer
        QTest::addColumn<QByteArray>("userBody");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<int>("fetches");
        QTest::addColumn<bool>("online");
        // A 200 without a name keeps the given name and takes the photo; a 404 goes on to the
        // posts and presence; no answer or a body that is not JSON stops before the posts; a full
        // profile sets the name, and a null photo means none.
        QTest::newRow("a profile without a name") << 200 << QByteArray(R"({"photo":"p.png"})") << "Given" << true << 1 << true;
        QTest::newRow("a refused profile") << 404 << QByteArray(R"({"error":"No user"})") << "Given" << false << 1 << true;
        QTest::newRow("no profile at all") << 0 << QByteArray() << "Given" << false << 0 << false;
        QTest::newRow("a profile that is not JSON") << 200 << QByteArray("<html>") << "Given" << false << 0 << false;
        QTest::newRow("a full profile") << 200 << QByteArray(R"({"name":"Di","photo":null})") << "Di" << false << 1 << true;
    }

    void loadSteps()
    {
        QFETCH(int, userStatus);
        QFETCH(QByteArray, userBody);
        QFETCH(QString, name);
        QFETCH(bool, photo);
        QFETCH(int, fetches);
        QFETCH(bool, online);
        auto stub = std::make_unique<HttpStub>();
        // For the status-0 row the handler returns no answer, which the stub holds open; presence
        // always answers online, and every other path an empty list of posts.
        stub->setHandler([=](const StubRequest &r) -> std::optional<StubResponse> {
            if (r.path.startsWith("/user/"))
                return userStatus == 0 ? std::nullopt : std::optional(json(userStatus, userBody));
            if (r.path.startsWith("/online/"))
                return json(200, R"({"online":true})");
            return json(200, R"({"items":[]})");
        });
        config::setServerUrl(stub->url());
        countFetches();
        auto *page = openContact(QStringLiteral("491516099999"), QStringLiteral("Given"));
        if (userStatus == 0) {
            QTRY_COMPARE(stub->heldCount(), 1);
            // Destroying the stub drops the held connection, so the profile request fails in
            // transport.
            stub.reset();
        }
        // Waits for the one load to end, with a long limit to cover the failed connection.
        QTRY_COMPARE_WITH_TIMEOUT(page->loadsFinished(), 1, 10000);
        QCOMPARE(page->name(), name);
        QCOMPARE(page->photo().has_value(), photo);
        QCOMPARE(m_fetches, fetches);
        QCOMPARE(page->online(), online);
    }

    // A post of my contact: a blue ring; the viewer opens on it from this screen without a
    // way back here, and once it has reported the post seen the ring turns grey.
    void statusRingAndViewer()
    {
        Pair p = chattingPair(QStringLiteral("Eve"));
        // The other person posts a status through the server, so the page finds an unseen post.
        const auto posted = m_server->post("/status", {{"kind", "text"}, {"content", "hello"}, {"bg", "#112233"}},
                                           p.other.token);
        QCOMPARE(posted.status, 200);
        std::optional<settings_seams::StatusViewerArgs> opened;
        // Stands in for the viewer: it keeps the arguments, marks the first post seen on the
        // server as the viewer would, and returns a task that has already finished.
        settings_seams::seams().openStatusViewer = [&](QWidget *, settings_seams::StatusViewerArgs args) {
            opened = args;
            // What the viewer does on its first post.
            m_server->post("/status/" + args.items.first().value("id").toVariant().toString() + "/seen", {},
                           p.me.token);
            return viewerClosed();
        };
        auto *page = openContact(p.other.phone, QStringLiteral("Eve"));
        QTRY_VERIFY(page->ring()->hasStatus());
        QVERIFY(page->ring()->unseen());
        // With a post present, a click on the photo opens the status viewer instead of the photo.
        QVERIFY(input::click(m_window->root(), QStringLiteral("Profile photo")));
        QVERIFY(opened);
        QCOMPARE(opened->items.size(), 1);
        QCOMPARE(opened->items.first().value("content").toString(), QStringLiteral("hello"));
        QCOMPARE(opened->name, QStringLiteral("Eve"));
        QCOMPARE(opened->phone, p.other.phone);
        QVERIFY(!opened->mine);
        // The viewer is not given a way to open this contact again, since it was opened from the
        // contact's own screen.
        QVERIFY(!opened->openContact);
        // After the viewer is done, the page reloads and the ring turns grey but stays.
        QTRY_VERIFY(!page->ring()->unseen());
        QVERIFY(page->ring()->hasStatus());
    }

    void ringFollowsEachLoad()
    {
        Pair p = chattingPair(QStringLiteral("Fay"));
        // The seam captures next by reference, so every load answers with whatever the test has
        // set at that moment.
        std::optional<QJsonObject> next = entryWith({true, true});
        settings_seams::seams().fetchStatusUser = [&next](QString) { return answer(next); };
        auto *page = openContact(p.other.phone, QStringLiteral("Fay"));
        QTRY_VERIFY(page->ring()->hasStatus());
        QVERIFY(!page->ring()->unseen()); // every post seen: grey
        // One unseen post among two makes the ring blue after the reload that profile_updated
        // triggers.
        next = entryWith({true, false});
        m_server->emitTo(p.me.phone, "profile_updated", QJsonObject{{"phone", p.other.phone}});
        QTRY_VERIFY(page->ring()->unseen());
        // An empty answer stands for a failed request, and the ring then disappears.
        next.reset(); // the request failed
        m_server->emitTo(p.me.phone, "profile_updated", QJsonObject{{"phone", p.other.phone}});
        QTRY_VERIFY(!page->ring()->hasStatus());
    }

    // Without posts the avatar shows the photo enlarged; without a photo nothing happens.
    void photoTap()
    {
        Pair p = chattingPair(QStringLiteral("Gus"));
        auto *page = openContact(p.other.phone, QStringLiteral("Gus"));
        QTRY_COMPARE(page->name(), QStringLiteral("Gus"));
        QStringList shown;
        // Records the URLs the page asks to show, without opening anything.
        settings_seams::seams().viewPhoto = [&shown](QWidget *, QString url) {
            shown << url;
            return photoShown();
        };
        QVERIFY(input::click(m_window->root(), QStringLiteral("Profile photo")));
        // No posts and no photo: the click opens nothing.
        QCOMPARE(shown, QStringList{});
        QCOMPARE(QApplication::focusWidget(), page->ring()); // the click leaves the focus on the photo

        // Uploads a small image payload as the other person, then sets it as their profile photo,
        // which the page picks up.
        const auto up = m_server->post("/upload", {{"data", QString::fromLatin1(QByteArray("png").toBase64())}, {"ext", "png"}},
                                       p.other.token);
        const QString stored = up.object().value("name").toString();
        m_server->post("/profile", {{"phone", p.other.phone}, {"name", "Gus"}, {"photo", stored}}, p.other.token);
        QTRY_COMPARE(page->photo(), std::optional(stored));
        input::key(m_window->root(), Qt::Key_Return); // the keyboard opens it as a click does
        // The page asks for the full URL under /uploads/ on the server.
        QCOMPARE(shown, QStringList{m_server->baseUrl() + "/uploads/" + stored});
        // A screen reader presses the photo in its ring as a click would.
        QAccessibleInterface *ring =
            QAccessible::queryAccessibleInterface(page->findChild<QWidget *>(QStringLiteral("contactRing")));
        QVERIFY(ring && ring->actionInterface());
        QCOMPARE(ring->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        // The accessibility press goes through the same path, so a second URL is recorded.
        ring->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(shown.size(), 2);

        // The stand-in viewer: a dialog that closes again.
        settings_seams::seams().viewPhoto = settings_seams::defaults().viewPhoto;
        QVERIFY(input::click(m_window->root(), QStringLiteral("Profile photo")));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::topOverlay()->objectName(), QStringLiteral("photoDialog"));
        QVERIFY(input::click(tk::testing::topOverlay(), QStringLiteral("Close")));
        QTRY_VERIFY(!tk::testing::topOverlay());
    }

    // The number reads as everywhere else, with its "+"; the copy button still copies the
    // digits alone.
    void numberShowsWithItsPlus()
    {
        // Points the app away from the development server; these checks need only the number and
        // name given when opening.
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        auto *page = openContact(QStringLiteral("491516012399"), QStringLiteral("Hal"));
        auto *number = page->findChild<settings_rows::Row *>(QStringLiteral("contactNumber"));
        QVERIFY(number);
        // The number's row shows it with a leading "+".
        QCOMPARE(number->title()->shownText(), QStringLiteral("+491516012399"));
    }

    // Copy puts the digits alone on the clipboard; saving to phone contacts copies the number with
    // "+" and explains that saving works on Android phones.
    void copyActions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<QString>("shown");
        QTest::newRow("copy") << "Copy" << false << "Number copied";
        QTest::newRow("save to phone contacts") << "Save to phone contacts" << true
                                                << "Saving to contacts works on Android phones. Number copied instead";
    }

    void copyActions()
    {
        QFETCH(QString, button);
        QFETCH(bool, plus);
        QFETCH(QString, shown);
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        auto *page = openContact(QStringLiteral("491516012345"), QStringLiteral("Hal"));
        // Clearing the clipboard first shows that the text compared below came from this click.
        QGuiApplication::clipboard()->clear();
        QVERIFY(page);
        QVERIFY(input::click(m_window->root(), button));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString(plus ? "+491516012345" : "491516012345"));
        QCOMPARE(tk::testing::bottomMessage(m_window->root()), shown);
    }

    void soundsOfThisContact()
    {
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        auto *page = openContact(QStringLiteral("491516054321"), QStringLiteral("Ida"));
        QVERIFY(page);
        // The contact screen opens the sound settings for this chat: the page's chat key is the
        // contact's number, and its title is the contact's name.
        QVERIFY(input::click(m_window->root(), QStringLiteral("Notifications & sounds")));
        SoundSettingsPage *sounds = nullptr;
        QTRY_VERIFY((sounds = qobject_cast<SoundSettingsPage *>(m_window->nav()->top())));
        QCOMPARE(sounds->chatKey(), std::optional<QString>("491516054321"));
        QCOMPARE(sounds->findChild<tk::AppBar *>()->titleLabel()->text(), QStringLiteral("Ida"));
        QVERIFY(sounds->isVisible());
    }
};

// QTEST_MAIN builds the main function that runs every private slot, with init and cleanup around
// each test.
QTEST_MAIN(TestContactPage)
#include "tst_contact_page.moc"
