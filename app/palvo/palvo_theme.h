#pragma once
// The two brand themes in the Palvo greens. theme_controller::buildTheme adds the
// component settings on top.

#include "toolkit/theme.h"

#include <QColor>

namespace palvo_theme {

inline const QColor kSeed{0xFF0E7A55};     // brand green (light seed, app bar, buttons)
inline const QColor kDarkSeed{0xFF19A35B}; // bright green (dark seed, secondary, FAB)
inline const QColor kDarkSurface{0xFF0B0F11};

tk::Theme palvoTheme();
tk::Theme palvoDarkTheme();

} // namespace palvo_theme
