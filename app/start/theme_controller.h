#pragma once
// The theme mode (light, dark or the desktop's setting), stored per profile under
// "theme_mode", and the full themes the root applies.

#include "toolkit/theme.h"

#include <QObject>
#include <QString>

#include <optional>

enum class ThemeMode { Light, Dark, System };

class ThemeController : public QObject {
    Q_OBJECT
public:
    static ThemeController *instance();

    static ThemeMode mode();
    /// Reads "theme_mode": "dark" and "system" are recognised, anything else is light.
    static void load();
    /// Sets the mode first (the interface changes at once), then stores it; a failed
    /// store is ignored.
    static void set(ThemeMode mode);

    /// The mode a stored value stands for (exact lower-case spellings only).
    static ThemeMode parse(const std::optional<QString> &stored);
    static QString storedName(ThemeMode mode);
    /// Whether the dark theme shows now: dark, or system while the desktop prefers dark.
    static bool isDark();

signals:
    void modeChanged(ThemeMode mode);

private:
    ThemeMode m_mode = ThemeMode::Light;
};

namespace theme_controller {
/// The brand theme of that brightness with the shared component settings.
tk::Theme buildTheme(bool dark);
} // namespace theme_controller
