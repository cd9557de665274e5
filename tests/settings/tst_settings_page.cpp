// The settings screen against the development server: the header from my profile and
// again after "Edit profile" closes, the search over the English texts (also under another
// language), the QR code, the invitation and download addresses, the theme dialog, the
// language subtitle, the screens the rows open and the "logout" result.
#include "settings/settings_page.h"

#include "core/config.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/links.h"
#include "core/prefs.h"
#include "settings/profile_page.h"
#include "settings/settings_routes.h"
#include "settings/settings_rows.h"
#include "settings/settings_seams.h"
#include "start/theme_controller.h"
#include "widgets/qr_code_view.h"
#include "widgets/text.h"
#include "toolkit/testing/overlay_driver.h"

#include "account_fixture.h"
#include "fake_player.h"
#include "user_input.h"

#include <palvo/facilities.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using palvo::test::DevServer;
using palvo::test::SignedIn;
using settings_rows::Row;
namespace input = palvo::test::input;

namespace {

// Every row key except logOut, in the order shownEntries reports them; tests that expect the whole
// list append logOut at the end.
const QStringList kAllEntries{"account",       "privacy",       "language", "appLock", "starred",
                              "appearance",    "notifications", "linkedDevices", "help", "invite",
                              "appUpdates",    "server"};

} // namespace

class TestSettingsPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    // Started once in initTestCase for the whole class; init points the config at its baseUrl
    // before each test.
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<SettingsWindow> m_window;
    // Counter behind nextPhone, so each sign-in in one run uses a new number.
    int m_phoneNo = 0;

    // Pads the counter to five digits after a fixed prefix: the first call gives 491514000001, the
    // second 491514000002.
    QString nextPhone() { return QStringLiteral("4915140%1").arg(++m_phoneNo, 5, 10, QLatin1Char('0')); }

    // A zero wait lets the events queued by the push run once before the caller inspects the page.
    SettingsPage *openPage(const QString &me)
    {
        auto *page = m_window->open(new SettingsPage(me));
        QTest::qWait(0);
        return page;
    }

    // Rows are named "settings_" plus their key, so "invite" finds the row called settings_invite;
    // null if there is none.
    static Row *row(QWidget *page, const QString &key)
    {
        return page->findChild<Row *>(QStringLiteral("settings_") + key);
    }

    /// Types text over what the search field holds.
    static void type(SettingsPage *page, const QString &text)
    {
        // A failed QVERIFY here returns only from this helper, so the calling test goes on after
        // the failure has been recorded.
        QVERIFY(input::retype(page->findChild<QLineEdit *>(QStringLiteral("settingsSearch")), text));
    }

    /// Clicks the row where it shows (scrolled to first), through the window.
    static void tap(QWidget *page, const QString &key) { QVERIFY2(input::clickOn(row(page, key)), qPrintable(key)); }

    /// Clicks the open dialog's button (by its objectName) where it shows.
    static bool answer(const QString &button) { return input::clickOn(tk::testing::findAction(button)); }

    /// Clicks beside the open dialog's panel, as a user dismisses it.
    static bool clickBeside()
    {
        // Held through a QPointer so that an overlay deleted by the click reads as null instead of
        // dangling.
        QPointer<tk::Overlay> overlay = tk::testing::topOverlay();
        if (!overlay)
            return false;
        // The point is in the overlay's own coordinates, near its top-left corner, where the click
        // lands beside the panel.
        input::clickAt(overlay, QPoint(2, 2));
        // A closed overlay may already be gone.
        return !overlay || overlay->isClosed();
    }

