// The app lock settings with a fake user verification: every way the switch, the lock
// types, the password change and the delays go, with the dialogs answered as a user
// would, and the busy switch while a verification is pending.
#include "settings/app_lock_page.h"

#include "core/facilities.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "lock/app_lock.h"
#include "settings/settings_rows.h"
#include "toolkit/testing/overlay_driver.h"

#include "settings_fixture.h"
#include "user_input.h"
#include "signin_fakes.h"

#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>

using settings_rows::Row;

namespace {

// A verification that stays open until the test answers it.
class HeldVerifier : public palvo::UserVerificationFacility {
    Q_OBJECT
public:
    // Counts calls to verify, so a test can show that tapping again while one answer is pending
    // starts no second verification.
    int prompts = 0;
    bool available() const override { return true; }
    // The coroutine suspends until the test emits answered, and the signal's argument becomes the
    // result, so the page stays mid-verification for as long as the test needs; the QString
    // argument is ignored.
    QCoro::Task<bool> verify(QString) override
    {
        ++prompts;
        // qCoro on a signal resumes with that signal's argument, here the bool passed to answered.
        const bool passed = co_await qCoro(this, &HeldVerifier::answered);
        co_return passed;
    }
signals:
    void answered(bool passed);
};

} // namespace

// Each test slot runs between init and cleanup: sandboxed prefs are reset, a passing and available
// FakeVerifier is installed, AppLock is reloaded, and a fresh SettingsWindow is made; the tests
// then open the page and drive it with real clicks and keys.
class TestAppLockPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    // Its isAvailable, answer and prompts are put back in init, so a test only sets what differs
    // before it opens the page.
    FakeVerifier m_verifier;
    std::unique_ptr<SettingsWindow> m_window;
    // The shared AppLock singleton; init's load rereads it from the reset prefs, so no lock state
    // carries over between tests.
    AppLock *lock = AppLock::instance();

    // Every test opens its page through the window, so taps and dialogs go through the same root
    // the user input helpers click on.
    AppLockPage *openPage() { return m_window->open(new AppLockPage); }
    // Rows are found by object name; a missing name gives null, which the callers dereference
    // without checking.
    static Row *row(QWidget *page, const QString &name) { return page->findChild<Row *>(name); }
    /// Clicks the row where it shows, through the window, as a user does.
    static void tap(QWidget *page, const QString &name) { palvo::test::input::clickAt(row(page, name)); }
    /// Clicks the button of the open dialog that shows text.
    static bool pressInDialog(const QString &text)
    {
        // The label is passed through i18n::tr, so the match holds in whatever language is loaded;
        // returns false if the top overlay has no such button.
        return palvo::test::input::click(tk::testing::topOverlay(), i18n::tr(text));
    }
    // Empty when no bottom message shows, which is how the tests assert that a step succeeded
    // silently.
    QString message() const { return tk::testing::bottomMessage(m_window->root()); }

    /// A password lock that is on, with "1234".
    void passwordLockOn()
    {
        // The password is set before enabling and then saved, so a page opened afterwards finds an
        // enabled lock in password mode, as switchingLockTypes checks through the modePassword
        // row.
        lock->setPassword(QStringLiteral("1234"));
        lock->setEnabled(true);
        lock->save();
    }

    // Returns false instead of failing, so the caller's QVERIFY stops the test at the step that
    // went wrong; before typing it checks the title, that the current-password field has focus and
    // that it masks its input.
    static bool answerCurrent(const QString &password)
    {
        // The dialog appears only after the tap's handling runs, so it is waited for rather than
        // looked up at once.
        if (!tk::testing::waitForOverlay() || tk::testing::overlayTitle() != QLatin1String("Enter your Palvo password"))
            return false;
        auto *field = tk::testing::topOverlay()->findChild<QLineEdit *>(QStringLiteral("currentPassword"));
        if (!field || !field->hasFocus() || field->echoMode() != QLineEdit::Password)
            return false;
        palvo::test::input::type(field, password);
        return pressInDialog(QStringLiteral("OK"));
    }

    // Types as a keyboard would, into the overlay, so the text reaches whichever field has focus,
    // and Tab must move that focus to the second field; it returns false at the first step that
    // differs.
    static bool answerNew(const QString &first, const QString &again)
    {
        if (!tk::testing::waitForOverlay() || tk::testing::overlayTitle() != QLatin1String("New password"))
            return false;
        auto *overlay = tk::testing::topOverlay();
        auto *field = overlay->findChild<QLineEdit *>(QStringLiteral("newPassword"));
        auto *fieldAgain = overlay->findChild<QLineEdit *>(QStringLiteral("newPasswordAgain"));
        // The first field must already have focus when the dialog opens, because the typing below
        // is aimed at the overlay and not at the field.
        if (!field->hasFocus())
            return false;
        palvo::test::input::type(overlay, first);
        palvo::test::input::key(overlay, Qt::Key_Tab);
        if (!fieldAgain->hasFocus())
            return false;
        palvo::test::input::type(overlay, again);
        // Comparing with the typed strings catches text that landed in the wrong field, and it
        // shows that leading spaces such as those in " abcd" are kept as typed.
        if (field->text() != first || fieldAgain->text() != again)
            return false;
        return pressInDialog(QStringLiteral("Save"));
    }

