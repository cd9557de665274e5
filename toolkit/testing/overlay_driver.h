#pragma once
// For screen tests: find the open dialog, sheet or menu and answer it as a user would.
// Link palvo_toolkit_testing. Everything looks at the root of the global navigator key
// unless a root is given. Remember that awaiting code resumes on the next event-loop
// turn: use QTRY_* or QCoreApplication::processEvents() after pressing.

#include "toolkit/overlays.h"

#include <QString>
#include <QStringList>

class QAbstractButton;
class QWidget;

namespace tk::testing {

/// The top open overlay (dialog, sheet or menu), or nullptr.
Overlay *topOverlay(QWidget *root = nullptr);
/// All open overlays, bottom first.
QList<Overlay *> openOverlays(QWidget *root = nullptr);
/// Waits (processing events) until an overlay is open; false after timeoutMs.
bool waitForOverlay(int timeoutMs = 2000, QWidget *root = nullptr);
/// The title of the top overlay (empty without one).
QString overlayTitle(QWidget *root = nullptr);
/// The texts of the buttons (actions, items) of the top overlay, in order.
QStringList overlayActions(QWidget *root = nullptr);
/// The button of the top overlay whose text (mnemonic '&' ignored) or objectName is key.
QAbstractButton *findAction(const QString &key, QWidget *root = nullptr);
/// Clicks that button; false when there is none or it is disabled.
bool press(const QString &key, QWidget *root = nullptr);
/// Dismisses the top overlay as a tap outside would; false when it is not dismissible.
bool dismiss(QWidget *root = nullptr);
/// The visible bottom message's text, or empty.
QString bottomMessage(QWidget *root = nullptr);

} // namespace tk::testing
