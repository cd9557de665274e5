#pragma once
// Every screen outside home, each with what it shows on top (a dialog, sheet, menu or the
// lock cover), opened in a running application as a user reaches it. The accessibility
// suite checks them; the screenshot maker renders them.
#include "core/i18n.h"
#include "lock/app_lock.h"
#include "settings/language_page.h"
#include "settings/privacy_page.h"
#include "settings/server_settings_page.h"
#include "signin/link_as_companion_page.h"
#include "signin/linked_devices_page.h"
#include "signin/login_page.h"
#include "signin/otp_page.h"
#include "start/my_app.h"
#include "start/splash_page.h"
#include "start/welcome_page.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"
#include "overlay_input.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHash>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace screen_cases {

using Roles = QHash<QString, QAccessible::Role>;

/// Opens one screen (and what it shows on top) in the application.
struct ScreenCase {
    const char *name;
    std::function<void(MyApp *)> open;
    Roles roles;
    /// A dialog, sheet, menu or the lock cover is open on top of the pages.
    bool covered = false;
};

/// Clicks the button where it is drawn, as a user reaches the screen it opens.
inline void click(MyApp *app, const QString &objectName)
{
    auto *button = app->findChild<QAbstractButton *>(objectName);
    QVERIFY2(button, qPrintable(objectName));
    QVERIFY2(button->isVisible(), qPrintable(objectName));
    QVERIFY2(palvo::test::input::reveal(button), qPrintable(objectName));
    palvo::test::input::clickAt(button);
}

template <typename Page> Page *push(MyApp *app, Page *page)
{
    app->navigator()->push(page, tk::Transition::None);
    return page;
}

/// The sign-in screen over the welcome screen, as a user reaches it.
inline LoginPage *openLogin(MyApp *app)
{
    app->navigator()->replaceAll(new WelcomePage, tk::Transition::None);
    return push(app, new LoginPage);
}

inline void typeNumber(MyApp *app, const QString &code, const QString &number)
{
    auto *codeField = app->findChild<QLineEdit *>(QStringLiteral("codeField"));
    auto *numberField = app->findChild<QLineEdit *>(QStringLiteral("numberField"));
    QVERIFY(codeField && numberField);
    // Into each field with a click, what it holds selected and typed over.
    for (const auto &[field, text] : {std::pair{codeField, code}, std::pair{numberField, number}}) {
        palvo::test::input::clickAt(field);
        palvo::test::input::key(field, Qt::Key_A, Qt::ControlModifier);
        palvo::test::input::type(field, text);
    }
}

/// The lock's clock (AppLockGate::setClockForTesting): each lockNow() moves it on.
inline qint64 g_nowUs = 1'000'000'000;

/// Locks the running application as a return from the background would.
inline void lockNow(const QString &mode)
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

inline const Roles kLanguageRows{
    {QStringLiteral("lang_default"), QAccessible::RadioButton}, {QStringLiteral("lang_en"), QAccessible::RadioButton},
    {QStringLiteral("lang_ml"), QAccessible::RadioButton},      {QStringLiteral("lang_ta"), QAccessible::RadioButton},
    {QStringLiteral("lang_hi"), QAccessible::RadioButton},      {QStringLiteral("lang_ar"), QAccessible::RadioButton},
};

inline const Roles kLoginMenu{{QStringLiteral("menuLink"), QAccessible::MenuItem},
                       {QStringLiteral("menuHelp"), QAccessible::MenuItem}};

inline const QList<ScreenCase> &cases()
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
             QVERIFY(palvo::test::input::answer(QStringLiteral("menuHelp"), app));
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
             palvo::test::input::clickAt(page->findChild<QLineEdit *>(QStringLiteral("newAddress")));
             palvo::test::input::key(page, Qt::Key_A, Qt::ControlModifier);
             palvo::test::input::type(page, QStringLiteral("127.0.0.1:9"));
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

} // namespace screen_cases
