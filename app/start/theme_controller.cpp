/*
 * Keeps the process-wide theme mode, reads and writes it in the profile's preferences under
 * "theme_mode", and builds the complete light or dark theme. The mode lives in one function-local
 * ThemeController, and every static method goes through instance(). load() and set() emit
 * modeChanged only when the mode actually changes, so listeners can rebuild the theme without
 * duplicate work. isDark() turns the mode into a brightness, asking the desktop watcher in system
 * mode, and buildTheme() turns that brightness into the theme.
 */
#include "start/theme_controller.h"

#include "palvo/palvo_theme.h"
#include "core/prefs.h"
#include "toolkit/dark_mode_watcher.h"

namespace {
const QString kThemeKey = QStringLiteral("theme_mode");
}

ThemeController *ThemeController::instance()
{
    // Built on first use and lives until the program exits, so the pointer handed out never
    // dangles.
    static ThemeController controller;
    return &controller;
}

ThemeMode ThemeController::mode()
{
    return instance()->m_mode;
}

// An empty optional (nothing stored) compares unequal to both spellings and falls through to
// Light, and so does "Dark" with a capital.
ThemeMode ThemeController::parse(const std::optional<QString> &stored)
{
    if (stored == QLatin1String("dark"))
        return ThemeMode::Dark;
    if (stored == QLatin1String("system"))
        return ThemeMode::System;
    return ThemeMode::Light;
}

QString ThemeController::storedName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Dark: return QStringLiteral("dark");
    case ThemeMode::System: return QStringLiteral("system");
    case ThemeMode::Light: break;
    }
    return QStringLiteral("light");
}

void ThemeController::load()
{
    auto *self = instance();
    // Reads through freshPrefs each time, so a profile switch followed by load() picks up that
    // profile's stored mode.
    const ThemeMode mode = parse(prefs::freshPrefs().getString(Store::k(kThemeKey)));
    if (mode != self->m_mode) {
        self->m_mode = mode;
        emit self->modeChanged(mode);
    }
}

void ThemeController::set(ThemeMode mode)
{
    auto *self = instance();
    if (mode != self->m_mode) {
        self->m_mode = mode;
        emit self->modeChanged(mode);
    }
    // Written even when the mode did not change, so choosing the current mode still stores it.
    prefs::freshPrefs().setString(Store::k(kThemeKey), storedName(mode));
}

bool ThemeController::isDark()
{
    switch (mode()) {
    case ThemeMode::Dark: return true;
    // Only this case depends on the desktop, which is why the mode must be System for the
    // watcher's changes to matter.
    case ThemeMode::System: return tk::DarkModeWatcher::instance()->isDark();
    case ThemeMode::Light: break;
    }
    return false;
}

namespace theme_controller {

tk::Theme buildTheme(bool dark)
{
    // Starts from the brand theme of that brightness and overrides only the component fields
    // below; fields not set here keep the brand theme's values.
    tk::Theme t = dark ? palvo_theme::palvoDarkTheme() : palvo_theme::palvoTheme();
    t.card = dark ? QColor(0xFF161C20) : QColor(Qt::white);
    t.cardBorder = dark ? QColor(0xFF2A343A) : QColor(0xFFE3EAE6);
    t.cardRadius = 14;
    t.inputFill = dark ? QColor(0xFF1E262B) : QColor(0xFFF2F6F4);
    t.inputFocusBorder = dark ? QColor(0xFF19A35B) : QColor(0xFF0E7A55);
    t.inputRadius = 14;
    t.dialog = dark ? QColor(0xFF1A2126) : QColor(Qt::white);
    t.dialogRadius = 20;
    t.sheet = dark ? QColor(0xFF161C20) : QColor(Qt::white);
    t.menu = dark ? QColor(0xFF1A2126) : QColor(Qt::white);
    // In light mode the divider keeps the brand theme's colour.
    if (dark)
        t.divider = QColor(0xFF2A343A);
    // The bottom message looks the same in both brightnesses.
    t.bottomMessage = QColor(0xFF1F2C34);
    t.onBottomMessage = Qt::white;
    t.bottomMessageRadius = 12;
    t.textButton = dark ? QColor(0xFF19A35B) : QColor(0xFF0E7A55);
    t.appBar = dark ? QColor(0xFF10161A) : QColor(0xFF0E7A55);
    t.onAppBar = Qt::white;
    t.appBarTitlePixelSize = 18;
    // Links keep their blue; on the dark surfaces a lighter one, or they can hardly be read.
    t.link = dark ? QColor(0xFF53BDEB) : QColor(0xFF027EB5);
    return t;
}

} // namespace theme_controller
