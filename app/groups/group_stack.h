#pragma once
// Closing a group's screens without touching a call. A call page is pushed on the same
// navigator as everything else, and a call is left only through its own buttons: when a
// group goes (the user was removed, or left it), its screens close, but a call page among
// them or above them stays, and the call service ends that group's call by itself.
//
// The navigator does not record who opened a route, so "the group's screens" are the
// route of the page given and every route above it.

class QWidget;

namespace group_stack {

/// A call page: the one-to-one call's CallPage, or a page named as a call page
/// ("callPage", "groupCallPage": an objectName ending in "callPage", any case).
bool isCallPage(const QWidget *page);

/// Removes page's route and every route above it, except call pages. Nothing when page
/// is no open route.
void closeFrom(QWidget *page);

/// Removes every route above the navigator's first (the home screen), except call pages.
/// page is any widget of the navigator's.
void closeToHome(QWidget *page);

} // namespace group_stack
