// The lock cover over the whole window: when it appears, how it unlocks in both modes,
// that the keyboard cannot reach what lies beneath, and the forgotten-password path.

#include "core/api.h"
#include "lock/app_lock.h"
#include "core/documents.h"
#include "core/facilities.h"
#include "lock/app_lock_gate.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "signin_fakes.h"
#include "toolkit/app_root.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"
#include "user_input.h"

#include <palvo/facilities.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace input = palvo::test::input;

namespace {

/// A page with a field and a shortcut, standing for whatever the user had open.
class BeneathPage : public QWidget {
public:
    // The field, button and Ctrl+K shortcut let the tests see whether typing, clicks or shortcuts
    // reached the page behind the cover.
    BeneathPage()
    {
        setObjectName("beneath");
        auto *v = new QVBoxLayout(this);
        field = new QLineEdit(this);
        field->setObjectName("beneathField");
        v->addWidget(field);
        button = new QPushButton("Act", this);
        v->addWidget(button);
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
        connect(shortcut, &QShortcut::activated, this, [this] { ++shortcutHits; });
    }
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
    // Counts Ctrl+K activations; a rise while locked means a shortcut got past the cover.
    int shortcutHits = 0;
};

// Fake clock in microseconds, read by the gate through setClockForTesting; report() moves it.
qint64 g_nowUs = 0;

/// The gate, counting the root's events it is handed once the root is no AppRoot any more
/// (its destruction under way).
class ProbeGate : public AppLockGate {
public:
    using AppLockGate::AppLockGate;
    // Static, so the count can still be read after the gate has been destroyed together with the
    // root.
    static inline int lateEvents = 0;

protected:
    // Counts events on any watched widget that is not an AppRoot; that includes the root itself
    // once its AppRoot destructor has finished and QWidget's destructor is running, because
    // qobject_cast no longer sees it as an AppRoot at that point.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWidgetType() && !qobject_cast<tk::AppRoot *>(watched))
            ++lateEvents;
        return AppLockGate::eventFilter(watched, event);
    }
};

/// Stands for the engine's view: it holds the root and passes the keyboard to it.
class HostView : public QWidget {
public:
    // An inner focusable widget inside a margin-free outer layout holds the root, the way an
    // engine view would.
    HostView()
    {
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        view = new QWidget(this);
        view->setFocusPolicy(Qt::StrongFocus);
        new QVBoxLayout(view);
        v->addWidget(view);
        resize(420, 720);
    }
    // Makes the inner view the root's parent and its focus proxy, so focus given to the view goes
    // on to the root; from here on the host owns the root.
    void hold(QWidget *root)
    {
        root->setParent(view);
        view->layout()->addWidget(root);
        root->show();
        view->setFocusProxy(root);
    }
    QWidget *view = nullptr;
};

} // namespace

