// Sign-in with a one-time code against the development server: the number checks, the
// confirmation, the busy rule, the Telegram path, the code screen and what a sign-in
// leaves behind.

#include "core/api.h"
#include "core/app_host.h"
#include "core/config.h"
#include "core/links.h"
#include "core/i18n.h"
#include "dev_server.h"
#include "signin/login_page.h"
#include "signin/otp_page.h"
#include "signin/phone_input.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "relay_server.h"
#include "signin/sign_in.h"
#include "signin_fakes.h"
#include "core/socket_service.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"
#include "user_input.h"

#include <palvo/host.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

#include <memory>

using palvo::test::DevServer;
namespace drv = tk::testing;
namespace input = palvo::test::input;

namespace {

/// The engine's host as far as assets go: the asset folder holds the tree of assets/.
class AssetHost : public PalvoHost {
public:
    // Every override except assetPath does nothing or returns null, which is all the pages in the
    // logo case ask of the host.
    void setRoot(QWidget *) override {}
    palvo::Messenger *messenger() override { return nullptr; }
    QObject *facility(const QString &) override { return nullptr; }
    // Relative asset paths resolve under $PALVO_SOURCE_DIR/assets, so pages built while this host
    // is installed load their images from the source tree.
    QString assetPath(const QString &relative) const override
    {
        return QDir(qEnvironmentVariable("PALVO_SOURCE_DIR") + "/assets").filePath(relative);
    }
    void onLifecycle(QObject *, std::function<void(palvo::Lifecycle)>) override {}
    palvo::Lifecycle lifecycle() const override { return palvo::Lifecycle::Resumed; }
    palvo::TextureRegistry *textures() override { return nullptr; }
    void requestFrame() override {}
};

} // namespace

