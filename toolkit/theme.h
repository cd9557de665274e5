#pragma once
// Theme data and how it reaches the widgets: one Theme value is applied process-wide
// as a QPalette plus a generated style sheet. Widgets pick their look through a role
// property (setRole) instead of per-widget style sheets, so a theme change restyles all.

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace tk {

/// Colour roles derived from a seed colour (our own small tonal palette).
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer;
    QColor outline, outlineVariant;
    QColor error, onError;

    /// Tones of the seed's hue: primary at tone 40 (light) or 80 (dark), containers at
    /// 90 / 30, neutral surfaces with a trace of the hue.
    static ColorScheme fromSeed(const QColor &seed, bool dark);
};

struct Theme {
    bool dark = false;
    ColorScheme scheme;
    QColor background; // screen background
    QColor canvas;
    QColor text;          // main text
    QColor secondaryText; // captions, hints
    QColor icon;          // default icon tint
    QColor fab, onFab;
    QColor filledButton, onFilledButton;
    QColor tonalButton, onTonalButton;
    QColor textButton;
    QColor card, cardBorder;
    int cardRadius = 14;
    QColor inputFill, inputFocusBorder;
    int inputRadius = 14;
    QColor dialog;
    int dialogRadius = 20;
    QColor sheet, menu, divider;
    QColor bottomMessage = QColor(0xFF1F2C34);
    QColor onBottomMessage = Qt::white;
    int bottomMessageRadius = 12;
    QColor appBar, onAppBar;
    int appBarTitlePixelSize = 18;
    QColor link = QColor(0xFF027EB5);
    /// The ring round whatever has the keyboard (invalid: the scheme's primary).
    QColor focusRing;
};

/// The theme now applied (a neutral light theme before any apply).
const Theme &currentTheme();
/// Applies palette and style sheet to the application and announces the change.
void applyTheme(const Theme &theme);
/// The generated style sheet (exposed for tests and screenshots).
QString styleSheetFor(const Theme &theme);

/// Roles the style sheet knows: "filled", "tonal", "outlined", "textButton", "fab",
/// "card", "input", "title", "headline", "caption", "appBar", "appBarTitle", "divider",
/// "link", "page", "sheetHandle", "iconButton", "search" (a search field: Enter in it never
/// confirms the dialog around it), "document" (a scroll area of text that takes the keyboard).
/// A button with a role shows a ring while it has the keyboard; a click leaves the keyboard
/// where it was, so the ring shows for keyboard use.
void setRole(QWidget *w, const char *role);

/// Runs apply now and after every theme change while context lives: for the few colours
/// a screen sets itself (a title in the brand's green of the theme, an error line).
void onThemeChange(QObject *context, std::function<void()> apply);

/// A search field: the search icon at its leading side (a mark, not a button; it follows
/// the theme), and the "search" role, so Enter in it never confirms a dialog.
void makeSearchField(QLineEdit *edit, const QString &accessibleName);

class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier *instance();
signals:
    void changed();
};

} // namespace tk