private slots:
    // The verifier is set to available, passing and zero prompts before it is installed and the
    // lock is loaded; waiting for the window to be active lets clicks and keys reach it.
    void init()
    {
        resetAppState(m_prefs);
        m_verifier.isAvailable = true;
        m_verifier.answer = true;
        m_verifier.prompts = 0;
        facilities::setForTesting(&m_verifier);
        lock->load(); // a fresh file: off, phone mode, no password
        m_window = std::make_unique<SettingsWindow>();
        QVERIFY(QTest::qWaitForWindowActive(m_window->root()));
    }

    // processEvents runs what is still queued, so nothing from this test reaches the next one's
    // init.
    void cleanup()
    {
        m_window.reset();
        facilities::resetForTesting();
        QCoreApplication::processEvents();
    }

    // Without a system verification the switch asks for a password of this app at once.
    void withoutVerificationTheSwitchAsksForAPassword()
    {
        // With no system verification the phone mode row stays hidden, and the switch goes
        // straight to a new-password dialog; prompts staying 0 shows the verifier was never asked.
        m_verifier.isAvailable = false;
        auto *page = openPage();
        QVERIFY(!row(page, "modePhone")->isVisibleTo(page));
        tap(page, "lockSwitch");
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("New password"));
        // While the dialog is open the page reports busy and disables the switch, so it cannot be
        // tapped again.
        QVERIFY(page->busy());
        QVERIFY(!row(page, "lockSwitch")->isEnabled());
        QVERIFY(pressInDialog(QStringLiteral("Cancel")));
        // busy clears only after the dialog has closed and the page has handled the cancel, hence
        // the retrying check.
        QTRY_VERIFY(!page->busy());
        QVERIFY(!lock->enabled());
        QVERIFY(!row(page, "lockSwitch")->isChecked());
        QVERIFY(row(page, "lockSwitch")->isEnabled());
        QCOMPARE(m_verifier.prompts, 0);
    }

    // The rows cover the minimum of 4 characters ("abc" is refused, "abcd" saved), spaces counting
    // as characters ("   x" is 4 long), and no trimming, so " abcd" against "abcd" does not match.
    void newPasswordRules_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("error"); // empty: saved
        QTest::newRow("three characters") << "abc" << "abc" << "Use at least 4 characters";
        QTest::newRow("four, typed twice") << "abcd" << "abcd" << "";
        QTest::newRow("four, two different") << "abcd" << "abce" << "Passwords do not match";
        QTest::newRow("spaces count, nothing trimmed") << "   x" << "   x" << "";
        QTest::newRow("trimmed would differ") << " abcd" << "abcd" << "Passwords do not match";
    }

    void newPasswordRules()
    {
        QFETCH(QString, first);
        QFETCH(QString, again);
        QFETCH(QString, error);
        // Without a system verification, tapping the switch opens the new-password dialog
        // directly.
        m_verifier.isAvailable = false;
        auto *page = openPage();
        tap(page, "lockSwitch");
        QVERIFY(answerNew(first, again));
        if (!error.isEmpty()) {
            // The short wait gives the dialog time to close if Save were accepted, so the title
            // check below shows that it stayed open.
            QTest::qWait(20);
            QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("New password")); // still open
            auto *line = tk::testing::topOverlay()->findChild<QLabel *>(QStringLiteral("newPasswordError"));
            QVERIFY(line->isVisibleTo(tk::testing::topOverlay()));
            QCOMPARE(line->text(), error);
            QVERIFY(!lock->enabled());
            QVERIFY(pressInDialog(QStringLiteral("Cancel")));
            QTRY_VERIFY(!page->busy());
            return;
        }
        // A saved password turns the lock on in password mode with exactly what was typed; the
        // page then shows the changePassword row and checks modePassword.
        QTRY_VERIFY(lock->enabled());
        QCOMPARE(lock->mode(), QStringLiteral("password"));
        QVERIFY(lock->checkPassword(first));
        QTRY_VERIFY(!page->busy());
        QVERIFY(row(page, "changePassword")->isVisibleTo(page));
        QVERIFY(row(page, "modePassword")->isChecked());
    }

    // Typed and saved as a user does: the error line makes the dialog taller, and every
    // field and the line keep their full height inside it.
    void theDialogGrowsWithItsError()
    {
        using namespace palvo::test;
        // Without a system verification the new-password dialog opens at once; its panel height is
        // taken before anything is typed.
        m_verifier.isAvailable = false;
        auto *page = openPage();
        tap(page, "lockSwitch");
        QVERIFY(tk::testing::waitForOverlay());
        auto *overlay = tk::testing::topOverlay();
        QWidget *panel = overlay->panel();
        const int before = panel->height();
        // Input goes to the window root and so to the focused field, which is the first password
        // field when the dialog opens.
        input::type(m_window->root(), QStringLiteral("abc"));
        input::key(m_window->root(), Qt::Key_Tab);
        input::type(m_window->root(), QStringLiteral("abc"));
        QCOMPARE(overlay->findChild<QLineEdit *>(QStringLiteral("newPasswordAgain"))->text(), QStringLiteral("abc"));
        // Three characters are rejected, so Save shows the error line instead of closing the
        // dialog.
        QVERIFY(input::click(overlay, i18n::tr(QStringLiteral("Save"))));
        auto *line = overlay->findChild<QLabel *>(QStringLiteral("newPasswordError"));
        QTRY_VERIFY(line->isVisible());
        // The panel must end up taller than before the error, and each field and the error line
        // must be at least their size hint high and lie wholly inside the panel.
        QTRY_VERIFY(panel->height() > before);
        for (QWidget *w : {static_cast<QWidget *>(overlay->findChild<QLineEdit *>(QStringLiteral("newPassword"))),
                           static_cast<QWidget *>(overlay->findChild<QLineEdit *>(QStringLiteral("newPasswordAgain"))),
                           static_cast<QWidget *>(line)}) {
            QVERIFY2(w->height() >= w->sizeHint().height(),
                     qPrintable(QStringLiteral("%1: %2 of %3 px").arg(w->objectName()).arg(w->height()).arg(w->sizeHint().height())));
            QVERIFY(panel->rect().contains(QRect(w->mapTo(panel, QPoint()), w->size())));
        }
        // A screenshot is grabbed only when the environment variable is set; the test's result
        // does not depend on it.
        if (qEnvironmentVariableIsSet("PALVO_SHOTS_DIR")) // for a look with the eyes
            m_window->grab(QStringLiteral("new_password_error"));
        QVERIFY(input::click(overlay, i18n::tr(QStringLiteral("Cancel"))));
        QTRY_VERIFY(!page->busy());
    }

    void switchOnWithVerification_data()
    {
        // One run with a verification that passes and one with a verification that fails.
        QTest::addColumn<bool>("passes");
        QTest::newRow("passed") << true;
        QTest::newRow("failed") << false;
    }

    void switchOnWithVerification()
    {
        QFETCH(bool, passes);
        m_verifier.answer = passes;
        auto *page = openPage();
        tap(page, "lockSwitch");
        QTRY_VERIFY(!page->busy());
        // With a system verification available, turning the lock on asks it exactly once.
        QCOMPARE(m_verifier.prompts, 1);
        QCOMPARE(lock->enabled(), passes);
        QCOMPARE(row(page, "lockSwitch")->isChecked(), passes);
        // Only a failed attempt leaves a message; a passed one leaves none.
        QCOMPARE(message(), passes ? QString() : QStringLiteral("Lock was not turned on"));
        // The flag is read back from a fresh prefs read, so it checks what was stored and not only
        // the in-memory lock; a missing key counts as off.
        QCOMPARE(prefs::freshPrefs().getBool(Store::k(QStringLiteral("app_lock"))).value_or(false), passes);
    }

    void switchOffWithVerification()
    {
        // The lock is on in the default phone mode with no password, so turning it off goes
        // through the system verification.
        lock->setEnabled(true);
        lock->save();
        m_verifier.answer = false;
        auto *page = openPage();
        tap(page, "lockSwitch");
        QTRY_VERIFY(!page->busy());
        QVERIFY(lock->enabled());
        // A refused verification while turning off leaves the lock on and shows no message.
        QCOMPARE(message(), QString()); // only switching on says it failed
        m_verifier.answer = true;
        tap(page, "lockSwitch");
        QTRY_VERIFY(!lock->enabled());
        // Both taps asked the verifier, one each.
        QCOMPARE(m_verifier.prompts, 2);
    }

    // With a password in use: on needs nothing, off needs the password.
    void passwordInUse()
    {
        // A password exists but the lock is off, and the verifier stays available.
        lock->setPassword(QStringLiteral("1234"));
        auto *page = openPage();
        tap(page, "lockSwitch");
        QTRY_VERIFY(lock->enabled());
        // Turning on asked nothing: no verification and no dialog.
        QCOMPARE(m_verifier.prompts, 0);
        QVERIFY(!tk::testing::topOverlay());

        tap(page, "lockSwitch");
        // A wrong current password shows "Wrong password" and leaves the lock on.
        QVERIFY(answerCurrent(QStringLiteral("9999")));
        QTRY_COMPARE(message(), QStringLiteral("Wrong password"));
        QTRY_VERIFY(!page->busy());
        QVERIFY(lock->enabled());

        tap(page, "lockSwitch");
        QVERIFY(answerCurrent(QStringLiteral("1234")));
        QTRY_VERIFY(!lock->enabled());
        // Even with a system verification available, turning off in password mode asked only for
        // the password.
        QCOMPARE(m_verifier.prompts, 0);
    }

    // From the password to the phone lock and back: each step confirmed its own way.
    void switchingLockTypes()
    {
        passwordLockOn();
        // The stored hash is noted to show that leaving password mode keeps it.
        const QString hash = lock->hash();
        auto *page = openPage();
        QVERIFY(row(page, "modePassword")->isChecked());
        tap(page, "modePhone");
        // Leaving password mode first asks for the current password, then the system verification,
        // which prompts goes to 1 for.
        QVERIFY(answerCurrent(QStringLiteral("1234")));
        QTRY_COMPARE(lock->mode(), QStringLiteral("phone"));
        QCOMPARE(m_verifier.prompts, 1);
        QCOMPARE(lock->hash(), hash); // kept, not used in this mode
        QVERIFY(lock->enabled());
        QVERIFY(row(page, "modePhone")->isChecked());
        QVERIFY(!row(page, "changePassword")->isVisibleTo(page));

        tap(page, "modePassword");
        // Going back to password mode asks the verifier again and then for a new password, which
        // replaces "1234".
        QVERIFY(answerNew(QStringLiteral("abcd"), QStringLiteral("abcd")));
        QTRY_COMPARE(lock->mode(), QStringLiteral("password"));
        QCOMPARE(m_verifier.prompts, 2); // the phone lock confirmed the change first
        QVERIFY(lock->checkPassword(QStringLiteral("abcd")));
        QVERIFY(row(page, "modePassword")->isChecked());
    }

    // In the first row no password dialog is answered, since the missing system verification stops
    // the change first; in the second row the wrong password stops it.
    void aFailedStepChangesNothing_data()
    {
        QTest::addColumn<bool>("verifierAvailable");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no system verification") << false << "" << "Set a fingerprint, face or PIN lock in your phone Settings first";
        QTest::newRow("a wrong password") << true << "0000" << "Wrong password";
    }

    void aFailedStepChangesNothing()
    {
        QFETCH(bool, verifierAvailable);
        QFETCH(QString, password);
        QFETCH(QString, shown);
        passwordLockOn();
        m_verifier.isAvailable = verifierAvailable;
        auto *page = openPage();
        tap(page, "modePhone");
        // An empty password means no dialog is expected in that row.
        if (!password.isEmpty())
            QVERIFY(answerCurrent(password));
        QTRY_COMPARE(message(), shown);
        QCOMPARE(lock->mode(), QStringLiteral("password"));
        QVERIFY(row(page, "modePassword")->isChecked());
        QVERIFY(!row(page, "modePhone")->isChecked());
        // In neither row was the verifier asked: the step that failed came before it.
        QCOMPARE(m_verifier.prompts, 0);
    }

    void changePassword()
    {
        passwordLockOn();
        auto *page = openPage();
        // Changing the password asks for the current one first and then for the new one twice.
        tap(page, "changePassword");
        QVERIFY(answerCurrent(QStringLiteral("1234")));
        QVERIFY(answerNew(QStringLiteral("5678"), QStringLiteral("5678")));
        QTRY_COMPARE(message(), QStringLiteral("Password changed"));
        QVERIFY(lock->checkPassword(QStringLiteral("5678")));
        QVERIFY(!lock->checkPassword(QStringLiteral("1234")));
    }

    void delays()
    {
        lock->setEnabled(true);
        // 30 matches none of the offered delays 0, 60 and 900, so no delay row starts checked.
        lock->setDelaySeconds(30); // none of the three
        lock->save();
        auto *page = openPage();
        for (int seconds : {0, 60, 900})
            QVERIFY(!row(page, QStringLiteral("delay_%1").arg(seconds))->isChecked());
        // A delay tap applies and stores at once, with no verification and no password.
        tap(page, "delay_900");
        QCOMPARE(lock->delaySeconds(), 900);
        // getInt gives an optional, compared with one holding 900 read back from fresh prefs.
        QCOMPARE(prefs::freshPrefs().getInt(Store::k(QStringLiteral("app_lock_sec"))), std::optional(900));
        QVERIFY(row(page, "delay_900")->isChecked());
        QVERIFY(!row(page, "delay_0")->isChecked());
        QCOMPARE(m_verifier.prompts, 0);
    }

    void theSwitchWaitsForAPendingVerification()
    {
        // Replaces the FakeVerifier for this test only; cleanup removes it again.
        HeldVerifier held;
        facilities::setForTesting(&held);
        auto *page = openPage();
        tap(page, "lockSwitch");
        // The verification starts after the tap is handled, so the prompt count is waited for.
        QTRY_COMPARE(held.prompts, 1);
        QVERIFY(page->busy());
        QVERIFY(!row(page, "lockSwitch")->isEnabled());
        // A click on the disabled switch starts no second verification.
        tap(page, "lockSwitch"); // disabled: nothing happens
        QCOMPARE(held.prompts, 1);
        // Emitting the signal resumes the pending verify with true, which lets the page finish
        // turning the lock on.
        emit held.answered(true);
        QTRY_VERIFY(!page->busy());
        QVERIFY(lock->enabled());
        QVERIFY(row(page, "lockSwitch")->isEnabled());
    }
};

QTEST_MAIN(TestAppLockPage)
#include "tst_app_lock_page.moc"