// One DevServer and one RelayServer in front of it live for the whole run, with the client's
// server URL pointed at the relay, so each case can count, delay, hold or rewrite requests through
// m_relay->plan. Each case starts from fresh prefs, no session token and a LoginPage as the only
// page.
class SigninFlowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        tk::Navigator::setAnimationsEnabled(false);
        // The server is started once for all cases; if it fails, its error text becomes the
        // failure message.
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        // The relay forwards to the server's base URL, and the client is given the relay's URL, so
        // every request of the app passes through it.
        m_relay = std::make_unique<RelayServer>(m_server->baseUrl());
        QVERIFY(m_relay->listen());
        config::setServerUrl(m_relay->baseUrl());
        // After a sign-in the client lands on the page homeMarker makes; the cases recognise it by
        // objectName "homeMarker" and read its "me" and "name" properties.
        sign_in::setHomePageFactoryForTesting(&homeMarker);
        // Opened links are recorded instead of opened, and the opener reports success so the
        // client goes on as after a real open.
        links::setOpenerForTesting([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }

    void init()
    {
        // Each case starts with fresh prefs, no token, an empty relay plan and no recorded links.
        m_prefs.fresh();
        Session::token.reset();
        m_relay->plan = {};
        m_opened.clear();
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(420, 760);
        tk::navigatorKey().install(m_root->navigator());
        // m_login is a QPointer, so a case that closes the page sees it become null.
        m_login = new LoginPage;
        m_root->navigator()->push(m_login, tk::Transition::None);
        m_root->show();
        // The window must be active before the focus checks the cases make.
        QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    }

    void cleanup()
    {
        // closedScreens may leave animations on; they are turned off again before the next case.
        tk::Navigator::setAnimationsEnabled(false);
        // Disconnects the socket a sign-in opened, so no live connection reaches the next case.
        SocketService::instance()->disconnect();
        m_root.reset();
    }

    // Columns: the code and number typed, then either a bottom message or a dialog title and text.
    // For "971 with 10" the code needs 9 digits and 10 were typed, so "Incorrect number" opens
    // with only "Edit number"; "971 with 9" and "leading zero" reach "Confirm your number"
    // instead.
    void numberChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");     // bottom message, or empty
        QTest::addColumn<QString>("dialogTitle"); // dialog that opens, or empty
        QTest::addColumn<QString>("dialogText");
        QTest::newRow("no number") << "91" << "" << "Enter your phone number" << "" << "";
        QTest::newRow("no code") << "" << "9876543210" << "" << "Incorrect number"
                                 << "Country code + needs a 8 to 15-digit mobile number (you entered 10 digits). "
                                    "Please check and enter the number again.";
        QTest::newRow("971 with 10") << "971" << "5012345678" << "" << "Incorrect number"
                                     << "Country code +971 needs a 9-digit mobile number (you entered 10 digits). "
                                        "Please check and enter the number again.";
        QTest::newRow("971 with 9") << "971" << "501234567" << "" << "Confirm your number" << "";
        QTest::newRow("leading zero") << "91" << "09876543210" << "" << "Confirm your number" << "";
    }
    // Every row must end without a request: a bottom message with no overlay, or a dialog closed
    // by one of its own actions; after that the request count, the depth of 1 and the idle page
    // are checked.
    void numberChecks()
    {
        QFETCH(QString, code);
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(QString, dialogTitle);
        QFETCH(QString, dialogText);
        const int before = m_relay->count("/otp/request");
        typeNumber(code, number);
        clickSend();
        if (!message.isEmpty()) {
            QTRY_COMPARE(drv::bottomMessage(m_root.get()), message);
            QVERIFY(!drv::topOverlay(m_root.get()));
        } else {
            QVERIFY(drv::waitForOverlay(2000, m_root.get()));
            QCOMPARE(drv::overlayTitle(m_root.get()), dialogTitle);
            if (!dialogText.isEmpty()) {
                auto *label = findLabel(drv::topOverlay(m_root.get()), dialogText);
                QVERIFY2(label, qPrintable(dialogText));
                QCOMPARE(drv::overlayActions(m_root.get()), QStringList{"Edit number"});
            } else {
                QCOMPARE(drv::overlayActions(m_root.get()), (QStringList{"Edit", "Confirm"}));
                // The confirmation must show '+', the code, a space, then fullNumber's text after
                // its first code.size() characters.
                const QString full = phone_input::fullNumber(code, number);
                QVERIFY(findLabel(drv::topOverlay(m_root.get()), "+" + code + " " + full.mid(code.size())));
                QVERIFY(answer("Edit"));
            }
            // Error dialogs are still open here and close through their last action, "Edit
            // number"; a confirmation already closed by "Edit" skips this.
            if (drv::topOverlay(m_root.get()))
                answer(drv::overlayActions(m_root.get()).last());
            QTRY_VERIFY(!drv::topOverlay(m_root.get()));
        }
        // The short wait lets a request that was wrongly sent reach the relay before the count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(m_relay->count("/otp/request"), before); // nothing reached the server
        QCOMPARE(m_root->navigator()->depth(), 1);
        QVERIFY(!m_login->busy());
    }

    void signInWithTheRightCode()
    {
        const QString phone = "919800000001";
        // The account exists with its own name: the stored name is the server's, not the typed one.
        QVERIFY(m_server->signIn(phone, "Server Name").isValid());
        // The number is typed with a space; the code page must still carry the digits-only full
        // number 919800000001.
        const auto otp = openOtpPage("91", "98000 00001");
        QVERIFY(otp);
        QCOMPARE(otp->phone(), phone);
        // devOtp asks the development server for the code it issued to this phone; a six-digit
        // length is required.
        const QString code = m_server->devOtp(phone);
        QCOMPARE(code.size(), 6);
        typeOtp(otp, code, "Typed Name");
        // typeOtp leaves the focus in the name field, so the Return below is sent from there.
        QCOMPARE(QApplication::focusWidget(), otp->findChild<QLineEdit *>("otpName"));
        input::key(m_root.get(), Qt::Key_Return);

        // Depth is back to 1 with no way to pop, so the home page replaced the sign-in pages
        // instead of going on top of them.
        QTRY_COMPARE(m_root->navigator()->depth(), 1);
        QWidget *home = m_root->navigator()->top();
        QCOMPARE(home->objectName(), QString("homeMarker"));
        QCOMPARE(home->property("me").toString(), phone);
        QCOMPARE(home->property("name").toString(), QString("Server Name"));
        Prefs &p = prefs::freshPrefs();
        QCOMPARE(p.getString("phone").value_or(""), phone);
        QCOMPARE(p.getString("name").value_or(""), QString("Server Name"));
        const QString token = p.getString("token").value_or("");
        QVERIFY(!token.isEmpty());
        // The token in prefs must be the one the session holds, and a socket must be open, with no
        // unauthorized handling triggered.
        QCOMPARE(Session::token.value_or(""), token);
        QVERIFY(!Session::unauthorizedHandled);
        QVERIFY(SocketService::instance()->socket());
        // The token is a working session.
        QCOMPARE(m_server->get("/blocks", token).status, 200);
        QVERIFY(!m_root->navigator()->canPop());
    }

    void wrongCodeShowsTheServersError()
    {
        const QString phone = "919800000002";
        const auto otp = openOtpPage("91", "9800000002");
        QVERIFY(otp);
        const QString right = m_server->devOtp(phone);
        // Any six digits other than the right code: 000000, unless that happens to be the right
        // one, then 111111.
        const QString wrong = right == "000000" ? "111111" : "000000";
        typeOtp(otp, wrong, "Asha");
        QVERIFY(input::clickOn(otp->findChild<QPushButton *>("verifyOtp")));
        QTRY_VERIFY(!drv::bottomMessage(m_root.get()).isEmpty());
        // The relay keeps the last body returned on /otp/verify; the message shown must be
        // errorText of exactly that body.
        const QByteArray answered = m_relay->lastBody("/otp/verify");
        QCOMPARE(drv::bottomMessage(m_root.get()), login_page::errorText(answered, "fallback"));
        QVERIFY(!otp->busy());
        QCOMPARE(m_root->navigator()->top(), static_cast<QWidget *>(otp));
        // A refused code stores no token.
        QVERIFY(!prefs::freshPrefs().containsKey("token"));

        // A refusal's own text is shown even when it is not one the client knows.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == "/otp/verify") {
                p.status = 403;
                p.body = R"({"error":"This number is blocked"})";
            }
            return p;
        };
        QVERIFY(input::clickOn(otp->findChild<QPushButton *>("verifyOtp")));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), QString("This number is blocked"));
    }

    void verifyChecksStayLocal_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Five digits are refused with "Enter the 6-digit OTP", and a name of only spaces counts
        // as blank.
        QTest::newRow("five digits") << "12345" << "Asha" << "Enter the 6-digit OTP";
        QTest::newRow("blank name") << "123456" << "   " << "Enter your name";
    }
    void verifyChecksStayLocal()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // The code page is pushed directly for a phone the case never sent, which is enough
        // because no request must leave the client.
        auto *otp = new OtpPage("919800000003");
        m_root->navigator()->push(otp, tk::Transition::None);
        QTRY_VERIFY(otp->isVisible());
        const int before = m_relay->count("/otp/verify");
        typeOtp(otp, code, name);
        QVERIFY(input::clickOn(otp->findChild<QPushButton *>("verifyOtp")));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), message);
        // The short wait lets a stray /otp/verify reach the relay before the count is compared.
        QTest::qWait(30);
        QCOMPARE(m_relay->count("/otp/verify"), before);
    }

    void resend()
    {
        const QString phone = "919800000004";
        const auto otp = openOtpPage("91", "9800000004");
        QVERIFY(otp);
        const QString first = m_server->devOtp(phone);
        QVERIFY(input::clickOn(otp->findChild<QPushButton *>("resendOtp")));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), QString("New OTP sent"));
        const QString second = m_server->devOtp(phone);
        QCOMPARE(second.size(), 6);
        // Two requests since typeNumber: the one made by openOtpPage and the resend.
        QCOMPARE(m_relay->count("/otp/request"), m_requestsBefore + 2);
        // The new code signs in.
        typeOtp(otp, second, "Resent");
        QVERIFY(input::clickOn(otp->findChild<QPushButton *>("verifyOtp")));
        QTRY_COMPARE(m_root->navigator()->top()->objectName(), QString("homeMarker"));
        Q_UNUSED(first);

        // A refused resend shows the server's text.
        auto *again = new OtpPage("12");
        m_root->navigator()->push(again, tk::Transition::None);
        QTRY_VERIFY(again->isVisible());
        QVERIFY(input::clickOn(again->findChild<QPushButton *>("resendOtp")));
        QTRY_VERIFY(!drv::bottomMessage(m_root.get()).isEmpty() &&
                    drv::bottomMessage(m_root.get()) != "New OTP sent");
        QCOMPARE(drv::bottomMessage(m_root.get()), login_page::errorText(m_relay->lastBody("/otp/request"), "x"));
    }

    void enterHonoursBusy()
    {
        // Delaying /otp/request by 400 ms keeps the page busy long enough for the five Returns
        // below.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == "/otp/request")
                p.delayMs = 400;
            return p;
        };
        typeNumber("91", "9800000005");
        auto *number = m_login->findChild<QLineEdit *>("numberField");
        // typeNumber leaves the focus in the number field, so a Return sent to the root reaches
        // it.
        QCOMPARE(QApplication::focusWidget(), number);
        input::key(m_root.get(), Qt::Key_Return);
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QVERIFY(answer("Confirm"));
        QTRY_VERIFY(m_login->busy());
        auto *send = m_login->findChild<QPushButton *>("sendOtp");
        QVERIFY(!send->isEnabled());
        QCOMPARE(send->text(), QString("Please wait..."));
        // Returns while busy must open no second confirmation.
        for (int i = 0; i < 5; ++i) {
            input::key(m_root.get(), Qt::Key_Return);
            QTest::qWait(10);
            QVERIFY(!drv::topOverlay(m_root.get())); // no second confirmation
        }
        QTRY_COMPARE(m_root->navigator()->depth(), 2);
        QTRY_VERIFY(!m_login->busy());
        QTest::qWait(100);
        // After the reply and another 100 ms the depth is still 2, and only one request was
        // counted, so one code screen was pushed.
        QCOMPARE(m_root->navigator()->depth(), 2); // one code screen
        QCOMPARE(m_relay->count("/otp/request"), m_requestsBefore + 1);
    }

    void telegramPath()
    {
        // The relay answers the code request itself with "via":"link_needed" and a bot name, so no
        // code is sent and the client must take the bot path.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == "/otp/request") {
                p.status = 200;
                p.body = R"({"phone":"919800000006","via":"link_needed","bot":"palvo_login_bot"})";
            }
            return p;
        };
        typeNumber("91", "9800000006");
        clickSend();
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QVERIFY(answer("Confirm"));
        QTRY_COMPARE(drv::overlayTitle(m_root.get()), QString("Get your code on Telegram"));
        // The dialog cannot be dismissed; only its own actions close it.
        QVERIFY(!drv::topOverlay(m_root.get())->dismissible());
        QVERIFY(findLabelContaining(drv::topOverlay(m_root.get()), "2. Press Start in @palvo_login_bot"));
        QVERIFY(answer("Open Telegram"));
        QTRY_COMPARE(m_opened.size(), 1);
        // The link opened must be built from the bot name in the reply.
        QCOMPARE(m_opened.first(), QUrl("https://t.me/palvo_login_bot"));
        QTest::qWait(50);
        QCOMPARE(drv::overlayTitle(m_root.get()), QString("Get your code on Telegram")); // still open
        QCOMPARE(m_root->navigator()->depth(), 1); // no code screen yet
        QVERIFY(answer("I have done it"));
        QTRY_COMPARE(m_root->navigator()->depth(), 2);
        auto *otp = qobject_cast<OtpPage *>(m_root->navigator()->top());
        QVERIFY(otp);
        // The code page takes the phone from the reply's "phone" field.
        QCOMPARE(otp->phone(), QString("919800000006"));
    }

    // In another language the dialogs of this screen read in it: the composed texts too
    // (a length or a range, the code, the bot), with nothing left in English but names.
    void dialogsSpeakTheChosenLanguage_data()
    {
        // Columns: the code and number typed, which dialog to open, strings that must appear in
        // its message, and English words that must not. In "one length" +971, 9 and 10 must stay
        // as digits while "needs" and "digit" must be gone.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("open"); // "send", "help" or "telegram"
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("english"); // must not be shown
        QTest::newRow("one length") << "971" << "5012345678" << "send" << QStringList{"+971", "9", "10"}
                                    << QStringList{"needs", "digit", "entered", "Please"};
        QTest::newRow("a range") << "62" << "123" << "send" << QStringList{"+62", "9", "12", "3"}
                                 << QStringList{"needs", " to ", "digit", "entered"};
        QTest::newRow("no code") << "" << "9876543210" << "send" << QStringList{"8", "15", "10"}
                                 << QStringList{"needs", " to ", "digit", "Country"};
        QTest::newRow("confirm") << "91" << "9876543210" << "send" << QStringList{} << QStringList{"correct"};
        QTest::newRow("help") << "91" << "" << "help" << QStringList{PALVO_CONTACT_EMAIL, "Palvo"}
                              << QStringList{"Enter your", "Already use", "Contact", "companion"};
        QTest::newRow("telegram") << "91" << "9800000006" << "telegram" << QStringList{"@palvo_login_bot"}
                                  << QStringList{"login code", "Tap", "Press", "appear", "once"};
    }
    void dialogsSpeakTheChosenLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, number);
        QFETCH(QString, open);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, english);
        AppLang::set("ml");
        // Only the telegram row reaches /otp/request, through "confirm"; the send rows stop at
        // their first dialog and the help row sends nothing.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == "/otp/request") {
                p.status = 200;
                p.body = R"({"phone":"919800000006","via":"link_needed","bot":"palvo_login_bot"})";
            }
            return p;
        };
        if (open == "help") {
            QVERIFY(input::clickOn(m_login->findChild<QWidget *>("loginMenu")));
            QVERIFY(drv::waitForOverlay(2000, m_root.get()));
            // The action is found by objectName, since its text is translated.
            QVERIFY(answer("menuHelp"));
            QTRY_VERIFY(drv::topOverlay(m_root.get()) && drv::topOverlay(m_root.get())->kind() == tk::OverlayKind::Dialog);
        } else {
            typeNumber(code, number);
            clickSend();
            QVERIFY(drv::waitForOverlay(2000, m_root.get()));
            if (open == "telegram") {
                // The Confirm button is found by its objectName "confirm", since its text is in
                // Malayalam here.
                QVERIFY(answer("confirm"));
                QTRY_VERIFY(drv::topOverlay(m_root.get()) &&
                            drv::topOverlay(m_root.get())->objectName() == "telegramDialog");
            }
        }
        auto *message = drv::topOverlay(m_root.get())->findChild<QLabel *>("dialogMessage");
        QVERIFY(message);
        const QString shown = message->text();
        // The language is reset before the checks, so a failing QVERIFY that returns early leaves
        // English for later cases.
        AppLang::set(QString());
        for (const QString &part : kept)
            QVERIFY2(shown.contains(part), qPrintable(part + " missing in: " + shown));
        for (const QString &word : english)
            QVERIFY2(!shown.contains(word), qPrintable(word + " left in: " + shown));
    }

    // The number to confirm starts where the dialog's lines start: at the right in Arabic.
    // A selectable label lays its text out by the text's own direction, which put the
    // left-to-right number at the left of a right-to-left dialog.
    void confirmedNumberStartsAtTheLeadingSide_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void confirmedNumberStartsAtTheLeadingSide()
    {
        QFETCH(QString, language);
        AppLang::set(language);
        // As the program turns its window when the language changes.
        QApplication::setLayoutDirection(AppLang::rtl() ? Qt::RightToLeft : Qt::LeftToRight);
        typeNumber("91", "9876543210");
        clickSend();
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        // The number line is read from the confirmation dialog itself, by its objectName.
        auto *line = drv::topOverlay(m_root.get())->findChild<QLabel *>("confirmNumberLine");
        QVERIFY(line);
        // processEvents lets the dialog lay out before the label is grabbed.
        QApplication::processEvents();
        const QImage image = line->grab().toImage();
        // The top-left pixel counts as background; every other colour marks text. The loops find
        // the leftmost and rightmost text columns.
        const QRgb background = image.pixel(0, 0);
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        // Language and direction are reset before the checks, so a failed check leaves neither
        // Arabic nor right-to-left behind.
        AppLang::set(QString());
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QVERIFY(right > left);
        // Room is measured from the leading side, left in English and right in Arabic. With a
        // width of 300 and text spanning columns 10 to 150 in English, before is 10 and after is
        // 149.
        const int before = language == "ar" ? image.width() - 1 - right : left; // room before the text
        const int after = language == "ar" ? left : image.width() - 1 - right;
        QVERIFY2(before < after, qPrintable(QStringLiteral("%1 px before the number, %2 after it").arg(before).arg(after)));
        // Closes the dialog through its "edit" action.
        QVERIFY(answer("edit"));
    }

    void connectionFailures()
    {
        // A body that is not JSON counts as no connection.
        m_relay->plan = [](const QByteArray &, const QString &) {
            RelayPlan p;
            p.status = 200;
            p.body = "<html>proxy</html>";
            return p;
        };
        typeNumber("91", "9800000007");
        clickSend();
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QVERIFY(answer("Confirm"));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()),
                     QString("Could not connect to the server. Tap ⚙ and check the server address"));
        QTRY_VERIFY(!m_login->busy());
        // After the failure the page is idle again and no code screen was pushed.
        QCOMPARE(m_root->navigator()->depth(), 1);
    }

    void menu()
    {
        QVERIFY(input::clickOn(m_login->findChild<QWidget *>("loginMenu")));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QCOMPARE(drv::overlayActions(m_root.get()), (QStringList{"Link as companion device", "Help"}));
        QVERIFY(answer("menuHelp"));
        QTRY_COMPARE(drv::overlayTitle(m_root.get()), QString("Help"));
        // "Contact: " and PALVO_CONTACT_EMAIL are joined at compile time, so the macro must be a
        // string literal.
        QVERIFY(findLabelContaining(drv::topOverlay(m_root.get()), "Contact: " PALVO_CONTACT_EMAIL));
        QVERIFY(answer("OK"));
        QTRY_VERIFY(!drv::topOverlay(m_root.get()));

        QVERIFY(input::clickOn(m_login->findChild<QWidget *>("loginMenu")));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        // The link action pushes a page with objectName linkAsCompanionPage on top of the sign-in
        // page.
        QVERIFY(answer("menuLink"));
        QTRY_COMPARE(m_root->navigator()->depth(), 2);
        QCOMPARE(m_root->navigator()->top()->objectName(), QString("linkAsCompanionPage"));
    }

    void signInStartsInTheNumber()
    {
        // Opened as the welcome screen opens it; the code is proposed, the number is typed.
        m_root->activateWindow();
        QApplication::setActiveWindow(m_root.get());
        auto *login = new LoginPage;
        // A second LoginPage goes on top of the one init pushed; the focus must reach its number
        // field by itself.
        m_root->navigator()->push(login, tk::Transition::None);
        auto *number = login->findChild<QLineEdit *>("numberField");
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(number));
        // Keys sent to the root must land in the number field.
        input::type(m_root.get(), "98");
        QCOMPARE(number->text(), QString("98"));
    }

    void codeScreenByKeyboard()
    {
        auto *otp = new OtpPage("919800000031");
        m_root->navigator()->push(otp, tk::Transition::None);
        QTRY_VERIFY(otp->isVisible());
        auto *code = otp->findChild<QLineEdit *>("otpCode");
        auto *name = otp->findChild<QLineEdit *>("otpName");
        // The screen opens with the keyboard in the code.
        QTRY_COMPARE(QApplication::focusWidget(), code);
        // Six digits fill it; a seventh is refused wherever it is typed.
        input::type(m_root.get(), "123456");
        // Home then "9" on a full code is refused: the text stays and the cursor stays at 0.
        input::key(m_root.get(), Qt::Key_Home);
        input::type(m_root.get(), "9");
        QCOMPARE(code->text(), QString("123456"));
        QCOMPARE(code->cursorPosition(), 0);
        // Enter in the code submits like Enter in the name: here the name is still missing.
        const int before = m_relay->count("/otp/verify");
        // Return in the code field submits; with no name yet the check stays local and shows
        // "Enter your name".
        input::key(m_root.get(), Qt::Key_Return);
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), QString("Enter your name"));
        // Tab to the name, type it, and back to the code for Enter there.
        input::key(m_root.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), name);
        input::type(m_root.get(), "Asha");
        QCOMPARE(name->text(), QString("Asha"));
        input::key(m_root.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), code);
        input::key(m_root.get(), Qt::Key_Return);
        // Return from the code field with a name present sends exactly one /otp/verify.
        QTRY_COMPARE(m_relay->count("/otp/verify"), before + 1);
        QTRY_VERIFY(!otp->busy());
        // Escape does what the back arrow does.
        input::key(m_root.get(), Qt::Key_Escape);
        // Escape pops the code page and leaves the sign-in page from init on top.
        QTRY_COMPARE(m_root->navigator()->top(), static_cast<QWidget *>(m_login.data()));
    }

    void logoShows_data()
    {
        // Rows with engine true install AssetHost so assets come through the host; the source-tree
        // row loads the logo without a host.
        QTest::addColumn<bool>("engine"); // assets reached through the engine's host, as the program runs
        QTest::addColumn<bool>("codeScreen");
        QTest::newRow("sign-in, engine") << true << false;
        QTest::newRow("code, engine") << true << true;
        QTest::newRow("sign-in, source tree") << false << false;
    }
    void logoShows()
    {
        QFETCH(bool, engine);
        QFETCH(bool, codeScreen);
        AssetHost host;
        if (engine)
            setAppHost(&host);
        // The guard unsets the host on every exit, including an early return from a failed
        // QVERIFY.
        const auto unset = qScopeGuard([] { setAppHost(nullptr); });
        QWidget *page = codeScreen ? static_cast<QWidget *>(new OtpPage("919800000032")) : new LoginPage;
        m_root->navigator()->push(page, tk::Transition::None);
        auto *logo = page->findChild<QLabel *>("authLogo");
        QVERIFY(logo);
        const QImage shown = logo->pixmap().toImage();
        const QImage file(QDir(qEnvironmentVariable("PALVO_SOURCE_DIR")).filePath("assets/palvo/palvo_logo_round.png"));
        QVERIFY(!file.isNull());
        // Scaling leaves a sharp edge or two apart; the stand-in mark differs almost everywhere.
        const int differing = differingPoints(shown, file);
        // At most 4 of the 81 grid points may differ from the file.
        QVERIFY2(differing <= 4, qPrintable(QString::number(differing)));
    }

    void closedScreens_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("gone") << false;
        // A closed page still exists while it slides out; it is closed all the same.
        QTest::newRow("sliding out") << true;
    }
    void closedScreens()
    {
        // The relay holds the verify request, the back arrow is pressed while it is held, and
        // after release the sign-in must still be stored while no screen changes.
        QFETCH(bool, animated);
        // A verification whose code screen was closed still signs in, but changes no screen.
        const QString phone = animated ? "919800000021" : "919800000022";
        // mid(2) strips the "91" from the phone, leaving the number part for the field.
        auto otp = openOtpPage("91", phone.mid(2));
        QVERIFY(otp);
        typeOtp(otp, m_server->devOtp(phone), "Closed");
        // The plan is set only after the code page is open, so the request that opened it went
        // through without being held.
        m_relay->plan = [](const QByteArray &, const QString &path) {
            RelayPlan p;
            p.hold = path.startsWith("/otp/");
            return p;
        };
        QVERIFY(input::clickOn(otp->findChild<QPushButton *>("verifyOtp")));
        // The verify request is waiting at the relay before the back arrow is pressed.
        QTRY_COMPARE(m_relay->heldCount(), 1);
        // With animations on the closed page still exists while it slides out; with them off it
        // goes at once.
        tk::Navigator::setAnimationsEnabled(animated);
        QVERIFY(input::click(otp, i18n::tr("Back"))); // the back arrow while the code is checked
        if (animated)
            QVERIFY(otp);
        else
            QTRY_VERIFY(!otp);
        m_relay->releaseHeld();
        // Releasing the held reply still completes the sign-in: the phone is stored, and a token
        // and a socket are present.
        QTRY_COMPARE(prefs::freshPrefs().getString("phone").value_or(""), phone);
        QVERIFY(Session::token && SocketService::instance()->socket());
        // In the animated row the page finishes sliding out here.
        QTRY_VERIFY(!otp);
        QCOMPARE(m_root->navigator()->depth(), 1);
        QCOMPARE(m_root->navigator()->top(), m_login.data());

        // A code request whose sign-in screen was closed does nothing more.
        QPointer<LoginPage> first = m_login;
        m_login = new LoginPage;
        tk::Navigator::setAnimationsEnabled(false);
        m_root->navigator()->push(m_login, tk::Transition::None);
        QTRY_VERIFY(m_login->isVisible());
        typeNumber("91", "9800000023");
        clickSend();
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QVERIFY(answer("Confirm"));
        QTRY_COMPARE(m_relay->heldCount(), 1);
        tk::Navigator::setAnimationsEnabled(animated);
        QPointer<LoginPage> closing = m_login;
        QVERIFY(input::click(closing, i18n::tr("Back"))); // the back arrow while the code is asked for
        if (!animated)
            QTRY_VERIFY(!closing);
        m_relay->releaseHeld();
        // The longer timeout leaves room for the slide-out in the animated row.
        QTRY_VERIFY_WITH_TIMEOUT(!closing, 2000);
        QTest::qWait(50);
        tk::Navigator::setAnimationsEnabled(false);
        QCOMPARE(m_root->navigator()->depth(), 1);
        // The first sign-in page is on top again, no code page was pushed and no message shows.
        QCOMPARE(m_root->navigator()->top(), first.data());
        QVERIFY(!m_root->findChild<OtpPage *>());
        QVERIFY(drv::bottomMessage(m_root.get()).isEmpty());
        // m_login points at the page that is still shown.
        m_login = first;
    }