class AppLockGateTest : public QObject {
    Q_OBJECT
private slots:
    // Turning animations off makes navigator pushes finish at once; the welcome factory returns a
    // named marker so forgottenPassword can tell which page it landed on.
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        tk::Navigator::setAnimationsEnabled(false);
        AppLockGate::setClockForTesting([] { return g_nowUs; });
        AppLockGate::setWelcomePageFactoryForTesting([] {
            auto *w = new QWidget;
            w->setObjectName("welcomeMarker");
            return w;
        });
    }

    // The fixture owns a new fake verifier for each test. The clock is reset to its base, and
    // Resumed is reported so every test starts in the resumed state, whatever the previous test
    // reported.
    void init()
    {
        m_prefs.fresh();
        m_verifier = std::make_unique<FakeVerifier>();
        facilities::setForTesting(m_verifier.get());
        documents::setFolderForTesting({});
        AppLock::instance()->setRandomByteForTesting({});
        AppLock::instance()->load(); // the new, empty file: defaults
        g_nowUs = 1'000'000'000;
        tk::LifecycleMonitor::instance()->report(palvo::Lifecycle::Resumed);
    }

    // The raw gate pointer is dropped before the root is destroyed, so it never points at a
    // deleted gate.
    void cleanup()
    {
        m_gate = nullptr;
        m_root.reset();
    }

    // With a working verifier the first prompt decides; a failing answer keeps the cover, with
    // only the unlock button.
    void startCovered_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("lockedAfter");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("forgotOffered");
        QTest::newRow("pass") << true << true << false << 1 << false;
        QTest::newRow("fail") << true << false << true << 1 << false;
        // This machine cannot verify: the cover stays but offers the way out.
        QTest::newRow("unavailable") << false << true << true << 0 << true;
    }
    // Built but not yet shown: the gate is already locked and the page disabled, and 10 ms of
    // waiting brings no prompt; the prompt count below is checked only after the window shows.
    void startCovered()
    {
        QFETCH(bool, available);
        QFETCH(bool, answer);
        QFETCH(bool, lockedAfter);
        QFETCH(int, prompts);
        QFETCH(bool, forgotOffered);
        m_verifier->isAvailable = available;
        m_verifier->answer = answer;
        setLock(true, 0, "phone");
        build();
        // Covered before the first frame; the prompt comes after it.
        QVERIFY(m_gate->locked());
        QVERIFY(m_gate->cover());
        QVERIFY(!m_page->isEnabled());
        QTest::qWait(10);
        QCOMPARE(m_verifier->prompts, 0);
        show();
        QTRY_COMPARE(m_verifier->prompts, prompts);
        QTRY_COMPARE(m_gate->locked(), lockedAfter);
        QVERIFY(!m_gate->authenticating());
        if (lockedAfter) {
            QVERIFY(m_gate->cover()->findChild<QPushButton *>("appLockUnlock"));
            QCOMPARE(bool(m_gate->cover()->findChild<QPushButton *>("appLockForgot")), forgotOffered);
            QVERIFY(!m_page->isEnabled());
        } else {
            QVERIFY(!m_root->lockCover());
            QVERIFY(m_page->isEnabled());
        }
    }

    // With the lock off there is no prompt, and even 5000 seconds in the background leave the
    // window open.
    void lockOffStartsOpen()
    {
        setLock(false, 0, "phone");
        start();
        QTest::qWait(20);
        QVERIFY(!m_gate->locked());
        QCOMPARE(m_verifier->prompts, 0);
        // Lifecycle changes mean nothing while the lock is off.
        report(palvo::Lifecycle::Paused, 0);
        report(palvo::Lifecycle::Resumed, 5000);
        QVERIFY(!m_gate->locked());
    }

    // Uses a 60-second delay. Hidden at 0 and resumed at 59.9 stays open. Paused at 100, inactive
    // at 130 and resumed at 160 locks: counted from the pause that is 60 s, which reaches the
    // delay, whereas counted from the inactive report it would be only 30 s.
    void relockAfterBackground()
    {
        m_verifier->answer = true;
        setLock(true, 60, "phone");
        start();
        QTRY_VERIFY(!m_gate->locked());
        QCOMPARE(m_verifier->prompts, 1);

        report(palvo::Lifecycle::Hidden, 0);
        report(palvo::Lifecycle::Resumed, 59.9);
        QVERIFY(!m_gate->locked());

        // The failing answer makes the automatic prompt on resume leave the cover in place.
        m_verifier->answer = false;
        report(palvo::Lifecycle::Paused, 100);
        report(palvo::Lifecycle::Inactive, 130);
        report(palvo::Lifecycle::Resumed, 160);
        QVERIFY(m_gate->locked());
        QTRY_COMPARE(m_verifier->prompts, 2);
        QVERIFY(m_gate->locked());

        // The button asks again; a pass opens.
        m_verifier->answer = true;
        auto *unlock = m_gate->cover()->findChild<QPushButton *>("appLockUnlock");
        QVERIFY(unlock);
        QVERIFY(input::clickOn(unlock));
        QTRY_VERIFY(!m_gate->locked());
        QCOMPARE(m_verifier->prompts, 3);
    }

    // The password is set before setLock, which saves and reloads, so the hash is in the stored
    // settings the gate reads.
    void passwordMode()
    {
        AppLock::instance()->setPassword("2468");
        setLock(true, 0, "password");
        m_page = nullptr;
        start();
        QTest::qWait(20);
        QCOMPARE(m_verifier->prompts, 0); // no system prompt in password mode
        QVERIFY(m_gate->locked());
        auto *field = m_gate->cover()->findChild<QLineEdit *>("appLockPassword");
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

        // Keys are sent to the root, and they land in the password field because the field holds
        // the focus.
        input::type(m_root.get(), "1357");
        input::key(m_root.get(), Qt::Key_Return);
        QVERIFY(m_gate->locked());
        QCOMPARE(m_gate->error(), QString("Wrong password"));
        field = m_gate->cover()->findChild<QLineEdit *>("appLockPassword");
        QCOMPARE(field->text(), QString("1357")); // the text is kept
        auto *error = m_gate->cover()->findChild<QLabel *>("appLockError");
        QVERIFY(error && error->text() == "Wrong password");
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

        // Ctrl+A selects the wrong text that was kept, so the Backspace that follows clears it
        // before the right password goes in.
        input::key(m_root.get(), Qt::Key_A, Qt::ControlModifier);
        input::key(m_root.get(), Qt::Key_Backspace);
        input::type(m_root.get(), "2468");
        QCOMPARE(field->text(), QString("2468"));
        QVERIFY(input::clickOn(m_gate->cover()->findChild<QPushButton *>("appLockUnlock")));
        // Unlocking takes effect as soon as the button is clicked, while the cover's widget is
        // removed later, so only that check has to wait.
        QVERIFY(!m_gate->locked());
        QVERIFY(m_gate->error().isEmpty());
        QTRY_VERIFY(!m_root->lockCover());
    }

    // The lock screen's buttons showed the style's square focus frame inside their own ring:
    // a box round "Unlock" and round "Forgot password?".
    void focusedButtonsShowOnlyTheirRing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("unlock") << QStringLiteral("appLockUnlock");
        QTest::newRow("forgot password") << QStringLiteral("appLockForgot");
    }
    // The Tab loop stops after 8 presses, so a button that can never take focus fails the
    // comparison instead of looping forever.
    void focusedButtonsShowOnlyTheirRing()
    {
        QFETCH(QString, button);
        AppLock::instance()->setPassword("2468");
        setLock(true, 0, "password");
        m_page = nullptr;
        start();
        auto *target = m_gate->cover()->findChild<QPushButton *>(button);
        QVERIFY(target);
        QTRY_VERIFY(QApplication::focusWidget());
        for (int i = 0; i < 8 && QApplication::focusWidget() != target; ++i)
            input::key(m_root.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(target));
        // Lets the repaint for the new focus happen before the screenshot is taken.
        QApplication::processEvents();
        const QImage shot = input::shown(target);
        // Between the ring and the label the button is one colour: just inside the ring at
        // the middle of its top edge, as beside the label.
        const QColor top = shot.pixelColor(shot.width() / 2, 5);
        // The first sample is 5 pixels down at the middle of the top edge, the second 8 pixels in
        // at the middle of the left edge; a summed channel difference above 12 means something was
        // drawn between the ring and the label.
        const QColor side = shot.pixelColor(8, shot.height() / 2);
        const int apart = std::abs(top.red() - side.red()) + std::abs(top.green() - side.green()) +
                          std::abs(top.blue() - side.blue());
        QVERIFY2(apart <= 12,
                 qPrintable(QStringLiteral("%1 above the label, %2 beside it").arg(top.name(), side.name())));
    }

    // A password mode with no stored hash falls back to the system prompt, and its pass opens the
    // lock.
    void passwordModeWithoutHashActsAsPhone()
    {
        setLock(true, 0, "password"); // no hash stored
        start();
        QTRY_COMPARE(m_verifier->prompts, 1);
        QTRY_VERIFY(!m_gate->locked());
    }

    // Starts unlocked, so the page's field and shortcut are first shown to work.
    void keyboardCannotReachBeneath()
    {
        setLock(false, 0, "phone");
        start();
        QVERIFY(input::clickOn(m_page->field));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_page->field));
        input::key(m_root.get(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(m_page->shortcutHits, 1); // the shortcut works while open

        // A dialog the page had open stays beneath the cover as well.
        tk::showDialog(m_page, tk::DialogSpec{"Open dialog", "", nullptr, {}, true, "beneathDialog", false});
        QVERIFY(tk::testing::waitForOverlay());
        QWidget *dialog = tk::testing::topOverlay(m_root.get());

        // Turning the lock on while the app runs, with a delay of 0, makes the pause at 0 s
        // followed by the resume at 1 s enough to lock.
        AppLock::instance()->setPassword("pw");
        AppLock::instance()->setEnabled(true);
        AppLock::instance()->setDelaySeconds(0);
        AppLock::instance()->save();
        report(palvo::Lifecycle::Paused, 0);
        report(palvo::Lifecycle::Resumed, 1);
        QVERIFY(m_gate->locked());
        QVERIFY(!m_page->isEnabled());
        QVERIFY(!dialog->isEnabled());

        // Whatever has the focus now, typing, tabbing and shortcuts stay in the cover.
        for (int i = 0; i < 12; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY2(m_root->isInsideLockCover(focus), qPrintable(focus->objectName()));
            input::type(m_root.get(), "x");
            input::key(m_root.get(), Qt::Key_K, Qt::ControlModifier);
            input::key(m_root.get(), Qt::Key_Tab);
        }
        QVERIFY(m_page->field->text().isEmpty());
        QCOMPARE(m_page->shortcutHits, 1);

        // Something opened beneath while locked is shielded too.
        tk::showBottomMessage(m_page, "hello");
        tk::showDialog(m_page, tk::DialogSpec{"Late dialog", "", nullptr, {}, true, "lateDialog", false});
        QTest::qWait(20);
        for (tk::Overlay *o : tk::testing::openOverlays(m_root.get()))
            QVERIFY2(!o->isEnabled(), qPrintable(o->title()));

        // Unlocking gives back the top dialog; the page stays out of reach behind it until
        // it closes.
        auto *field = m_gate->cover()->findChild<QLineEdit *>("appLockPassword");
        QVERIFY(input::clickOn(field));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        // Earlier rounds may have typed x's into the password field; Ctrl+A makes the typed
        // password replace them.
        input::key(m_root.get(), Qt::Key_A, Qt::ControlModifier);
        input::type(m_root.get(), "pw");
        QCOMPARE(field->text(), QString("pw"));
        input::key(m_root.get(), Qt::Key_Return);
        QVERIFY(!m_gate->locked());
        const QList<tk::Overlay *> open = tk::testing::openOverlays(m_root.get());
        // Only the topmost overlay becomes usable again; the page is enabled but stays shielded
        // behind the dialogs.
        QVERIFY(open.last()->isEnabled());
        QVERIFY(m_page->isEnabled());
        QVERIFY(m_root->isShielded(m_page));
        // A click beside each dialog closes it, the top one first.
        for (int i = 0; i < 4 && tk::testing::topOverlay(m_root.get()); ++i) {
            // A QPointer, because closing may delete the overlay before the check on the next
            // line.
            QPointer<tk::Overlay> top = tk::testing::topOverlay(m_root.get());
            input::clickAt(top, QPoint(2, 2));
            QVERIFY(!top || top->isClosed()); // a closed overlay may already be gone
        }
        QVERIFY(!tk::testing::topOverlay(m_root.get()));
        QVERIFY(!m_root->isShielded(m_page));
    }

    void passwordFieldTakesTheKeyboardFromTheHost_data()
    {
        QTest::addColumn<bool>("heldBeforeShown"); // the root handed over before the window shows
        QTest::newRow("root held, then the window shows") << true;
        QTest::newRow("window shown, then the root held") << false;
    }
    // Whichever order the host takes the root in and shows the window, the password field must end
    // up with the keyboard.
    void passwordFieldTakesTheKeyboardFromTheHost()
    {
        QFETCH(bool, heldBeforeShown);
        AppLock::instance()->setPassword("2468");
        setLock(true, 0, "password");
        HostView host;
        build();
        // The host owns the root once it holds it, and takes it down with itself.
        const auto handedOver = qScopeGuard([this] {
            m_gate = nullptr;
            (void)m_root.release();
        });
        if (heldBeforeShown)
            host.hold(m_root.get());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        if (!heldBeforeShown)
            host.hold(m_root.get());
        host.activateWindow();
        QApplication::setActiveWindow(&host);
        // Typing at once goes into the password, wherever the host put the keyboard.
        auto *field = m_gate->cover()->findChild<QLineEdit *>("appLockPassword");
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        input::type(&host, "2468");
        input::key(&host, Qt::Key_Return);
        QVERIFY(!m_gate->locked());
        // Unlocked, the keyboard goes to the screen on top, not into the cover that goes.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_page->field));
        input::type(&host, "hi");
        QCOMPARE(m_page->field->text(), QString("hi"));
    }

    // The gate is made by hand here and m_gate stays null, so cleanup has nothing more to clear.
    void gateLetsGoOfTheRootBeforeItGoes()
    {
        // The shown root is hidden as it is destroyed; the gate must be gone by then.
        setLock(true, 0, "password");
        AppLock::instance()->setPassword("pw");
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(420, 720);
        m_root->navigator()->push(new BeneathPage, tk::Transition::None);
        new ProbeGate(m_root.get());
        show();
        // The count is reset after showing, so only events seen while the root is being destroyed
        // are counted.
        ProbeGate::lateEvents = 0;
        m_root.reset();
        QCOMPARE(ProbeGate::lateEvents, 0);
    }

    void forgottenPassword_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("password, log out") << "password" << true << true;
        QTest::newRow("password, cancel") << "password" << true << false;
        QTest::newRow("phone mode without verification") << "phone" << false << true;
    }
    // Identity, the token, private lists and a wallpaper file in the documents folder are stored
    // next to the language and sound settings, with a 900-second delay that has to outlive the
    // reset.
    void forgottenPassword()
    {
        QFETCH(QString, mode);
        QFETCH(bool, available);
        QFETCH(bool, confirm);
        m_verifier->isAvailable = available;
        Prefs &p = prefs::freshPrefs();
        p.setString("token", "t0k");
        p.setString("phone", "919876543210");
        p.setString("name", "Asha");
        p.setString("starred_msgs", "[{\"id\":1}]");
        p.setString("call_log", "[]");
        p.setString("fav_chats", "[\"c:91\"]");
        const QString wallpaper = m_prefs.filePath("wp_c_91_1.png");
        documents::setFolderForTesting(QFileInfo(wallpaper).absolutePath());
        QFile f(wallpaper);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        p.setString("wp_c_91", wallpaper);
        p.setString("lang", "ta");
        p.setString("sound_cfg", "{}");
        Session::token = QStringLiteral("t0k");
        if (mode == "password")
            AppLock::instance()->setPassword("pw");
        setLock(true, 900, mode);
        start();
        QTest::qWait(20);
        QVERIFY(m_gate->locked());
        auto *forgot = m_gate->cover()->findChild<QPushButton *>("appLockForgot");
        QVERIFY(forgot);
        QVERIFY(input::clickOn(forgot));
        QVERIFY(tk::testing::waitForOverlay());
        tk::Overlay *dialog = tk::testing::topOverlay(m_root.get());
        QCOMPARE(dialog->title(), QString("Forgot password?"));
        QCOMPARE(tk::AppRoot::layerOf(dialog), tk::Layer::AboveLock); // over the lock, reachable
        QVERIFY(dialog->isEnabled());
        QVERIFY(input::click(dialog, confirm ? "Log out" : "Cancel"));

        // Cancel leaves everything as it was: still locked, the token kept and the mode unchanged.
        if (!confirm) {
            QTest::qWait(20);
            QVERIFY(m_gate->locked());
            QVERIFY(prefs::freshPrefs().containsKey("token"));
            QCOMPARE(AppLock::instance()->mode(), mode);
            return;
        }
        QTRY_VERIFY(!m_gate->locked());
        Prefs &after = prefs::freshPrefs();
        // Reloading from the saved settings shows that the lock's reset was stored and not only
        // held in memory.
        AppLock::instance()->load();
        QVERIFY(!AppLock::instance()->enabled());
        QCOMPARE(AppLock::instance()->mode(), QString("phone"));
        QVERIFY(AppLock::instance()->hash().isEmpty() && AppLock::instance()->salt().isEmpty());
        QCOMPARE(AppLock::instance()->delaySeconds(), 900);
        for (const char *gone : {"token", "phone", "name", "starred_msgs", "call_log", "fav_chats", "wp_c_91"})
            QVERIFY2(!after.containsKey(gone), gone);
        QVERIFY(!QFile::exists(wallpaper));
        QCOMPARE(after.getString("lang").value_or(""), QString("ta"));
        QVERIFY(after.containsKey("sound_cfg"));
        // Logging out clears the session's token in memory as well as in the settings.
        QVERIFY(!Session::token);
        // The navigator's stack is replaced by the welcome page alone.
        QTRY_COMPARE(m_root->navigator()->depth(), 1);
        QCOMPARE(m_root->navigator()->top()->objectName(), QString("welcomeMarker"));
    }

