/*
 * Gives buttons key behaviour for a whole page: setEscapeRole tags a button with a dynamic
 * property that escapeButton reads when choosing the button Escape should press, and
 * pressButtonsOnEnter attaches a filter to a root widget that clicks the focused plain button when
 * an unmodified Enter reaches the root.
 */
#include "toolkit/keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace tk {

namespace {

constexpr const char *kEscapeRoleProperty = "tkEscapeRole";

// Sits on the root: a key event that no widget took travels up the parents to here.
class EnterPresses final : public QObject {
public:
    // Parented to root, so the filter is deleted together with the root widget.
    explicit EnterPresses(QWidget *root) : QObject(root), m_root(root) { root->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses delivered to the root itself count, which are those no child widget
        // accepted on the way up.
        if (watched != m_root || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, which is masked off; any other modifier, or an
        // auto-repeat, lets the key pass on.
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (!button || !m_root->isAncestorOf(button) || button->isCheckable() || !button->isEnabled() ||
            !button->isVisible())
            return false;
        button->click();
        return true;
    }

private:
    QWidget *m_root;
};

} // namespace

void setEscapeRole(QAbstractButton *button, EscapeRole role)
{
    if (button)
        button->setProperty(kEscapeRoleProperty, int(role));
}

QAbstractButton *escapeButton(QWidget *page)
{
    if (!page)
        return nullptr;
    QAbstractButton *back = nullptr;
    for (auto *button : page->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(page) || !button->isEnabled())
            continue;
        // A button never tagged reads as 0, which is None.
        const auto role = EscapeRole(button->property(kEscapeRoleProperty).toInt());
        if (role == EscapeRole::Close)
            return button;
        // A Close returns at once; the first Back in findChildren order is kept as the fallback.
        if (role == EscapeRole::Back && !back)
            back = button;
    }
    return back;
}

void pressButtonsOnEnter(QWidget *root)
{
    if (root)
        new EnterPresses(root);
}

} // namespace tk
