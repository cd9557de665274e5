// My profile: the load (and its time limit), the requests a save makes for each photo
// edit, the 5 MB boundary against the development server, the refusals and their texts,
// logging out and deleting the account (no "Session expired" afterwards), the rows that
// open other screens, and what is disabled while saving.
#include "settings/profile_page.h"

#include "core/api.h"
#include "core/config.h"
#include "core/facilities.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "settings/settings_routes.h"
#include "settings/settings_rows.h"
#include "settings/settings_seams.h"
#include "start/main.h"
#include "widgets/text.h"
#include "toolkit/testing/overlay_driver.h"

#include "account_fixture.h"
#include "user_input.h"

#include <http_stub.h>
#include <palvo/facilities.h>

#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QToolButton>

using palvo::test::DevServer;
using palvo::test::SignedIn;
using settings_rows::Row;
namespace input = palvo::test::input;

namespace {

// A file picker that ignores parent, caption, filters and the last flag, and always answers with
// the one path set in initTestCase.
class OneFile : public palvo::FileSelectionFacility {
public:
    QString path;
    QCoro::Task<QStringList> openFiles(QWidget *, QString, QList<palvo::FileFilter>, bool) override
    {
        co_return QStringList{path};
    }
};

// Runs the task and stores its result in *out when it finishes, so a test can poll with
// QTRY_VERIFY(result). out must outlive the task.
QCoro::Task<> keepResult(QCoro::Task<tk::Result> task, std::optional<tk::Result> *out)
{
    *out = co_await std::move(task);
}

// What the crop seam answers: these bytes, whatever it was given.
QCoro::Task<std::optional<QByteArray>> cropTo(QByteArray bytes)
{
    co_return bytes;
}

// The Content-Type header marks the body as JSON, unlike the bare StubResponse used in the refusal
// tests.
StubResponse json(int status, const QByteArray &body)
{
    return StubResponse{status, body, {{"Content-Type", "application/json"}}};
}

QByteArray bodyOf(const QList<StubRequest> &requests, const QByteArray &path)
{
    // Returns the body of the first request to path, or an empty array if none was made.
    for (const auto &r : requests) {
        if (r.path == path)
            return r.body;
    }
    return {};
}

int countOf(const QList<StubRequest> &requests, const QByteArray &path)
{
    // Counts requests whose path matches exactly; query strings or prefixes do not match.
    return int(std::count_if(requests.cbegin(), requests.cend(), [&](const StubRequest &r) { return r.path == path; }));
}

} // namespace

