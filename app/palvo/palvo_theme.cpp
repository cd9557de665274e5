/*
 * Builds the light and dark brand themes: each seeds a tk::ColorScheme, adjusts the scheme, maps
 * it to roles in fromScheme, then sets the backgrounds, FAB and filled button on top.
 */
#include "palvo/palvo_theme.h"

namespace palvo_theme {

namespace {

/// The roles every theme fills from its scheme before the brand overrides.
tk::Theme fromScheme(const tk::ColorScheme &scheme)
{
    tk::Theme t;
    t.dark = scheme.dark;
    t.scheme = scheme;
    t.text = scheme.onSurface;
    t.secondaryText = scheme.onSurfaceVariant;
    t.icon = scheme.onSurfaceVariant;
    t.tonalButton = scheme.secondaryContainer;
    t.onTonalButton = scheme.onSecondaryContainer;
    t.textButton = scheme.primary;
    // Card, dialog, sheet and menu all share the scheme's surface, so changing scheme.surface
    // before this call recolours all four.
    t.card = t.dialog = t.sheet = t.menu = scheme.surface;
    t.cardBorder = t.divider = scheme.outlineVariant;
    t.inputFill = scheme.surfaceVariant;
    t.inputFocusBorder = scheme.primary;
    t.appBar = scheme.primary;
    t.onAppBar = Qt::white;
    return t;
}

} // namespace

tk::Theme palvoTheme()
{
    // Secondary is overridden after seeding, so both themes share the bright green for it.
    auto scheme = tk::ColorScheme::fromSeed(kSeed, false);
    scheme.secondary = kDarkSeed;
    scheme.onSecondary = Qt::white;
    tk::Theme t = fromScheme(scheme);
    t.background = Qt::white;
    t.canvas = Qt::white;
    t.fab = kDarkSeed;
    t.onFab = Qt::white;
    t.filledButton = kSeed;
    t.onFilledButton = Qt::white;
    return t;
}

tk::Theme palvoDarkTheme()
{
    auto scheme = tk::ColorScheme::fromSeed(kDarkSeed, true);
    scheme.secondary = kDarkSeed;
    scheme.onSecondary = Qt::white;
    // Set before fromScheme so the cards, dialogs, sheets and menus take this surface too.
    scheme.surface = kDarkSurface;
    tk::Theme t = fromScheme(scheme);
    t.background = kDarkSurface;
    t.canvas = kDarkSurface;
    t.fab = kDarkSeed;
    t.onFab = Qt::white;
    t.filledButton = kDarkSeed;
    t.onFilledButton = Qt::white;
    return t;
}

} // namespace palvo_theme
