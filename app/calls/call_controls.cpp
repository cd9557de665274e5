/*
 * Holds and paints the call pages' bottom row of round buttons. setControls compares the new list
 * with the shown one by action only. If the actions differ, it deletes the old buttons and layout
 * items and builds new ones, wiring each click to triggered(action). If they match, it only
 * updates captions, icons and colours in place. Keyboard focus moves to the button of the same
 * action, else the first button, else the page; setShaded and setBottomSpace change only painting
 * and margins.
 */
#include "calls/call_controls.h"

#include "calls/round_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

#include <optional>

using call_page::Action;
using call_page::Control;
using call_page::Look;

namespace {

// The row's height with no bottom space; setBottomSpace adds kShadeTop and the requested pixels to
// it.
constexpr int kControlsStrip = 90;
constexpr int kShadeTop = 16; // the shade starts a little above the buttons

// Fill and glyph colour for each Look; the return after the switch is reached only for a value
// outside the enum.
std::pair<QColor, QColor> colours(Look look)
{
    switch (look) {
    case Look::Red: return {call_page::kRed, Qt::white};
    case Look::Green: return {call_page::kGreen, Qt::white};
    case Look::On: return {QColor(255, 255, 255, 46), Qt::white};
    case Look::Off: return {Qt::white, call_page::kScreen};
    }
    return {Qt::white, Qt::black};
}

} // namespace

CallControls::CallControls(int radius, int iconSize, QString namePrefix, QWidget *page)
    : QWidget(page), m_radius(radius), m_iconSize(iconSize), m_namePrefix(std::move(namePrefix)), m_page(page)
{
    setMinimumHeight(kControlsStrip);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 0, 8, 0);
    m_row->setSpacing(0);
}

void CallControls::setShaded(bool shaded)
{
    if (shaded == m_shaded)
        return;
    m_shaded = shaded;
    update();
}

void CallControls::setBottomSpace(int pixels)
{
    // The top margin puts the buttons below where the gradient starts; for example 32 pixels of
    // bottom space gives a minimum height of 90 + 16 + 32 = 138.
    m_row->setContentsMargins(8, kShadeTop, 8, pixels);
    setMinimumHeight(kControlsStrip + kShadeTop + pixels);
}

void CallControls::paintEvent(QPaintEvent *)
{
    if (!m_shaded)
        return;
    QPainter p(this);
    // The gradient spans the widget's full height: clear at the top, mostly dark from 30% down,
    // darkest at the bottom.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.3, QColor(0, 0, 0, 120));
    shade.setColorAt(1, QColor(0, 0, 0, 190));
    p.fillRect(rect(), shade);
}

RoundButton *CallControls::button(Action action) const
{
    // m_shown and m_buttons run in parallel, index i of one matching index i of the other; the
    // loop stops at the shorter of the two.
    for (qsizetype i = 0; i < m_shown.size() && i < m_buttons.size(); ++i) {
        if (m_shown.at(i).action == action)
            return m_buttons.at(i);
    }
    return nullptr;
}

bool CallControls::pageHoldsFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && m_page && m_page->isAncestorOf(focus);
}

bool CallControls::focusButton(bool last, Qt::FocusReason reason)
{
    if (m_buttons.isEmpty())
        return false;
    (last ? m_buttons.last() : m_buttons.first())->setFocus(reason);
    return true;
}

void CallControls::setControls(const QList<Control> &controls)
{
    // Only the sequence of actions decides a rebuild; captions, icons and looks are applied
    // further down without new widgets.
    const bool sameButtons =
        controls.size() == m_shown.size() &&
        std::equal(controls.cbegin(), controls.cend(), m_shown.cbegin(),
                   [](const Control &a, const Control &b) { return a.action == b.action; });
    if (!sameButtons) {
        std::optional<Action> focused;
        for (qsizetype i = 0; i < m_buttons.size() && i < m_shown.size(); ++i) {
            if (m_buttons.at(i)->hasFocus())
                focused = m_shown.at(i).action;
        }
        // Focus is taken only on a visible page, and only if an old button had it or nothing in
        // the page has it, so focus elsewhere in the page is left alone.
        const bool takeFocus = m_page && m_page->isVisible() && (focused || !pageHoldsFocus());
        // deleteLater keeps each old button alive until control returns to the event loop.
        for (RoundButton *b : std::as_const(m_buttons))
            b->deleteLater();
        m_buttons.clear();
        // Removes the stretches and widget items from the layout; the widgets themselves go
        // through deleteLater above.
        while (QLayoutItem *item = m_row->takeAt(0))
            delete item;
        // A stretch before the first button and after each one spreads them evenly: three buttons
        // sit among four stretches.
        m_row->addStretch();
        RoundButton *focusTarget = nullptr;
        for (const Control &c : controls) {
            auto *button = new RoundButton(m_radius, m_iconSize, this);
            button->setObjectName(m_namePrefix + call_page::actionName(c.action));
            const Action action = c.action;
            connect(button, &QAbstractButton::clicked, this, [this, action] { emit triggered(action); });
            m_row->addWidget(button, 0, Qt::AlignVCenter);
            m_row->addStretch();
            m_buttons.append(button);
            if (focused && *focused == action)
                focusTarget = button;
        }
        if (!focusTarget && !m_buttons.isEmpty())
            focusTarget = m_buttons.first();
        // If buttons remain, the kept action's button or the first one gets focus; if none remain
        // but a button had focus, the page takes it so the keyboard is not lost.
        if (takeFocus && focusTarget)
            focusTarget->setFocus(Qt::TabFocusReason);
        else if (takeFocus && focused && m_page)
            m_page->setFocus(Qt::OtherFocusReason); // no buttons left: the page keeps the keyboard
    }
    // Runs after a rebuild and without one; either way m_buttons has exactly one button per
    // control here.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const auto [fill, glyph] = colours(controls.at(i).look);
        m_buttons.at(i)->setCaption(controls.at(i).caption);
        m_buttons.at(i)->setIconName(controls.at(i).icon);
        m_buttons.at(i)->setColors(fill, glyph);
    }
    m_shown = controls;
}