class TestProfilePage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    // One development server serves all slots. It is started once in initTestCase.
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<SettingsWindow> m_window;
    // Shared by every slot. Its path is set once in initTestCase and handed to the facilities
    // before each slot.
    OneFile m_files;
    int m_phoneNo = 0;

    // Each call gives a new number: the first is "491515000001", the second "491515000002".
    // Sign-ins on the shared server therefore never reuse an account across slots.
    QString nextPhone() { return QStringLiteral("4915150%1").arg(++m_phoneNo, 5, 10, QLatin1Char('0')); }

    ProfilePage *openProfile(const QString &me)
    {
        auto *page = m_window->open(new ProfilePage(me));
        // Waits up to 5 s for loading to end, whether by success, failure or the page's own load
        // limit; nullptr only on timeout.
        if (!QTest::qWaitFor([page] { return !page->loading(); }, 5000))
            return nullptr;
        return page;
    }

    static void click(QWidget *page, const QString &name)
    {
        auto *button = page->findChild<QAbstractButton *>(name);
        QVERIFY2(button, qPrintable(name));
        // Clicking a disabled button would do nothing, so it is reported by name instead of
        // clicked.
        QVERIFY2(button->isEnabled(), qPrintable(name));
        QVERIFY2(input::clickOn(button), qPrintable(name));
    }

    /// Types text over what the name field holds, as a user does.
    static void retypeName(ProfilePage *page, const QString &text)
    {
        QVERIFY(input::retype(page->findChild<QLineEdit *>(QStringLiteral("profileName")), text));
    }

    /// Answers the open dialog with the button that shows text.
    static bool answer(const QString &text)
    {
        return input::click(tk::testing::topOverlay(), text);
    }

    /// Picks the test image; the crop seam answers `cropped`.
    static void pickAs(ProfilePage *page, const QByteArray &cropped)
    {
        // Whatever file is picked, the crop seam returns these bytes. Each test thereby controls
        // the photo's exact contents and size.
        settings_seams::seams().cropImage = [cropped](QWidget *, QByteArray, QString) { return cropTo(cropped); };
        click(page, QStringLiteral("pickPhoto"));
    }

    QString message() const { return tk::testing::bottomMessage(m_window->root()); }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        // Every slot that talks to the real server depends on this; errorText says why it did not
        // start.
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        // A 1200×900 image saved inside the prefs sandbox; OneFile offers this path to every pick.
        QImage image(1200, 900, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        m_files.path = m_prefs.filePath(QStringLiteral("gallery.png"));
        QVERIFY(image.save(m_files.path));
    }

    void init()
    {
        resetAppState(m_prefs);
        // 8000 ms is restored before each slot, because loadFailures lowers it to 300.
        ProfilePage::setLoadLimitMs(8000);
        facilities::setForTesting(&m_files);
        m_window = std::make_unique<SettingsWindow>();
    }

    void cleanup()
    {
        // The window is destroyed before the session ends. Then the unauthorized hook, facilities
        // and seams are reset. processEvents runs pending deletions before the next slot.
        m_window.reset();
        endClientSession();
        Session::onUnauthorized = {};
        facilities::resetForTesting();
        settings_seams::seams() = settings_seams::defaults();
        QCoreApplication::processEvents();
    }

    void loadFillsTheEditor()
    {
        const SignedIn ann = signInClient(*m_server, nextPhone(), QStringLiteral("Ann"));
        // Uploads the base64 of "png" and takes the stored file name the server returns, then sets
        // it as Ann's photo.
        const auto up = m_server->post("/upload", {{"data", QString::fromLatin1(QByteArray("png").toBase64())}, {"ext", "png"}},
                                       ann.token);
        const QString stored = up.object().value("name").toString();
        QCOMPARE(m_server->post("/profile", {{"phone", ann.phone}, {"name", "Ann"}, {"photo", stored}}, ann.token).status,
                 200);
        auto *page = openProfile(ann.phone);
        QVERIFY(page);
        QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("profileName"))->text(), QStringLiteral("Ann"));
        QCOMPARE(page->photo(), std::optional(stored));
        QVERIFY(page->findChild<QPushButton *>(QStringLiteral("removePhoto"))->isVisibleTo(page));
        // The counter shows length over the 40-character maximum: "Ann" gives "3/40".
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("nameCounter"))->text(), QStringLiteral("3/40"));
        QCOMPARE(page->findChild<Row *>(QStringLiteral("profilePhone"))->title()->shownText(), ann.phone);
        QCOMPARE(page->findChild<Row *>(QStringLiteral("profileServer"))->subtitle()->shownText(), m_server->baseUrl());
    }

    void loadFailures_data()
    {
        // Status 0 makes the handler return nullopt, so the stub gives no answer and only the load
        // limit ends the wait.
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        const QString connect =
            QStringLiteral("Could not connect to the server. Tap ⚙ above and check the server address");
        QTest::newRow("no answer within the limit") << 0 << QByteArray() << connect;
        // A 200 whose body is not a profile is treated like no answer.
        QTest::newRow("not a profile") << 200 << QByteArray("<html>") << connect;
        // A refused load shows no message and leaves the editor empty.
        QTest::newRow("refused: nothing said") << 404 << QByteArray(R"({"error":"No user"})") << QString();
    }

    void loadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        HttpStub stub;
        stub.setHandler([status, body](const StubRequest &) -> std::optional<StubResponse> {
            if (status == 0)
                return std::nullopt;
            return json(status, body);
        });
        config::setServerUrl(stub.url());
        // With 300 ms, the unanswered row gives up well within openProfile's 5 s wait.
        ProfilePage::setLoadLimitMs(300);
        auto *page = openProfile(QStringLiteral("4915159999901"));
        QVERIFY(page);
        QCOMPARE(message(), shown);
        QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("profileName"))->text(), QString());
        QVERIFY(!page->photo());
    }

    // What a save sends for each photo edit (the stub answers like the server would).
    void savePhotoRequests_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("uploads");
        // An invalid QVariant means the body has no "photo" key. "" means clear the stored photo,
        // and "new.png" is the name the upload returned. For example, "a pick dropped again" sends
        // "" because old.png is still stored, while "a pick dropped, nothing stored" sends no key
        // since nothing needs clearing.
        QTest::addColumn<QVariant>("photo"); // invalid: no "photo" key
        QTest::newRow("untouched") << true << QStringList{} << false << QVariant();
        QTest::newRow("remove the stored photo") << true << QStringList{"remove"} << false << QVariant("");
        QTest::newRow("a new pick") << true << QStringList{"pick"} << true << QVariant("new.png");
        QTest::newRow("a pick dropped again") << true << QStringList{"pick", "remove"} << false << QVariant("");
        QTest::newRow("a pick dropped, nothing stored") << false << QStringList{"pick", "remove"} << false << QVariant();
        QTest::newRow("removed, then a pick") << true << QStringList{"remove", "pick"} << true << QVariant("new.png");
    }

    void savePhotoRequests()
    {
        QFETCH(bool, stored);
        QFETCH(QStringList, actions);
        QFETCH(bool, uploads);
        QFETCH(QVariant, photo);
        HttpStub stub;
        stub.setHandler([stored](const StubRequest &r) -> std::optional<StubResponse> {
            // The load returns old.png or a null photo, depending on the row.
            if (r.path.startsWith("/user/"))
                return json(200, stored ? R"({"name":"Ann","photo":"old.png"})" : R"({"name":"Ann","photo":null})");
            if (r.path == "/upload")
                return json(200, R"({"name":"new.png"})");
            return json(200, "{}");
        });
        config::setServerUrl(stub.url());
        // A token is set, as a signed-in session would have one.
        Session::token = QStringLiteral("t");
        std::optional<tk::Result> result;
        // Opened through the route rather than directly, so the route's result can be checked once
        // the save closes the page.
        keepResult(settings_routes::openProfile(m_window->opener(), QStringLiteral("4915159999902")), &result);
        ProfilePage *page = nullptr;
        QTRY_VERIFY((page = qobject_cast<ProfilePage *>(m_window->nav()->top())) && !page->loading());
        const QByteArray picked("picked png bytes");
        for (const QString &action : actions) {
            if (action == QLatin1String("pick")) {
                pickAs(page, picked);
                // Cropping is asynchronous, so each pick is awaited before the next action.
                QTRY_VERIFY(page->picked());
            } else {
                click(page, QStringLiteral("removePhoto"));
            }
        }
        // The leading and trailing spaces must be trimmed: both the stored pref and the request
        // body expect "Annie".
        retypeName(page, QStringLiteral("  Annie "));
        click(page, QStringLiteral("profileSave"));
        QTRY_VERIFY(result);
        // The route reports a successful save as true.
        QCOMPARE(**result, QVariant(true));
        QCOMPARE(prefs::freshPrefs().getString(Store::k(QStringLiteral("name"))), std::optional<QString>("Annie"));

        const auto requests = stub.requests();
        QCOMPARE(countOf(requests, "/upload"), uploads ? 1 : 0);
        if (uploads) {
            const QJsonObject up = QJsonDocument::fromJson(bodyOf(requests, "/upload")).object();
            // The upload carries exactly the cropped bytes, base64-encoded, with ext "png".
            QCOMPARE(QByteArray::fromBase64(up.value("data").toString().toLatin1()), picked);
            QCOMPARE(up.value("ext").toString(), QStringLiteral("png"));
        }
        const QJsonObject body = QJsonDocument::fromJson(bodyOf(requests, "/profile")).object();
        QCOMPARE(body.value("phone").toString(), QStringLiteral("4915159999902"));
        QCOMPARE(body.value("name").toString(), QStringLiteral("Annie"));
        QCOMPARE(body.contains("photo"), photo.isValid());
        if (photo.isValid())
            QCOMPARE(body.value("photo").toString(), photo.toString());
    }

    // The cropped photo may be 5,242,880 bytes, not one more; the server takes it.
    void photoSizeBoundary_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        // 5 × 1024 × 1024 = 5,242,880.
        QTest::newRow("exactly 5 MiB") << 5'242'880 << true;
        QTest::newRow("one byte more") << 5'242'881 << false;
    }

    void photoSizeBoundary()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        const SignedIn ann = signInClient(*m_server, nextPhone(), QStringLiteral("Ann"));
        auto *page = openProfile(ann.phone);
        QVERIFY(page);
        QByteArray photo(size, '\x5a');
        // Replaces 4 bytes with 4, so the size stays exact. The bytes start with the PNG
        // signature's first four bytes.
        photo.replace(0, 4, "\x89PNG");
        pickAs(page, photo);
        if (!accepted) {
            // Too large a crop is refused at the pick, before any upload, and nothing stays
            // picked.
            QTRY_COMPARE(message(), QStringLiteral("Image is too large (must be under 5 MB)"));
            QVERIFY(!page->picked());
            return;
        }
        QTRY_VERIFY(page->picked());
        QPointer<ProfilePage> alive(page);
        click(page, QStringLiteral("profileSave"));
        // A successful save closes the page. Uploading 5 MiB to the real server is given 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 20000);
        const QString stored = m_server->get("/user/" + ann.phone, ann.token).object().value("photo").toString();
        QVERIFY(!stored.isEmpty());
        // The server serves back the uploaded bytes unchanged.
        QCOMPARE(m_server->get("/uploads/" + stored).body, photo);
    }

    void nameRules()
    {
        HttpStub stub;
        // Every request gets 404, so the load leaves the editor empty and no save can succeed.
        stub.setHandler([](const StubRequest &) { return std::optional(json(404, "{}")); });
        config::setServerUrl(stub.url());
        auto *page = openProfile(QStringLiteral("4915159999903"));
        QVERIFY(page);
        auto *field = page->findChild<QLineEdit *>(QStringLiteral("profileName"));
        QVERIFY(input::clickOn(field));
        input::type(field, QString(41, QLatin1Char('n')));
        // Typing 41 characters leaves 40: the field stops at the maximum.
        QCOMPARE(field->text(), QString(40, QLatin1Char('n')));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("nameCounter"))->text(), QStringLiteral("40/40"));
        retypeName(page, QStringLiteral("    "));
        // The field accepts whitespace only; the rule applies at save.
        QCOMPARE(field->text(), QStringLiteral("    "));
        const auto before = stub.requests().size();
        click(page, QStringLiteral("profileSave"));
        QCOMPARE(message(), QStringLiteral("Enter a name"));
        QTest::qWait(50);
        // A blank name is refused locally: no request goes out and saving never starts.
        QCOMPARE(stub.requests().size(), before);
        QVERIFY(!page->saving());
    }

    void refusals_data()
    {
        // Only the named path gets the row's status and body; all other paths succeed.
        QTest::addColumn<QByteArray>("refused"); // the path answered with status and body
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the server's reason") << QByteArray("/profile") << 400 << QByteArray(R"({"error":"Name cannot be empty"})")
                                             << "Name cannot be empty";
        QTest::newRow("no JSON") << QByteArray("/profile") << 500 << QByteArray("Internal error") << "Could not save";
        QTest::newRow("no error text") << QByteArray("/profile") << 400 << QByteArray(R"({"error":7})") << "Could not save";
        QTest::newRow("upload refused") << QByteArray("/upload") << 413 << QByteArray(R"({"error":"Too big"})")
                                        << "Could not upload the photo";
        // A 200 upload without a "name" gives the generic connection message, not the upload one.
        QTest::newRow("upload without a name") << QByteArray("/upload") << 200 << QByteArray("{}")
                                               << "Could not connect to the server";
    }

    void refusals()
    {
        QFETCH(QByteArray, refused);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        HttpStub stub;
        stub.setHandler([=](const StubRequest &r) -> std::optional<StubResponse> {
            if (r.path == refused)
                return StubResponse{status, body, {}};
            if (r.path.startsWith("/user/"))
                return json(200, R"({"name":"Ann","photo":null})");
            if (r.path == "/upload")
                return json(200, R"({"name":"new.png"})");
            return json(200, "{}");
        });
        config::setServerUrl(stub.url());
        auto *page = openProfile(QStringLiteral("4915159999904"));
        QVERIFY(page);
        // A pick is made so every save uploads first and the upload rows can fail.
        pickAs(page, QByteArray("png"));
        QTRY_VERIFY(page->picked());
        click(page, QStringLiteral("profileSave"));
        QTRY_COMPARE(message(), shown);
        QVERIFY(!page->saving());
        QCOMPARE(page->findChild<QPushButton *>(QStringLiteral("profileSave"))->text(), QStringLiteral("Save"));
        // A refused upload stops the save before /profile is requested.
        QCOMPARE(countOf(stub.requests(), "/profile"), refused == "/upload" ? 0 : 1);
        // Nothing else changed: the user can save again.
        QVERIFY(page->picked());
        QCOMPARE(m_window->nav()->top(), page);
    }

    void noConnectionWhileSaving()
    {
        // Owned through unique_ptr so the test can destroy the stub while a request is held.
        auto stub = std::make_unique<HttpStub>();
        stub->setHandler([](const StubRequest &r) -> std::optional<StubResponse> {
            if (r.path.startsWith("/user/"))
                return json(200, R"({"name":"Ann"})");
            return std::nullopt; // held
        });
        config::setServerUrl(stub->url());
        auto *page = openProfile(QStringLiteral("4915159999905"));
        QVERIFY(page);
        click(page, QStringLiteral("profileSave"));
        // Everything that would race the save is off meanwhile.
        QVERIFY(page->saving());
        QCOMPARE(page->findChild<QPushButton *>(QStringLiteral("profileSave"))->text(), QStringLiteral("Please wait..."));
        for (const char *name : {"profileSave", "pickPhoto", "profileLogOut", "profileDelete"})
            QVERIFY2(!page->findChild<QAbstractButton *>(QString::fromLatin1(name))->isEnabled(), name);
        // Waits until the save request is actually held, so destroying the stub drops a live
        // connection.
        QTRY_COMPARE(stub->heldCount(), 1);
        stub.reset(); // the connection goes without an answer
        QTRY_COMPARE(message(), QStringLiteral("Could not connect to the server"));
        QVERIFY(!page->saving());
        // Once the save fails, the buttons that were off come back.
        QVERIFY(page->findChild<QAbstractButton *>(QStringLiteral("profileDelete"))->isEnabled());
    }

    void logOut()
    {
        const SignedIn bo = signInClient(*m_server, nextPhone(), QStringLiteral("Bo"));
        auto *page = openProfile(bo.phone);
        QVERIFY(page);
        click(page, QStringLiteral("profileLogOut"));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Log out?"));
        // Cancel leaves the page on top and the token in place.
        QVERIFY(answer(QStringLiteral("Cancel")));
        QTest::qWait(50);
        QCOMPARE(m_window->nav()->top(), page);
        QVERIFY(Session::token);

        click(page, QStringLiteral("profileLogOut"));
        QVERIFY(tk::testing::waitForOverlay());
        QVERIFY(answer(QStringLiteral("Log out")));
        // Logging out leaves only the welcome page on the stack.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->nav()->top()->objectName(), QStringLiteral("welcomePage"), 8000);
        QCOMPARE(m_window->nav()->depth(), 1);
        QVERIFY(!Session::token);
        QVERIFY(!SocketService::instance()->socket());
        QVERIFY(!prefs::freshPrefs().containsKey(Store::k(QStringLiteral("token"))));
        // The server now refuses the old token.
        QCOMPARE(m_server->get("/user/" + bo.phone, bo.token).status, 401);
    }

    // The server closes the account's sockets before it answers; the client drops its
    // socket before the token, so no reconnection meets "unauthorized".
    void deleteAccount()
    {
        int expired = 0;
        // Counts unauthorized callbacks. It still calls forcedLogout, so a stray callback would
        // also show its usual effects.
        Session::onUnauthorized = [&expired] {
            ++expired;
            forcedLogout();
        };
        const SignedIn cy = signInClient(*m_server, nextPhone(), QStringLiteral("Cy"));
        // Dee is signed in only on the server. Her token lets the test ask whether Cy's account
        // still exists.
        const SignedIn dee = m_server->signIn(nextPhone(), QStringLiteral("Dee"));
        // Waits for the socket to connect, so the deletion has a live socket to close.
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->socket()->connected(), 5000);
        auto *page = openProfile(cy.phone);
        QVERIFY(page);

        click(page, QStringLiteral("profileDelete"));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Delete account?"));
        QVERIFY(answer(QStringLiteral("Cancel")));
        QTest::qWait(50);
        // Cancel keeps the account: Dee still finds it.
        QCOMPARE(m_server->get("/user/" + cy.phone, dee.token).status, 200);

        click(page, QStringLiteral("profileDelete"));
        QVERIFY(tk::testing::waitForOverlay());
        QVERIFY(answer(QStringLiteral("Delete")));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->nav()->top()->objectName(), QStringLiteral("welcomePage"), 5000);
        QCOMPARE(m_server->get("/user/" + cy.phone, dee.token).status, 404);
        QVERIFY(!Session::token);
        QVERIFY(!SocketService::instance()->socket());
        QVERIFY(!prefs::freshPrefs().containsKey(Store::k(QStringLiteral("phone"))));
        // Longer than a reconnection's first delay.
        QTest::qWait(1500);
        // No callback ran and no "Session expired" message showed, even after a reconnection could
        // have been tried.
        QCOMPARE(expired, 0);
        QVERIFY(message() != QLatin1String(kSessionExpiredText));
        QCOMPARE(m_window->nav()->depth(), 1);
    }

    void deleteRefused_data()
    {
        QTest::addColumn<int>("status"); // 0: no connection
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << 500 << "Could not delete the account";
        QTest::newRow("no connection") << 0 << "Could not connect to the server";
    }

    void deleteRefused()
    {
        QFETCH(int, status);
        QFETCH(QString, shown);
        auto stub = std::make_unique<HttpStub>();
        stub->setHandler([status](const StubRequest &r) -> std::optional<StubResponse> {
            if (r.path.startsWith("/user/"))
                return json(200, R"({"name":"Ann"})");
            // A held request, then the stub is destroyed, so the connection closes unanswered.
            if (status == 0)
                return std::nullopt; // held, then the connection goes
            return StubResponse{status, "{}", {}};
        });
        config::setServerUrl(stub->url());
        Session::token = QStringLiteral("t");
        auto *page = openProfile(QStringLiteral("4915159999906"));
        QVERIFY(page);
        click(page, QStringLiteral("profileDelete"));
        QVERIFY(tk::testing::waitForOverlay());
        QVERIFY(answer(QStringLiteral("Delete")));
        if (status == 0) {
            QTRY_COMPARE(stub->heldCount(), 1);
            stub.reset();
        }
        QTRY_COMPARE(message(), shown);
        QCOMPARE(m_window->nav()->top(), page);
        // A failed deletion keeps the session and its token.
        QCOMPARE(Session::token, std::optional<QString>("t"));
    }

    // Signed out, a saved address just closes the address screen; the row shows it then.
    void serverRowFollowsTheAddress()
    {
        auto *page = openProfile(QStringLiteral("4915159999907"));
        QVERIFY(page);
        click(page, QStringLiteral("profileServer"));
        QTRY_COMPARE(m_window->nav()->top()->objectName(), QStringLiteral("serverSettingsPage"));
        auto *address = m_window->nav()->top()->findChild<QLineEdit *>(QStringLiteral("newAddress"));
        QVERIFY(input::retype(address, m_server->baseUrl()));
        QVERIFY(input::clickOn(m_window->nav()->top()->findChild<QPushButton *>(QStringLiteral("checkAndSave"))));
        // Saving the address closes the address screen and returns to the same profile page.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->nav()->top(), page, 8000);
        // The page redraws once its waiter runs, a turn after the address screen closed.
        QTRY_COMPARE(page->findChild<Row *>(QStringLiteral("profileServer"))->subtitle()->shownText(), m_server->baseUrl());
    }

    void rowsOpenMyStatusAndThePolicy()
    {
        QString statusName;
        // Starts at a sentinel, so the check shows the seam was called with the loaded photo
        // rather than left unchanged.
        std::optional<QString> statusPhoto = QStringLiteral("unset");
        // Records what the page passes, then opens the default status screen with a null parent.
        settings_seams::seams().openMyStatus = [&](QWidget *, QString name, std::optional<QString> photo) {
            statusName = name;
            statusPhoto = photo;
            return settings_seams::defaults().openMyStatus(nullptr, name, photo);
        };
        HttpStub stub;
        // Every path returns Eve's profile.
        stub.setHandler([](const StubRequest &) { return std::optional(json(200, R"({"name":"Eve","photo":"e.png"})")); });
        config::setServerUrl(stub.url());
        auto *page = openProfile(QStringLiteral("4915159999908"));
        QVERIFY(page);
        retypeName(page, QStringLiteral("Evie"));
        click(page, QStringLiteral("profileMyStatus"));
        // The status screen gets the edited name, not the loaded "Eve", along with the loaded
        // photo.
        QCOMPARE(statusName, QStringLiteral("Evie"));
        QCOMPARE(statusPhoto, std::optional<QString>("e.png"));
        click(page, QStringLiteral("profilePrivacy"));
        // The policy row pushes the privacy page.
        QTRY_COMPARE(m_window->nav()->top()->objectName(), QStringLiteral("privacyPage"));
    }
};

QTEST_MAIN(TestProfilePage)
#include "tst_profile_page.moc"
