/*
 * Base widget for the call pages. It paints a dark fill with an optional gradient, owns a lazily
 * made row of CallControls, and hands keyboard focus to that row when the page is shown or
 * focused. Subclasses make the row once through makeControls and may turn the gradient off by
 * overriding showsGradient. closeWhenIdle queues removal of the page's own route on the event
 * loop, and m_closing makes repeated calls queue only one removal.
 */
#include "calls/call_screen.h"

#include "calls/call_controls.h"
#include "toolkit/accessibility.h"
#include "toolkit/navigator.h"
#include "widgets/text.h"

#include <QFocusEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

CallScreen::CallScreen(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rect before anything else, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A screen reader announces the call as a window of its own, named for whom it is with;
    // the keyboard passes through it to the controls.
    tk::setAccessibleRole(this, QAccessible::Dialog);
}

RoundButton *CallScreen::control(call_page::Action action) const
{
    // nullptr until makeControls has run.
    return m_controls ? m_controls->button(action) : nullptr;
}

CallControls *CallScreen::makeControls(RoundButton::Size size, const QString &namePrefix)
{
    // A later call returns the first row, and its size and prefix are ignored.
    if (!m_controls)
        m_controls = new CallControls(size.radius, size.icon, namePrefix, this);
    return m_controls;
}

void CallScreen::closeWhenIdle()
{
    if (m_closing)
        return;
    m_closing = true;
    // Bound to this, so the removal is dropped if the page is deleted before the event loop runs
    // it.
    QTimer::singleShot(0, this, [this] {
        auto *navigator = tk::Navigator::of(this);
        // The route may already have left the stack (popped by the user), in which case nothing is
        // removed.
        if (navigator && tk::Navigator::isOpen(this))
            navigator->removeRoute(this);
    });
}

Text *CallScreen::whiteText(QWidget *parent, int px, bool bold, int alpha, int maxLines)
{
    auto *t = new Text(QString(), parent);
    QFont f = t->font();
    f.setPixelSize(px);
    f.setBold(bold);
    t->setFont(f);
    t->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // alpha is the 0–255 channel; for example, 178 gives text at about 70% opacity.
    t->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(alpha));
    t->setMaxLines(maxLines);
    return t;
}

void CallScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), call_page::kScreen);
    // A subclass returning false keeps the flat fill.
    if (!showsGradient())
        return;
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, call_page::kGradientTop);
    gradient.setColorAt(1, call_page::kGradientBottom);
    p.fillRect(rect(), gradient);
}

void CallScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Leaves focus alone when the page already holds it, so showing the page again does not move
    // the keyboard back to a button.
    if (m_controls && !m_controls->pageHoldsFocus())
        m_controls->focusButton(false, Qt::OtherFocusReason);
}

void CallScreen::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The page passes the keyboard on to its controls (back-tabbing in: to the last).
    if (m_controls)
        m_controls->focusButton(event->reason() == Qt::BacktabFocusReason, event->reason());
}