private slots:
    // Without a running server every test depends on it, so the whole class stops here, with the
    // server's error text in the message.
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
    }

    // The device language is set to en_US and the app language cleared, so the app follows the
    // device and shows the English texts the tests compare against. The light theme matches the
    // "Theme: Light" subtitle that the theme test expects first.
    void init()
    {
        resetAppState(m_prefs);
        AppLang::setDeviceLanguageForTesting(QStringLiteral("en_US"));
        AppLang::set(QString());
        ThemeController::set(ThemeMode::Light);
        config::setServerUrl(m_server->baseUrl());
        m_window = std::make_unique<SettingsWindow>();
    }

    // Tears down in reverse: the window first, then the client session, the link opener, the
    // facilities, the settings seams put back to their defaults, and the language.
    void cleanup()
    {
        m_window.reset();
        endClientSession();
        links::setOpenerForTesting({});
        facilities::resetForTesting();
        settings_seams::seams() = settings_seams::defaults();
        AppLang::set(QString());
        QCoreApplication::processEvents();
    }

    // The query is trimmed, matched without regard to case, and may hit a title, a subtitle or the
    // middle of a word: "lock" shows privacy through its subtitle and app lock through its title,
    // and "vice" hits linked devices.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("a subtitle and a title") << "lock" << QStringList{"privacy", "appLock"};
        QTest::newRow("log out in a subtitle") << "out" << QStringList{"account", "logOut"};
        QTest::newRow("capitals and spaces") << "  THEME  " << QStringList{"appearance"};
        QTest::newRow("nothing typed") << "" << (kAllEntries + QStringList{"logOut"});
        QTest::newRow("no match") << "zebra" << QStringList{};
        QTest::newRow("the middle of a word") << "vice" << QStringList{"linkedDevices"};
    }

    // Before searching all rows show; pressing Search enters search mode, focuses the field and
    // hides the header, and only then does typing filter the rows.
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        auto *page = openPage(QStringLiteral("4915149999901"));
        QCOMPARE(page->shownEntries(), kAllEntries + QStringList{"logOut"});
        // Finds the button by its shown, translated text, the way a user would.
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Search"))));
        QVERIFY(page->searching());
        QVERIFY(page->findChild<QLineEdit *>(QStringLiteral("settingsSearch"))->hasFocus());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("settingsHeader"))->isHidden());
        type(page, query);
        QCOMPARE(page->shownEntries(), shown);
    }

    // The search reads the English texts, whatever the interface shows.
    void searchIsEnglishUnderAnotherLanguage()
    {
        AppLang::set(QStringLiteral("ml"));
        auto *page = openPage(QStringLiteral("4915149999902"));
        QCOMPARE(row(page, "account")->title()->shownText(), i18n::value("ml", "Account"));
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Search"))));
        QVERIFY(page->searching());
        type(page, QStringLiteral("account"));
        // "account" matches the account row and one text of the privacy row, even though neither
        // shows English here.
        QCOMPARE(page->shownEntries(), (QStringList{"account", "privacy"}));
        // Typing the translated word leaves the text in the field but matches nothing, since the
        // shown language is not searched.
        type(page, i18n::value("ml", "Account"));
        QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("settingsSearch"))->text(), i18n::value("ml", "Account"));
        QCOMPARE(page->shownEntries(), QStringList{});
    }

    // The same button opens and closes the search. Closing it brings back the header and every
    // row, and reopening it starts with an empty field.
    void closingTheSearchShowsEverythingAgain()
    {
        auto *page = openPage(QStringLiteral("4915149999903"));
        auto *button = page->findChild<QToolButton *>(QStringLiteral("settingsSearchButton"));
        QVERIFY(input::clickOn(button));
        type(page, QStringLiteral("lock"));
        QVERIFY(input::clickOn(button));
        QVERIFY(!page->searching());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("settingsHeader"))->isVisibleTo(page));
        QCOMPARE(page->shownEntries(), kAllEntries + QStringList{"logOut"});
        QVERIFY(input::clickOn(button));
        QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("settingsSearch"))->text(), QString());
        QCOMPARE(page->shownEntries(), kAllEntries + QStringList{"logOut"});
    }

    // Escape while searching ends the search and leaves the screen open; the keyboard is on
    // the search button then, where Enter searches again. Escape without a search goes back.
    void escapeEndsTheSearchFirst()
    {
        using namespace palvo::test;
        // This test drives everything with keys sent to the window, relying on focus moving where
        // the comment above says.
        auto *page = openPage(QStringLiteral("4915149999908"));
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Search"))));
        QVERIFY(page->searching());
        // Typed at the window, the text reaches the search field because the field has focus once
        // the search opens.
        input::type(m_window->root(), QStringLiteral("lock"));
        QCOMPARE(page->shownEntries(), (QStringList{"privacy", "appLock"}));
        input::key(m_window->root(), Qt::Key_Escape);
        QVERIFY(!page->searching());
        QVERIFY(tk::Navigator::isOpen(page));
        QCOMPARE(page->shownEntries(), kAllEntries + QStringList{"logOut"});
        // After Escape, focus lands on the search button, which is why Return on the next line
        // reopens the search.
        QCOMPARE(QApplication::focusWidget(), page->findChild<QWidget *>(QStringLiteral("settingsSearchButton")));
        input::key(m_window->root(), Qt::Key_Return);
        QVERIFY(page->searching());
        // Two presses: the first ends the reopened search, and only the second closes the screen,
        // leaving the opener on top.
        input::key(m_window->root(), Qt::Key_Escape);
        input::key(m_window->root(), Qt::Key_Escape);
        QVERIFY(!tk::Navigator::isOpen(page));
        QCOMPARE(m_window->nav()->top(), m_window->opener());
    }

    // The pen opens my profile; what I save there is in the header once it closes.
    void headerFollowsTheProfileSavedThere()
    {
        // Creates the user on the development server, so the page has a real profile to fetch.
        const SignedIn ann = signInClient(*m_server, nextPhone(), QStringLiteral("Ann"));
        QVERIFY(ann.isValid());
        auto *page = openPage(ann.phone);
        // The profile arrives asynchronously, hence the retrying comparison; the number is then
        // shown with a leading "+".
        QTRY_COMPARE(page->name(), QStringLiteral("Ann"));
        QCOMPARE(page->findChild<Text *>(QStringLiteral("settingsName"))->shownText(), QStringLiteral("Ann"));
        QCOMPARE(page->findChild<Text *>(QStringLiteral("settingsNumber"))->shownText(), "+" + ann.phone);
        QVERIFY(!page->photo());

        // A photo picked and cropped there, then saved with a new name.
        QImage image(300, 200, QImage::Format_RGB32);
        // A 300 by 200 image saved inside the prefs sandbox; installing the fake file selection
        // makes the next file request return this path.
        image.fill(Qt::darkGreen);
        const QString file = m_prefs.filePath(QStringLiteral("photo.png"));
        QVERIFY(image.save(file));
        FakeFileSelection files;
        files.next = file;
        facilities::setForTesting(&files);

        QVERIFY(input::clickOn(page->findChild<QToolButton *>(QStringLiteral("editProfileButton"))));
        ProfilePage *profile = nullptr;
        // The assignment inside the double parentheses keeps retrying until the profile page is on
        // top, and leaves it in the variable for the steps below.
        QTRY_VERIFY((profile = qobject_cast<ProfilePage *>(m_window->nav()->top())));
        QTRY_VERIFY(!profile->loading());
        QVERIFY(input::clickOn(profile->findChild<QToolButton *>(QStringLiteral("pickPhoto"))));
        QTRY_VERIFY(profile->picked());
        QVERIFY(input::retype(profile->findChild<QLineEdit *>(QStringLiteral("profileName")), QStringLiteral("Annie")));
        QVERIFY(input::clickOn(profile->findChild<QPushButton *>(QStringLiteral("profileSave"))));
        // The longer timeout covers saving the name and uploading the photo before the profile
        // page closes.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->nav()->top(), page, 5000);
        QTRY_COMPARE(page->name(), QStringLiteral("Annie"));
        QCOMPARE(page->findChild<Text *>(QStringLiteral("settingsName"))->shownText(), QStringLiteral("Annie"));
        QVERIFY(page->photo());
        // The photo id the header shows must equal the one the server now stores for the user.
        QCOMPARE(m_server->get("/user/" + ann.phone, ann.token).object().value("photo").toString(), *page->photo());
    }

    // Without an answer the header keeps its stand-ins.
    void headerWithoutAProfile()
    {
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9")); // nothing listens there
        auto *page = openPage(QStringLiteral("4915149999904"));
        // Gives the failed request time to finish, so the placeholder name is checked after it,
        // not before it.
        QTest::qWait(200);
        QCOMPARE(page->findChild<Text *>(QStringLiteral("settingsName"))->shownText(), QStringLiteral("Your name"));
        QVERIFY(input::clickOn(page->findChild<QToolButton *>(QStringLiteral("myQrButton"))));
        QVERIFY(tk::testing::waitForOverlay());
        // Without a fetched name the dialog's title falls back to this text; the next test shows
        // the name as title when one is known.
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("My number"));
        QVERIFY(answer(QStringLiteral("qrClose")));
        QTRY_VERIFY(!tk::testing::topOverlay());
    }

    // With a profile, the dialog's title is the user's name, and the 200 by 200 code encodes the
    // number with a leading "+".
    void qrCodeHoldsMyNumber()
    {
        const SignedIn bo = signInClient(*m_server, nextPhone(), QStringLiteral("Bo"));
        auto *page = openPage(bo.phone);
        QTRY_COMPARE(page->name(), QStringLiteral("Bo"));
        QVERIFY(input::clickOn(page->findChild<QToolButton *>(QStringLiteral("myQrButton"))));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Bo"));
        auto *qr = tk::testing::topOverlay()->findChild<QrCodeView *>(QStringLiteral("myQrCode"));
        QVERIFY(qr);
        QCOMPARE(qr->text(), "+" + bo.phone);
        QVERIFY(qr->hasSymbol());
        QCOMPARE(qr->size(), QSize(200, 200));
        QCOMPARE(tk::testing::topOverlay()->findChild<Text *>(QStringLiteral("myQrNumber"))->shownText(),
                 "+" + bo.phone);
        QVERIFY(answer(QStringLiteral("qrClose")));
        QTRY_VERIFY(!tk::testing::topOverlay());
    }

    // An address without a trailing slash: both texts end in it and "/".
    void invitationAndDownloadPage()
    {
        // This address has no trailing slash, so each expected text below shows the "/" added by
        // the page.
        config::setServerUrl(QStringLiteral("http://192.168.1.7:3000"));
        QList<QUrl> opened;
        // Records each URL instead of opening it and reports success, so the test can compare what
        // the page asked to open.
        links::setOpenerForTesting([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        auto *page = openPage(QStringLiteral("4915149999905"));
        tap(page, "invite");
        // The invitation text goes to the clipboard and ends in the server address followed by
        // "/".
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Join me on Palvo! Download the app here: http://192.168.1.7:3000/"));
        QCOMPARE(tk::testing::bottomMessage(m_window->root()),
                 QStringLiteral("Invite message copied. Paste it in any chat to send"));
        tap(page, "appUpdates");
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://192.168.1.7:3000/"))});
    }

    // Dismissing the dialog by clicking beside it changes nothing. Choosing dark applies it,
    // closes the dialog, writes "dark" to the stored prefs and updates the subtitle. Setting the
    // mode from outside the page updates the subtitle as well.
    void themeDialog()
    {
        auto *page = openPage(QStringLiteral("4915149999906"));
        QCOMPARE(row(page, "appearance")->subtitle()->shownText(), QStringLiteral("Theme: Light"));
        tap(page, "appearance");
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Choose theme"));
        auto *dialog = tk::testing::topOverlay();
        QVERIFY(dialog->findChild<Row *>(QStringLiteral("theme_light"))->isChecked());
        QVERIFY(!dialog->findChild<Row *>(QStringLiteral("theme_dark"))->isChecked());
        QVERIFY(clickBeside());
        // A short wait, so any late change of mode would be caught by the next check.
        QTest::qWait(20);
        QCOMPARE(ThemeController::mode(), ThemeMode::Light);

        tap(page, "appearance");
        QVERIFY(tk::testing::waitForOverlay());
        QVERIFY(input::clickOn(tk::testing::topOverlay()->findChild<Row *>(QStringLiteral("theme_dark"))));
        QTRY_COMPARE(ThemeController::mode(), ThemeMode::Dark);
        QTRY_VERIFY(!tk::testing::topOverlay());
        // Read through freshPrefs, so the value is checked as stored, not only as held in memory.
        QCOMPARE(prefs::freshPrefs().getString(Store::k(QStringLiteral("theme_mode"))), std::optional<QString>("dark"));
        QCOMPARE(row(page, "appearance")->subtitle()->shownText(), QStringLiteral("Theme: Dark"));
        ThemeController::set(ThemeMode::System);
        QCOMPARE(row(page, "appearance")->subtitle()->shownText(), QStringLiteral("Theme: Same as phone"));
    }

    // The language page applies at once and stays open; the row below follows.
    void languageSubtitleFollowsTheChoice()
    {
        auto *page = openPage(QStringLiteral("4915149999907"));
        QCOMPARE(row(page, "language")->subtitle()->shownText(), QStringLiteral("English"));
        tap(page, "language");
        QTRY_COMPARE(m_window->nav()->top()->objectName(), QStringLiteral("languagePage"));
        QVERIFY(input::clickOn(m_window->nav()->top()->findChild<QPushButton *>(QStringLiteral("lang_ta"))));
        // Checked straight after the click with no wait, while the language page is still on top,
        // so the settings page updates at once.
        QCOMPARE(row(page, "language")->subtitle()->shownText(), AppLang::byCode("ta").nativeName);
        QCOMPARE(row(page, "language")->title()->shownText(), i18n::value("ta", "Language"));
    }

    // Each row key and the objectName of the screen it pushes; for example, the help row pushes a
    // screen named privacyPage.
    void rowsOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("screen");
        QTest::newRow("account") << "account" << "profilePage";
        QTest::newRow("privacy") << "privacy" << "blockedPage";
        QTest::newRow("language") << "language" << "languagePage";
        QTest::newRow("app lock") << "appLock" << "appLockPage";
        QTest::newRow("starred") << "starred" << "starredPage";
        QTest::newRow("notifications") << "notifications" << "soundSettingsPage";
        QTest::newRow("linked devices") << "linkedDevices" << "linkedDevicesPage";
        QTest::newRow("help") << "help" << "privacyPage";
        QTest::newRow("server") << "server" << "serverSettingsPage";
    }

    // Reaches the row with at most twenty Tab presses and activates it with Return. A depth of
    // three means the opener, the settings page and the new screen.
    void rowsOpenTheirScreens()
    {
        QFETCH(QString, key);
        QFETCH(QString, screen);
        auto *page = openPage(QStringLiteral("4915149999908"));
        // By keyboard: Tab reaches the row and Enter presses it.
        for (int i = 0; i < 20 && QApplication::focusWidget() != row(page, key); ++i)
            input::key(m_window->root(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), row(page, key));
        input::key(m_window->root(), Qt::Key_Return);
        QTRY_COMPARE(m_window->nav()->top()->objectName(), screen);
        QCOMPARE(m_window->nav()->depth(), 3);
    }

    // Opens settings through its route, not through the window, so that the result delivered when
    // the page closes can be kept and checked.
    void logOutClosesWithItsResult()
    {
        std::optional<tk::Result> result;
        keepResult(settings_routes::openSettings(m_window->opener(), QStringLiteral("4915149999909")), &result);
        SettingsPage *page = nullptr;
        QTRY_VERIFY((page = qobject_cast<SettingsPage *>(m_window->nav()->top())));
        tap(page, "logOut");
        QTRY_VERIFY(result);
        // The kept result must hold a value, and that value's string must be "logout".
        QVERIFY(*result);
        QCOMPARE((*result)->toString(), QStringLiteral("logout"));
        // Closing with the result also pops the settings page, leaving the opener on top.
        QTRY_COMPARE(m_window->nav()->top(), m_window->opener());
    }
};

// Creates the application object and runs every private slot, with init and cleanup around each
// test function and each of its data rows.
QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
