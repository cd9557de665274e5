#pragma once
// The open dialog, sheet or menu answered as a user answers it: a click through the window
// on its button (found by its text or object name, as tk::testing finds it), or a tap
// beside its panel. Unlike tk::testing::press, a button that is covered, disabled or not
// shown takes no click. Link palvo_test_input and palvo_toolkit_testing.
//
//   QVERIFY(input::answer("Delete"));
//   QVERIFY(input::tapOutside());

#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

namespace palvo::test::input {

/// Clicks the button of the top overlay under root whose text or object name is key, once
/// it shows (a menu's choice may open the next dialog a moment later); false when none
/// does, or it is disabled or covered.
inline bool answer(const QString &key, QWidget *root = nullptr)
{
    QAbstractButton *button = nullptr;
    if (!QTest::qWaitFor([&] { return (button = tk::testing::findAction(key, root)) && button->isVisible(); }, 2000)) {
        qWarning("the open overlay shows no \"%s\"", qPrintable(key));
        return false;
    }
    return button->isEnabled() && clickOn(button);
}

/// Taps beside the top overlay's panel; true when that closed it.
inline bool tapOutside(QWidget *root = nullptr)
{
    QPointer<tk::Overlay> overlay = tk::testing::topOverlay(root);
    if (!overlay || !overlay->dismissible())
        return false;
    clickAt(overlay, QPoint(1, 1));
    return !overlay || overlay->isClosed();
}

} // namespace palvo::test::input