private:
    // Types code and number, then records the request count so later checks compare against the
    // state after typing.
    void typeNumber(const QString &code, const QString &number)
    {
        retype(m_login->findChild<QLineEdit *>("codeField"), code);
        retype(m_login->findChild<QLineEdit *>("numberField"), number);
        m_requestsBefore = m_relay->count("/otp/request");
    }

    void clickSend() { QVERIFY(input::clickOn(m_login->findChild<QPushButton *>("sendOtp"))); }

    /// Clicks the field, selects what it holds, erases it and types text, as a user does.
    static void retype(QLineEdit *field, const QString &text)
    {
        QVERIFY(input::clickOn(field));
        // The focus must really be in the field, or the key presses below would go elsewhere.
        QCOMPARE(QApplication::focusWidget(), field);
        input::key(field, Qt::Key_A, Qt::ControlModifier);
        input::key(field, Qt::Key_Backspace);
        input::type(field, text);
    }

    /// Clicks the open dialog's button (by its text or objectName) where it shows.
    bool answer(const QString &key) const { return input::clickOn(drv::findAction(key, m_root.get())); }

    // Opens the code page through the real flow and returns nullptr when any step times out: no
    // dialog, no Confirm, no depth of 2 within 5 s, or no visible page. The QPointer lets callers
    // see the page go.
    QPointer<OtpPage> openOtpPage(const QString &code, const QString &number)
    {
        typeNumber(code, number);
        clickSend();
        if (!drv::waitForOverlay(2000, m_root.get()) || !answer("Confirm"))
            return nullptr;
        if (!QTest::qWaitFor([this] { return m_root->navigator()->depth() == 2; }, 5000))
            return nullptr;
        // qobject_cast gives null if the top page is not an OtpPage, and the wait below then
        // fails.
        QPointer<OtpPage> otp = qobject_cast<OtpPage *>(m_root->navigator()->top());
        if (!QTest::qWaitFor([&] { return otp && otp->isVisible(); }))
            return nullptr;
        return otp;
    }

    // The name is typed last, so the focus stays in the name field.
    static void typeOtp(OtpPage *otp, const QString &code, const QString &name)
    {
        retype(otp->findChild<QLineEdit *>("otpCode"), code);
        retype(otp->findChild<QLineEdit *>("otpName"), name);
    }

    /// Of a 9 by 9 grid over the middle of two pictures (scaled alike), the points whose
    /// colours differ clearly.
    static int differingPoints(const QImage &a, const QImage &b)
    {
        // b is scaled to a's size, so both pictures are sampled at the same points.
        const QImage x = a.convertToFormat(QImage::Format_ARGB32);
        const QImage y = b.scaled(x.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
        int differing = 0;
        for (int i = 0; i < 9; ++i) {
            for (int j = 0; j < 9; ++j) {
                // The points lie between 3/15 and 11/15 of each side; at a width of 150 the
                // columns run from 30 to 110 in steps of 10.
                const QPoint at(x.width() * (3 + i) / 15, x.height() * (3 + j) / 15);
                const QColor p = x.pixelColor(at), q = y.pixelColor(at);
                // A point differs when the summed red, green and blue differences exceed 60; alpha
                // is not compared.
                if (qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue()) > 60)
                    ++differing;
            }
        }
        return differing;
    }

    // The first label whose text equals text exactly, in findChildren order; null when there is
    // none.
    static QLabel *findLabel(QWidget *in, const QString &text)
    {
        for (QLabel *l : in->findChildren<QLabel *>()) {
            if (l->text() == text)
                return l;
        }
        return nullptr;
    }
    // Like findLabel, but a label matches when its text contains text.
    static QLabel *findLabelContaining(QWidget *in, const QString &text)
    {
        for (QLabel *l : in->findChildren<QLabel *>()) {
            if (l->text().contains(text))
                return l;
        }
        return nullptr;
    }

    // The prefs sandbox must be valid, which initTestCase checks before any case runs.
    palvo::test::PrefsSandbox m_prefs;
    // Set by typeNumber to the /otp/request count after typing.
    int m_requestsBefore = 0;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<RelayServer> m_relay;
    std::unique_ptr<tk::AppRoot> m_root;
    QPointer<LoginPage> m_login;
    // Holds the URLs given to the link opener that initTestCase installed.
    QList<QUrl> m_opened;
};

QTEST_MAIN(SigninFlowTest)
#include "tst_signin_flow.moc"
