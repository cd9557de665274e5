#pragma once
// Keys that act on a page as a whole. Escape that no widget of the top page takes presses a
// button of the page (the navigator asks escapeButton); Enter that a focused plain button
// lets through presses it, as Space does (the root installs pressButtonsOnEnter).

class QAbstractButton;
class QWidget;

namespace tk {

/// What a page's button does for Escape. A shown, enabled Close button (a search's or a
/// selection's close) is pressed first; else the page's Back button (an AppBar's back
/// button is one already). None takes the mark away.
enum class EscapeRole { None, Back, Close };
void setEscapeRole(QAbstractButton *button, EscapeRole role);

/// The button Escape presses on page now, or nullptr.
QAbstractButton *escapeButton(QWidget *page);

/// From now on Enter on a focused, enabled, plain (not checkable) button inside root presses
/// it when the button itself lets the key through. A focused toggle keeps to Space.
void pressButtonsOnEnter(QWidget *root);

} // namespace tk
