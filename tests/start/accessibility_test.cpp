// Every screen outside home, its dialogs, sheets and menus, as a screen reader and a
// keyboard user meet them: each interactive widget named and of the right role, and
// nothing beneath an open dialog, sheet, menu or the lock cover reachable.
#include "core/config.h"
#include "core/i18n.h"
#include "lock/app_lock.h"
#include "lock/app_lock_gate.h"
#include "prefs_sandbox.h"
#include "settings/language_page.h"
#include "settings/privacy_page.h"
#include "settings/server_ping.h"
#include "settings/server_settings_page.h"
#include "signin/link_as_companion_page.h"
#include "signin/linked_devices_page.h"
#include "signin/login_page.h"
#include "signin/otp_page.h"
#include "signin_fakes.h"
#include "start/main.h"
#include "start/my_app.h"
#include "start/splash_page.h"
#include "start/welcome_page.h"
#include "toolkit/app_root.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include <functional>

namespace {

using Roles = QHash<QString, QAccessible::Role>;

/// Opens one screen (and what it shows on top) in the application.
struct ScreenCase {
    const char *name;
    std::function<void(MyApp *)> open;
    Roles roles;
    /// A dialog, sheet, menu or the lock cover is open on top of the pages.
    bool covered = false;
};

void click(MyApp *app, const QString &objectName)
{
    auto *button = app->findChild<QAbstractButton *>(objectName);
    QVERIFY2(button, qPrintable(objectName));
    button->click();
}

template <typename Page> Page *push(MyApp *app, Page *page)
{
    app->navigator()->push(page, tk::Transition::None);
    return page;
}

/// The sign-in screen over the welcome screen, as a user reaches it.
LoginPage *openLogin(MyApp *app)
{
    app->navigator()->replaceAll(new WelcomePage, tk::Transition::None);
    return push(app, new LoginPage);
}

void typeNumber(MyApp *app, const QString &code, const QString &number)
{
    auto *codeField = app->findChild<QLineEdit *>(QStringLiteral("codeField"));
    auto *numberField = app->findChild<QLineEdit *>(QStringLiteral("numberField"));
    QVERIFY(codeField && numberField);
    codeField->clear();
    QTest::keyClicks(codeField, code);
    QTest::keyClicks(numberField, number);
}

qint64 g_nowUs = 1'000'000'000;

/// Locks the running application as a return from the background would.
void lockNow(const QString &mode)
{
    AppLock *lock = AppLock::instance();
    if (mode == QLatin1String("password"))
        lock->setPassword(QStringLiteral("pw"));
    lock->setMode(mode);
    lock->setEnabled(true);
    lock->setDelaySeconds(0);
    lock->save();
    tk::LifecycleMonitor::instance()->report(palvo::Lifecycle::Paused);
    g_nowUs += 1'000'000;
    tk::LifecycleMonitor::instance()->report(palvo::Lifecycle::Resumed);
}

const Roles kLanguageRows{
    {QStringLiteral("lang_default"), QAccessible::RadioButton}, {QStringLiteral("lang_en"), QAccessible::RadioButton},
    {QStringLiteral("lang_ml"), QAccessible::RadioButton},      {QStringLiteral("lang_ta"), QAccessible::RadioButton},
    {QStringLiteral("lang_hi"), QAccessible::RadioButton},      {QStringLiteral("lang_ar"), QAccessible::RadioButton},
};

const Roles kLoginMenu{{QStringLiteral("menuLink"), QAccessible::MenuItem},
                       {QStringLiteral("menuHelp"), QAccessible::MenuItem}};

const QList<ScreenCase> &cases()
{
    static const QList<ScreenCase> all{
        {"splash", [](MyApp *app) { app->navigator()->replaceAll(new SplashPage({}), tk::Transition::None); }},
        {"welcome", [](MyApp *app) { app->navigator()->replaceAll(new WelcomePage, tk::Transition::None); }},
        {"login", [](MyApp *app) { openLogin(app); }},
        {"login menu",
         [](MyApp *app) {
             openLogin(app);
             click(app, QStringLiteral("loginMenu"));
         },
         kLoginMenu, true},
        {"help dialog",
         [](MyApp *app) {
             openLogin(app);
             click(app, QStringLiteral("loginMenu"));
             QVERIFY(tk::testing::waitForOverlay(2000, app));
             QVERIFY(tk::testing::press(QStringLiteral("menuHelp"), app));
         },
         {}, true},
        {"confirm number",
         [](MyApp *app) {
             openLogin(app);
             typeNumber(app, QStringLiteral("91"), QStringLiteral("9876543210"));
             click(app, QStringLiteral("sendOtp"));
         },
         {}, true},
        {"incorrect number",
         [](MyApp *app) {
             openLogin(app);
             typeNumber(app, QStringLiteral("91"), QStringLiteral("98765"));
             click(app, QStringLiteral("sendOtp"));
         },
         {}, true},
        {"country sheet",
         [](MyApp *app) {
             openLogin(app);
             click(app, QStringLiteral("countryBox"));
         },
         {}, true},
        {"otp", [](MyApp *app) { openLogin(app);
             push(app, new OtpPage(QStringLiteral("919876543210"))); }},
        {"link as companion", [](MyApp *app) { openLogin(app);
             push(app, new LinkAsCompanionPage); }},
        {"linked devices", [](MyApp *app) { push(app, new LinkedDevicesPage); }},
        {"server settings",
         [](MyApp *app) {
             openLogin(app);
             push(app, new ServerSettingsPage);
         }},
        {"server not found",
         [](MyApp *app) {
             openLogin(app);
             auto *page = push(app, new ServerSettingsPage);
             page->findChild<QLineEdit *>(QStringLiteral("newAddress"))->setText(QStringLiteral("127.0.0.1:9"));
             click(app, QStringLiteral("checkAndSave"));
         },
         {}, true},
        {"language", [](MyApp *app) { push(app, new LanguagePage); }, kLanguageRows},
        {"privacy", [](MyApp *app) { push(app, new PrivacyPage); }},
        {"lock, password",
         [](MyApp *app) {
             openLogin(app);
             lockNow(QStringLiteral("password"));
         },
         {}, true},
        {"lock, system verification",
         [](MyApp *app) {
             openLogin(app);
             lockNow(QStringLiteral("phone"));
         },
         {}, true},
        {"forgot password",
         [](MyApp *app) {
             openLogin(app);
             lockNow(QStringLiteral("password"));
             click(app, QStringLiteral("appLockForgot"));
         },
         {}, true},
    };
    return all;
}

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
        QVERIFY(!pages->isEnabled());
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