private:
    // Saving and then loading makes the singleton's state what a fresh read of the settings gives,
    // as it would be at a real start.
    void setLock(bool enabled, int delay, const QString &mode)
    {
        AppLock *lock = AppLock::instance();
        lock->setEnabled(enabled);
        lock->setDelaySeconds(delay);
        lock->setMode(mode);
        lock->save();
        lock->load();
    }

    void start()
    {
        build();
        show();
    }

    // Each call makes a new root with a new page on its navigator, and registers that navigator
    // with tk::navigatorKey().
    void build()
    {
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(420, 720);
        tk::navigatorKey().install(m_root->navigator());
        m_page = new BeneathPage;
        m_root->navigator()->push(m_page, tk::Transition::None);
        // As the root builds it: the gate is made before the window first shows.
        m_gate = new AppLockGate(m_root.get());
    }

    // Waiting for exposure and activating the window make key events and focus go to the root.
    void show()
    {
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
        m_root->activateWindow();
        QApplication::setActiveWindow(m_root.get());
    }

    // Turns seconds after the base into the clock's microseconds, for example 59.9 gives
    // 1'059'900'000, then reports the state to the shared lifecycle monitor.
    void report(palvo::Lifecycle state, double seconds)
    {
        g_nowUs = 1'000'000'000 + qint64(seconds * 1e6);
        tk::LifecycleMonitor::instance()->report(state);
    }

    palvo::test::PrefsSandbox m_prefs;
    // Installed as the facility in init; tests set its availability and answer and read its prompt
    // count.
    std::unique_ptr<FakeVerifier> m_verifier;
    std::unique_ptr<tk::AppRoot> m_root;
    // A QPointer, so it turns null if the page is deleted with its navigator.
    QPointer<BeneathPage> m_page;
    AppLockGate *m_gate = nullptr;
};

// QTEST_MAIN, because these tests show widgets and need a full QApplication.
QTEST_MAIN(AppLockGateTest)
#include "tst_app_lock_gate.moc"
