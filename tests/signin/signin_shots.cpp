// Renders the sign-in screens to PNG files (light, dark, Arabic) for a visual check.
// Usage: signin_shots [folder]; default /tmp/shots. Not a test.

#include "lock/app_lock.h"
#include "core/facilities.h"
#include "lock/app_lock_gate.h"
#include "core/config.h"
#include "core/i18n.h"
#include "signin/link_as_companion_page.h"
#include "signin/linked_devices_page.h"
#include "signin/login_page.h"
#include "signin/otp_page.h"
#include "signin/phone_input_logic.h"
#include "core/prefs.h"
#include "relay_server.h"
#include "toolkit/app_root.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"
#include "toolkit/theme.h"

#include <palvo/facilities.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// User-verification facility that reports itself unavailable and finishes any verify() call with
// false. main installs it through facilities::setForTesting, so the lock screens are rendered with
// no user verification on offer.
class NoVerifier : public palvo::UserVerificationFacility {
public:
    bool available() const override { return false; }
    QCoro::Task<bool> verify(QString) override { co_return false; }
};

// Builds the dark theme field by field. The color scheme is seeded in dark mode from the same
// accent used for the FAB and filled buttons. Background, surfaces and app bar get fixed colors.
// Text, icons, tonal and text buttons, borders and inputs take the scheme's roles, so they follow
// the seed.
tk::Theme darkTheme()
{
    tk::Theme t;
    t.dark = true;
    t.scheme = tk::ColorScheme::fromSeed(QColor(0xFF19A35B), true);
    t.background = t.canvas = QColor(0xFF0B0F11);
    t.text = t.scheme.onSurface;
    t.secondaryText = t.scheme.onSurfaceVariant;
    t.icon = t.scheme.onSurfaceVariant;
    t.fab = QColor(0xFF19A35B);
    t.onFab = Qt::white;
    t.filledButton = QColor(0xFF19A35B);
    t.onFilledButton = Qt::white;
    t.tonalButton = t.scheme.secondaryContainer;
    t.onTonalButton = t.scheme.onSecondaryContainer;
    t.textButton = t.scheme.primary;
    t.card = t.dialog = t.sheet = t.menu = QColor(0xFF1A2126);
    t.cardBorder = t.divider = t.scheme.outlineVariant;
    t.inputFill = t.scheme.surfaceVariant;
    t.inputFocusBorder = t.scheme.primary;
    t.appBar = QColor(0xFF1A2126);
    t.onAppBar = Qt::white;
    return t;
}

// Runs the event loop for the given time so that layouts, timers and replies from the relay take
// effect before a shot. The default is 60 ms.
void settle(int ms = 60)
{
    QTest::qWait(ms);
}

// Settles first, then grabs the whole root and writes it as dir/name.png. A failed write is not
// reported.
void save(QWidget *root, const QString &dir, const QString &name)
{
    settle();
    root->grab().save(dir + "/" + name + ".png");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/shots");
    QDir().mkpath(dir);
    QTemporaryDir tmp;
    prefs::setFilePathForTesting(tmp.filePath("prefs.json"));
    // With animations off, a push shows its page at once, so no shot catches a frame in the middle
    // of a transition.
    tk::Navigator::setAnimationsEnabled(false);
    // Fixes the phone input's locale code, so the login screen does not depend on the machine's
    // locale.
    phone_input::setLocaleCodeForTesting(QStringLiteral("IN"));

    RelayServer relay(QStringLiteral("http://127.0.0.1:9"));
    relay.listen();
    // Every request gets status 200. /link/request gets a fixed code and any other path gets a
    // pending status, so the companion page shows a code and keeps waiting.
    relay.plan = [](const QByteArray &, const QString &path) {
        RelayPlan p;
        p.status = 200;
        p.body = path == "/link/request" ? QByteArray(R"({"code":"12345678"})") : QByteArray(R"({"status":"pending"})");
        return p;
    };
    config::setServerUrl(relay.baseUrl());
    NoVerifier verifier;
    facilities::setForTesting(&verifier);

    // Taken before any applyTheme call, so it is the theme active at start and is reused for the
    // light and Arabic passes.
    const tk::Theme light = tk::currentTheme();
    // Each pass renders the same screens. "ar" keeps the light theme but switches the language and
    // the layout direction to right-to-left.
    for (const QString mode : {"light", "dark", "ar"}) {
        tk::applyTheme(mode == "dark" ? darkTheme() : light);
        AppLang::set(mode == "ar" ? "ar" : "en");
        QApplication::setLayoutDirection(mode == "ar" ? Qt::RightToLeft : Qt::LeftToRight);

        // A new root on each pass, so nothing stacked by the previous mode remains. It is
        // destroyed by reset at the end of the loop.
        auto root = std::make_unique<tk::AppRoot>();
        root->resize(420, 780);
        tk::navigatorKey().install(root->navigator());
        auto *login = new LoginPage;
        root->navigator()->push(login, tk::Transition::None);
        root->show();
        settle(150);
        QTest::keyClicks(login->findChild<QLineEdit *>("numberField"), "9876543210");
        save(root.get(), dir, "login_" + mode);
        // Sending opens a confirmation, which is shot. Its "edit" action is then pressed to get
        // back to the form before the country box is opened.
        login->findChild<QPushButton *>("sendOtp")->click();
        save(root.get(), dir, "login_confirm_" + mode);
        tk::testing::press("edit", root.get());
        settle();
        login->findChild<QPushButton *>("countryBox")->click();
        save(root.get(), dir, "country_sheet_" + mode);
        tk::testing::dismiss(root.get());
        settle();

        // The pages stack on top of login. Each one is shot while it is the top page.
        root->navigator()->push(new OtpPage("919876543210"), tk::Transition::None);
        save(root.get(), dir, "otp_" + mode);
        root->navigator()->push(new LinkAsCompanionPage, tk::Transition::None);
        // The longer wait lets the link page's code request reach the relay and come back, so the
        // shot shows the code.
        settle(300);
        save(root.get(), dir, "link_companion_" + mode);
        root->navigator()->push(new LinkedDevicesPage, tk::Transition::None);
        save(root.get(), dir, "linked_devices_" + mode);

        // A saved password with the lock enabled gives the password variant of the gate. A wrong
        // password is typed and submitted to show its state. If the field is not found, the shot
        // is still taken.
        AppLock::instance()->setPassword("pw");
        AppLock::instance()->setEnabled(true);
        AppLock::instance()->save();
        auto *gate = new AppLockGate(root.get());
        settle();
        auto *field = root->findChild<QLineEdit *>("appLockPassword");
        if (field) {
            QTest::keyClicks(field, "nope");
            QTest::keyClick(field, Qt::Key_Return);
        }
        save(root.get(), dir, "lock_password_" + mode);
        // After reset the lock is enabled again with no password. A second gate is built only
        // after the first is deleted and the root's lock cover is cleared, giving the "lock_phone"
        // shot.
        AppLock::instance()->reset();
        AppLock::instance()->setEnabled(true);
        AppLock::instance()->save();
        delete gate;
        root->setLockCover(nullptr);
        new AppLockGate(root.get());
        settle();
        save(root.get(), dir, "lock_phone_" + mode);
        AppLock::instance()->reset();
        root.reset();
    }
    return 0;
}
