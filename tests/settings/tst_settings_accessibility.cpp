// The settings, profile, contact, blocked, sound and app lock screens and their dialogs as
// a screen reader and a keyboard user meet them: every interactive widget named and of
// the right role, and the keyboard reaching every row.
#include "core/config.h"
#include "core/facilities.h"
#include "lock/app_lock.h"
#include "settings/app_lock_page.h"
#include "settings/blocked_page.h"
#include "settings/contact_page.h"
#include "settings/profile_page.h"
#include "settings/settings_page.h"
#include "settings/settings_rows.h"
#include "settings/sound_settings_page.h"
#include "start/theme_controller.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"

#include "settings_fixture.h"
#include "signin_fakes.h"
#include "user_input.h"

#include <QToolButton>

#include <functional>

using settings_rows::Row;

namespace {

using Open = std::function<QWidget *(tk::Navigator *)>;

// Pushes the page with no transition, so it is in place as soon as this returns, and hands the
// same page back; each Open lambda thereby shows a screen and gives the test the widget to
// inspect.
template <typename Page> QWidget *pushed(tk::Navigator *nav, Page *page)
{
    nav->push(page, tk::Transition::None);
    return page;
}

// Clicks the button where it shows, through the window.
void clickIn(QWidget *page, const QString &name)
{
    // Looks the button up by objectName anywhere under the page; if none matches, nothing is
    // clicked, and the caller's waitForOverlay check is what fails.
    if (auto *button = page->findChild<QAbstractButton *>(name))
        palvo::test::input::clickOn(button);
}

} // namespace

// QTest data columns and QFETCH can only carry registered metatypes, so the std::function alias is
// registered here before the class uses it as a column type.
Q_DECLARE_METATYPE(Open)

class TestSettingsAccessibility : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    // It lives as long as the test object, so the pointer handed to facilities::setForTesting in
    // init stays valid until cleanup resets the facilities.
    FakeVerifier m_verifier;
    // Created anew in init and destroyed first in cleanup, so every test function and every data
    // row starts from a fresh navigator.
    std::unique_ptr<SettingsWindow> m_window;

