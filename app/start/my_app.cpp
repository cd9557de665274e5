#include "start/my_app.h"

#include "lock/app_lock_gate.h"
#include "home/chat_list_page.h"
#include "core/i18n.h"
#include "start/splash_page.h"
#include "stickers/sticker_packs_page.h"
#include "start/theme_controller.h"
#include "toolkit/accessibility.h"
#include "widgets/record_list_accessible.h"
#include "toolkit/dark_mode_watcher.h"
#include "toolkit/navigator.h"
#include "start/welcome_page.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

MyApp::MyApp(std::optional<QString> phone, std::optional<QString> name, QWidget *parent)
    : tk::AppRoot(parent), m_phone(std::move(phone)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("appRoot"));
    setWindowTitle(QStringLiteral("Palvo"));

    applyDirection();
    applyCurrentTheme();
    connect(ThemeController::instance(), &ThemeController::modeChanged, this, &MyApp::changeTheme);
    connect(tk::DarkModeWatcher::instance(), &tk::DarkModeWatcher::changed, this, [this] {
        if (ThemeController::mode() == ThemeMode::System)
            changeTheme();
    });
    // A language change re-translates every screen (each Text listens) and flips the
    // direction of the whole window at once.
    connect(AppLang::instance(), &AppLang::languageChanged, this, [] {
        applyDirection();
        emit tk::TranslationNotifier::instance()->changed();
    });
    // The toolkit's own words (the back button's name) in the chosen language.
    tk::setTranslator([](const QString &english) { return i18n::tr(english); });
    // Every list's rows are list items a screen reader presses as a click.
    record_list_accessible::install();

    // The one navigator key: the call services, the session-expiry reaction and the app
    // lock reach the navigator through it.
    tk::navigatorKey().install(navigator());

    // The emoji panel's "Add sticker packs" opens the sticker packs page.
    sticker_packs::installRoute();

    // The app lock's gate (a child of the root): its cover lies over every layer.
    m_lockGate = new AppLockGate(this);

    navigator()->push(new SplashPage([this] { return buildNext(); }), tk::Transition::None);
}

MyApp::~MyApp()
{
    // The gate filters the root's events: it goes first, while the root is still a MyApp.
    delete m_lockGate.data();
}

QWidget *MyApp::buildNext() const
{
    if (!m_phone)
        return new WelcomePage;
    return new ChatListPage(*m_phone, m_name.value_or(QString()));
}

void MyApp::changeTheme()
{
    if (!isVisible() || !tk::Navigator::animationsEnabled()) {
        applyCurrentTheme();
        return;
    }
    // Cross-fade: the old look lies on top, mouse-transparent, and fades out while the
    // new one is already live underneath.
    auto *before = new QLabel(this);
    before->setPixmap(grab());
    before->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyCurrentTheme();
    addToLayer(before, tk::Layer::AboveLock, true);
    before->show();
    auto *effect = new QGraphicsOpacityEffect(before);
    before->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", before);
    fade->setDuration(kThemeFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, before, &QObject::deleteLater);
    fade->start();
}

void MyApp::applyCurrentTheme()
{
    tk::DarkModeWatcher::instance()->setWatching(ThemeController::mode() == ThemeMode::System);
    tk::applyTheme(theme_controller::buildTheme(ThemeController::isDark()));
}

void MyApp::applyDirection()
{
    QApplication::setLayoutDirection(AppLang::rtl() ? Qt::RightToLeft : Qt::LeftToRight);
}
