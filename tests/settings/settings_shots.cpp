// Renders the server address, language and privacy screens (and the "Server not found"
// dialog) in light, dark and Arabic to PNG files (default /tmp/shots), to look at.
#include "core/i18n.h"
#include "settings/language_page.h"
#include "start/main.h"
#include "start/my_app.h"
#include "core/prefs.h"
#include "settings/privacy_page.h"
#include "settings/server_ping.h"
#include "settings/server_settings_page.h"
#include "start/theme_controller.h"
#include "toolkit/navigator.h"
#include "start/welcome_page.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Output folder, set once in main before any set is rendered.
QString g_out;

// The 300 ms wait lets layout and painting settle before the widget is grabbed into name.png in
// the output folder.
void save(QWidget *w, const QString &name)
{
    QTest::qWait(300);
    w->grab().save(QDir(g_out).filePath(name + QStringLiteral(".png")));
}

// Language and theme are set before the app is built, so the window starts with them.
void renderSet(const QString &suffix, bool dark, const QString &lang)
{
    AppLang::set(lang);
    ThemeController::set(dark ? ThemeMode::Dark : ThemeMode::Light);
    MyApp app(std::nullopt, std::nullopt);
    app.resize(412, 800);
    app.show();
    app.navigator()->replaceAll(new WelcomePage, tk::Transition::None);

    auto *server = new ServerSettingsPage;
    app.navigator()->push(server, tk::Transition::None);
    save(&app, QStringLiteral("server_settings_") + suffix);
    // The address is entered and checked to produce the shot of the rejected address.
    server->findChild<QLineEdit *>(QStringLiteral("newAddress"))->setText(QStringLiteral("http://x/y"));
    server->findChild<QPushButton *>(QStringLiteral("checkAndSave"))->click();
    save(&app, QStringLiteral("server_settings_invalid_") + suffix);

    // A loopback port that accepts and never answers: the check runs out and asks.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    server->findChild<QLineEdit *>(QStringLiteral("newAddress"))
        ->setText(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    server->findChild<QPushButton *>(QStringLiteral("checkAndSave"))->click();
    save(&app, QStringLiteral("server_settings_checking_") + suffix);
    // Waits past the ping limit, which main sets to 500 ms, so the check has run out and its
    // dialog is showing.
    QTest::qWait(server_ping::limitMs() + 200);
    save(&app, QStringLiteral("server_settings_dialog_") + suffix);
    // Clears the stack down to a fresh welcome page before the language and privacy screens.
    app.navigator()->replaceAll(new WelcomePage, tk::Transition::None);

    app.navigator()->push(new LanguagePage, tk::Transition::None);
    save(&app, QStringLiteral("language_") + suffix);

    auto *privacy = new PrivacyPage;
    app.navigator()->push(privacy, tk::Transition::None);
    save(&app, QStringLiteral("privacy_") + suffix);
    auto *scroll = privacy->findChild<QScrollArea *>(QStringLiteral("privacyScroll"));
    // Scrolled to the maximum for the end-of-page shot.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    save(&app, QStringLiteral("privacy_end_") + suffix);
    // The window is widened for the wide shot and scrolled back to the top. Each set builds a new
    // app, so the size does not carry over.
    app.resize(1000, 700);
    scroll->verticalScrollBar()->setValue(0);
    save(&app, QStringLiteral("privacy_wide_") + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used only when none is chosen in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    // Preferences go to a temporary folder that is removed when main returns.
    prefs::setFilePathForTesting(dir.filePath(QStringLiteral("prefs.json")));
    tk::Navigator::setAnimationsEnabled(false);
    server_ping::setLimitMs(500);
    // A first argument overrides the output folder. The folder is created if it is missing.
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/shots");
    QDir().mkpath(g_out);
    QApplication::setFont(appFont());
    renderSet(QStringLiteral("light"), false, QStringLiteral("en"));
    renderSet(QStringLiteral("dark"), true, QStringLiteral("en"));
    renderSet(QStringLiteral("arabic"), false, QStringLiteral("ar"));
    return 0;
}