private slots:
    // Order matters: the app state is reset before anything reads it, and the lock is loaded,
    // given its password and only then enabled. The window is built last, so every page opened
    // afterwards sees a lock that is on and has a password.
    void init()
    {
        resetAppState(m_prefs);
        // Pages that fetch from the server get no data, so the checks cover only what each screen
        // shows without an answer.
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9")); // nothing answers
        facilities::setForTesting(&m_verifier);
        AppLock::instance()->load();
        AppLock::instance()->setPassword(QStringLiteral("1234"));
        AppLock::instance()->setEnabled(true);
        m_window = std::make_unique<SettingsWindow>();
    }

    // The window goes first, while the fake verifier is still registered for anything its pages do
    // on destruction. The lock is switched off again because it is global state, and pending
    // events are flushed before the next init.
    void cleanup()
    {
        m_window.reset();
        AppLock::instance()->setEnabled(false);
        facilities::resetForTesting();
        QCoreApplication::processEvents();
    }

    // An empty dialog name checks the screen itself; a name picks the button that opens the dialog
    // whose widgets are checked instead.
    void screensAndDialogs_data()
    {
        QTest::addColumn<Open>("open");
        QTest::addColumn<QString>("dialog"); // the button that opens one, or empty
        // The signed-in user's own number, given to the settings and profile pages; the contact
        // and sound pages use a second number.
        const QString me = QStringLiteral("4915100000001");
        const Open settings = [me](tk::Navigator *nav) { return pushed(nav, new SettingsPage(me)); };
        const Open profile = [me](tk::Navigator *nav) { return pushed(nav, new ProfilePage(me)); };
        const Open contact = [](tk::Navigator *nav) {
            return pushed(nav, new ContactPage(QStringLiteral("4915100000002"), QStringLiteral("Bob")));
        };
        const Open sounds = [](tk::Navigator *nav) {
            return pushed(nav, new SoundSettingsPage(QStringLiteral("4915100000002"), QStringLiteral("Bob")));
        };
        const Open globalSounds = [](tk::Navigator *nav) {
            // No chat key makes the page the global sound settings rather than one chat's.
            return pushed(nav, new SoundSettingsPage(std::nullopt, QStringLiteral("Notifications & sounds")));
        };
        const Open lock = [](tk::Navigator *nav) { return pushed(nav, new AppLockPage); };
        const Open blocked = [](tk::Navigator *nav) { return pushed(nav, new BlockedPage); };
        // The screen rows and the dialog rows share the same Open, so a dialog is reached from
        // exactly the screen checked on its own.
        QTest::newRow("settings") << settings << "";
        QTest::newRow("settings: QR code") << settings << "myQrButton";
        QTest::newRow("settings: theme") << settings << "settings_appearance";
        QTest::newRow("profile") << profile << "";
        QTest::newRow("profile: log out") << profile << "profileLogOut";
        QTest::newRow("contact") << contact << "";
        QTest::newRow("blocked") << blocked << "";
        QTest::newRow("chat sounds") << sounds << "";
        QTest::newRow("tone picker") << sounds << "toneRow";
        QTest::newRow("global sounds") << globalSounds << "";
        QTest::newRow("app lock") << lock << "";
        QTest::newRow("current password") << lock << "changePassword";
    }

    // Opens the screen, optionally opens one of its dialogs by clicking, and runs the
    // accessibility checker on whichever is on top. Every problem found is joined into the failure
    // message, so one run lists them all.
    void screensAndDialogs()
    {
        QFETCH(Open, open);
        QFETCH(QString, dialog);
        QWidget *page = open(m_window->nav());
        // Gives the push and any queued work time to settle before the screen is clicked or
        // inspected.
        QTest::qWait(50);
        if (!dialog.isEmpty()) {
            clickIn(page, dialog);
            QVERIFY(tk::testing::waitForOverlay());
        }
        // The cast gives both branches of the conditional the same pointer type; with a dialog,
        // the checked tree is the overlay, not the page underneath it.
        QWidget *root = dialog.isEmpty() ? page : static_cast<QWidget *>(tk::testing::topOverlay());
        const QStringList problems = tk::testing::accessibilityProblems(root);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The theme, the tone and the lock's type and delay are each one of several choices:
    // radio buttons in a group of their own, and choosing one through the interface
    // chooses it alone and does what a click does.
    void singleChoicesAreRadioButtons_data()
    {
        QTest::addColumn<Open>("open");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("choices"); // in the choice's group
        QTest::addColumn<bool>("atOnce"); // false: a dialog asks first
        const QString me = QStringLiteral("4915100000001");
        const Open settings = [me](tk::Navigator *nav) { return pushed(nav, new SettingsPage(me)); };
        const Open sounds = [](tk::Navigator *nav) {
            return pushed(nav, new SoundSettingsPage(QStringLiteral("4915100000002"), QStringLiteral("Bob")));
        };
        const Open lock = [](tk::Navigator *nav) { return pushed(nav, new AppLockPage); };
        // For example, the theme row opens the dialog behind the appearance row and expects the
        // dark option to be one of three radio buttons, applied as soon as it is chosen.
        QTest::newRow("theme") << settings << "settings_appearance" << "theme_dark" << 3 << true;
        QTest::newRow("tone") << sounds << "toneRow" << "tone_1" << 5 << true;
        QTest::newRow("lock type") << lock << "" << "modePhone" << 2 << false; // the password first
        // The delay choices sit on the lock page itself, so no dialog is opened, and the sixty
        // choice must be one of three.
        QTest::newRow("lock delay") << lock << "" << "delay_60" << 3 << true;
    }
    // Checks that the option reports the radio button role, that its accessible parent holds
    // exactly the expected number of radios, and that the option's first accessible action selects
    // it. What follows depends on the row: the theme closes its dialog, the lock type waits for a
    // dialog, and the rest stay checked when chosen twice.
    void singleChoicesAreRadioButtons()
    {
        QFETCH(Open, open);
        QFETCH(QString, dialog);
        QFETCH(QString, choice);
        QFETCH(int, choices);
        QFETCH(bool, atOnce);
        // The theme is global, so it is forced to Light here; that keeps the dark option
        // unchecked, as the precondition below requires.
        ThemeController::set(ThemeMode::Light);
        QWidget *page = open(m_window->nav());
        QTest::qWait(50);
        if (!dialog.isEmpty()) {
            clickIn(page, dialog);
            QVERIFY(tk::testing::waitForOverlay());
        }
        QWidget *root = dialog.isEmpty() ? page : static_cast<QWidget *>(tk::testing::topOverlay());
        // Searched by objectName under the dialog or page, and verified before its accessible
        // interface is queried.
        auto *row = root->findChild<QWidget *>(choice);
        QVERIFY(row);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        // Siblings under the same accessible parent form the group that is counted. The lambda
        // recounts on every call, so later calls see the current checked states; null children are
        // skipped.
        QAccessibleInterface *group = iface->parent();
        QVERIFY(group);
        const auto radios = [group] {
            QList<QAccessibleInterface *> out;
            for (int i = 0; i < group->childCount(); ++i) {
                if (group->child(i) && group->child(i)->role() == QAccessible::RadioButton)
                    out.append(group->child(i));
            }
            return out;
        };
        // For the tone row this means five radios among the group's children; children of other
        // roles are not counted.
        QCOMPARE(radios().size(), choices);
        // The option must start unchecked; otherwise selecting it would prove nothing.
        QVERIFY(!iface->state().checked);
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions && !actions->actionNames().isEmpty());
        // Selection goes through the first named accessible action, as assistive technology would
        // do it, not through a mouse click.
        actions->doAction(actions->actionNames().first());
        // Choosing a theme applies it and closes the dialog, so this row checks the global mode
        // and the closed overlay instead of the radios' states.
        if (choice == QLatin1String("theme_dark")) {
            QTRY_COMPARE(ThemeController::mode(), ThemeMode::Dark); // and the dialog closed
            QTRY_VERIFY(!tk::testing::topOverlay());
            // Restores the light theme this test assumes, because the mode is global and would
            // otherwise carry over into later tests.
            ThemeController::set(ThemeMode::Light);
            return;
        }
        // The lock type asks for the password in a dialog first, so the option must not become
        // checked yet.
        if (!atOnce) {
            // Asked first: until it is answered, the old choice stays the only one.
            QVERIFY(tk::testing::waitForOverlay());
            QVERIFY(!iface->state().checked);
            // Each checked state adds one, so exactly one radio in the group (the previous choice)
            // may be checked while the dialog is open.
            int checked = 0;
            for (QAccessibleInterface *other : radios())
                checked += other->state().checked;
            QCOMPARE(checked, 1);
            return;
        }
        // The state may change on a later event, hence the retrying check; then every other radio
        // must be unchecked, and the failure message names the one that is not.
        QTRY_VERIFY(iface->state().checked);
        for (QAccessibleInterface *other : radios())
            QVERIFY2(other == iface || !other->state().checked, qPrintable(other->text(QAccessible::Name)));
        // Chosen again, it stays the choice.
        actions->doAction(actions->actionNames().first());
        // Choosing an already checked option a second time must not toggle it off, unlike a check
        // box.
        QTest::qWait(50);
        QVERIFY(iface->state().checked);
    }

    // Tab walks the settings rows in order, and each row says what it is.
    void tabReachesEveryRow()
    {
        // Key presses only reach widgets in an active window, so the test waits for activation
        // before sending Tab.
        auto *page = m_window->open(new SettingsPage(QStringLiteral("4915100000003")));
        QVERIFY(QTest::qWaitForWindowActive(m_window->root()));
        auto *first = page->findChild<Row *>(QStringLiteral("settings_account"));
        // From the top of the screen, past the bar's buttons, to the first row.
        for (int i = 0; i < 10 && QApplication::focusWidget() != first; ++i)
            palvo::test::input::key(m_window->root(), Qt::Key_Tab);
        // At most ten presses get from the top bar to the account row; landing anywhere else fails
        // here.
        QCOMPARE(QApplication::focusWidget(), first);
        // The first row plus twelve more Tab presses makes thirteen names, ending at the log-out
        // row.
        QStringList reached{first->objectName()};
        for (int i = 0; i < 12; ++i) {
            palvo::test::input::key(m_window->root(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        // The list holds exactly thirteen names, so the comparison covers the whole walk,
        // including the log-out row at the end.
        QCOMPARE(reached.mid(0, 13),
                 (QStringList{"settings_account", "settings_privacy", "settings_language", "settings_appLock",
                              "settings_starred", "settings_appearance", "settings_notifications",
                              "settings_linkedDevices", "settings_help", "settings_invite", "settings_appUpdates",
                              "settings_server", "settings_logOut"}));
        // A screen reader reads the row's title as its name and the list of what it leads to as
        // its description.
        QCOMPARE(first->accessibleName(), QStringLiteral("Account"));
        QCOMPARE(first->accessibleDescription(), QStringLiteral("Profile, log out, delete account"));
    }
};

// Creates the application object and runs every private slot, with init and cleanup around each
// test function and each of its data rows.
QTEST_MAIN(TestSettingsAccessibility)
#include "tst_settings_accessibility.moc"
