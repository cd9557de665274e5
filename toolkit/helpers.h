#pragma once
// Small helpers every screen needs.

#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace tk {

/// After every co_await: `auto self = tk::guard(this); co_await ...; if (!self) co_return;`
template <typename T> QPointer<T> guard(T *object)
{
    return QPointer<T>(object);
}

/// Runs handler after the left button is held for holdMs without moving away, and at once
/// on a right click (or the context-menu key). The position is global.
void onLongPress(QWidget *w, std::function<void(QPoint globalPos)> handler, int holdMs = 500);
/// Runs handler on a left click (press and release inside w). Not fired after a long press.
void onTap(QWidget *w, std::function<void()> handler);
/// Scrolls to the end once the pending layout has settled (content added just now).
void scrollToEndAfterLayout(QAbstractScrollArea *area);
/// The first visible, enabled, editable text field inside root (line, plain or rich text), or nullptr.
QWidget *firstTextField(QWidget *root);
/// Marks w as the widget that takes the keyboard when its page comes to the top, in place
/// of the page's first text field (a number field after its country code, say).
void setFirstFocus(QWidget *w);
/// The marked widget of root when it can take the focus, else firstTextField(root).
QWidget *firstFocusOf(QWidget *root);

/// Starts noting whether the user's last input was a key or the pointer (AppRoot starts it
/// with the window, before any input).
void watchInput();
/// Whether the last input was a key press (not a mouse button, a touch or the wheel): a
/// menu opened from the keyboard starts on its first entry, one opened with the mouse shows
/// no focus ring.
bool keyboardLeads();

} // namespace tk
