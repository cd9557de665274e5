// Every screen outside home, its dialogs, sheets and menus, as a screen reader and a
// keyboard user meet them: each interactive widget named and of the right role, and
// nothing beneath an open dialog, sheet, menu or the lock cover reachable.
#include "core/config.h"
#include "core/i18n.h"
#include "lock/app_lock.h"
#include "lock/app_lock_gate.h"
#include "prefs_sandbox.h"
#include "screen_cases.h"
#include "settings/server_ping.h"
#include "signin_fakes.h"
#include "start/main.h"
#include "start/my_app.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QtTest>

using namespace screen_cases;

namespace {

/// Every interface a screen reader can reach from iface, walking down.
void collect(QAccessibleInterface *iface, QSet<QObject *> &objects, int depth = 0)
{
    if (!iface || depth > 64)
        return;
    if (iface->object())
        objects.insert(iface->object());
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), objects, depth + 1);
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<FakeVerifier> m_verifier;
    QPointer<MyApp> m_app;

    /// Opens the row's screen; m_case is the row.
    void openCase()
    {
        QFETCH(int, index);
        m_case = &cases().at(index);
        m_case->open(m_app);
        if (m_case->covered)
            QTRY_VERIFY(tk::testing::topOverlay(m_app) || m_app->lockCover());
        QApplication::processEvents();
    }
    const ScreenCase *m_case = nullptr;

    void table()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i)
            QTest::newRow(cases().at(i).name) << i;
    }

    void coveredTable()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i) {
            if (cases().at(i).covered)
                QTest::newRow(cases().at(i).name) << i;
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        AppLang::setDeviceLanguageForTesting(QStringLiteral("en_US"));
        tk::Navigator::setAnimationsEnabled(false);
        AppLockGate::setClockForTesting([] { return g_nowUs; });
        QApplication::setFont(appFont());
        server_ping::setLimitMs(300);
    }

    void init()
    {
        m_prefs.fresh();
        AppLang::set(QString());
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        m_verifier = std::make_unique<FakeVerifier>();
        m_verifier->answer = false; // the lock screen stays
        AppLock::instance()->setVerifierForTesting(m_verifier.get());
        AppLock::instance()->load();
        m_app = new MyApp(std::nullopt, std::nullopt);
        m_app->resize(420, 780);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }

    void cleanup()
    {
        delete m_app;
        AppLock::instance()->reset();
        AppLock::instance()->setVerifierForTesting(nullptr);
    }

    void everyControlIsNamedWithItsRole_data() { table(); }
    void everyControlIsNamedWithItsRole()
    {
        openCase();
        const QStringList problems = tk::testing::accessibilityProblems(m_app, m_case->roles);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Tab stays on top, and a screen reader is offered nothing of the pages beneath.
    void nothingBeneathIsReachable_data() { coveredTable(); }
    void nothingBeneathIsReachable()
    {
        openCase();
        QWidget *top = m_app->lockCover();
        if (auto *overlay = tk::testing::topOverlay(m_app); overlay && (!top || tk::AppRoot::layerOf(overlay) ==
                                                                                     tk::Layer::AboveLock))
            top = overlay;
        QVERIFY(top);
        QWidget *pages = m_app->navigator();
        for (int i = 0; i < 24; ++i) {
            QWidget *focus = m_app->focusWidget();
            QVERIFY(focus);
            QVERIFY2(top == focus || top->isAncestorOf(focus),
                     qPrintable(QStringLiteral("Tab %1 reached %2").arg(i).arg(focus->objectName())));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // A page that asks for the keyboard (a timer, a page that came to the top) does
        // not get it, and its shortcuts are off.
        QWidget *focusBefore = m_app->focusWidget();
        auto *beneath = pages->findChild<QLineEdit *>();
        QVERIFY(beneath);
        beneath->setFocus();
        QCOMPARE(m_app->focusWidget(), focusBefore);
        int hits = 0;
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), m_app->navigator()->top());
        connect(shortcut, &QShortcut::activated, this, [&hits] { ++hits; });
        QTest::keyClick(focusBefore, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(hits, 0);
        QSet<QObject *> offered;
        collect(QAccessible::queryAccessibleInterface(m_app), offered);
        QVERIFY(offered.contains(top));
        QVERIFY(!offered.contains(pages));
        for (QObject *o : std::as_const(offered)) {
            auto *w = qobject_cast<QWidget *>(o);
            QVERIFY2(!w || !pages->isAncestorOf(w), qPrintable(w->objectName()));
        }
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
