/*
 * Gesture and focus helpers for widgets. A PressFilter, made once per widget and owned by it,
 * turns mouse and context-menu events into tap and long-press callbacks. An application-wide
 * InputWatch notes whether the last input came from the keyboard, for keyboardLeads. The free
 * functions also scroll an area to its end once its layout settles and find the widget that should
 * take focus first.
 */
#include "toolkit/helpers.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace tk {

namespace {

/// Watches one widget for taps, holds and right clicks.
class PressFilter : public QObject {
public:
    // Parented to the widget, so it is deleted together with m_widget.
    explicit PressFilter(QWidget *w) : QObject(w), m_widget(w)
    {
        m_hold.setSingleShot(true);
        connect(&m_hold, &QTimer::timeout, this, [this] {
            // Marking the press as held keeps the coming release from also counting as a tap; the
            // press point is mapped to global coordinates when the timer fires.
            m_held = true;
            if (m_onLongPress)
                m_onLongPress(m_widget->mapToGlobal(m_pressPos));
        });
        w->installEventFilter(this);
    }

    static PressFilter *of(QWidget *w)
    {
        // Not findChild<PressFilter *>: without Q_OBJECT that matches any child QObject
        // (a layout, say) and the cast then corrupts it.
        for (QObject *child : w->children()) {
            if (auto *f = dynamic_cast<PressFilter *>(child))
                return f;
        }
        // When no filter exists yet a new one is made, so onTap and onLongPress on one widget
        // share a single filter.
        return new PressFilter(w);
    }

    std::function<void(QPoint)> m_onLongPress;
    std::function<void()> m_onTap;
    int m_holdMs = 500;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            // Left presses still reach the widget; the hold timer starts only when a long-press
            // handler is set.
            if (e->button() == Qt::LeftButton) {
                m_pressPos = e->position().toPoint();
                m_held = false;
                m_pressed = true;
                if (m_onLongPress)
                    m_hold.start(m_holdMs);
            } else if (e->button() == Qt::RightButton && m_onLongPress) {
                // A right click calls the handler at once with its global position, and the event
                // is consumed.
                m_onLongPress(e->globalPosition().toPoint());
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            // Movement beyond 12 px cancels the hold: from (10,10) to (18,15) is 8 + 5 = 13. A tap
            // is still possible if the release lands inside the widget.
            if (m_pressed && (e->position().toPoint() - m_pressPos).manhattanLength() > 12)
                m_hold.stop();
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() != Qt::LeftButton)
                break;
            m_hold.stop();
            // A tap needs a press seen by this filter, no fired hold, and a release inside the
            // widget's own rect.
            const bool tap = m_pressed && !m_held && m_widget->rect().contains(e->position().toPoint());
            m_pressed = false;
            if (tap && m_onTap)
                m_onTap();
            break;
        }
        case QEvent::ContextMenu: {
            // The keyboard's menu key; right clicks were answered on press.
            auto *e = static_cast<QContextMenuEvent *>(event);
            if (m_onLongPress && e->reason() == QContextMenuEvent::Keyboard) {
                m_onLongPress(e->globalPos());
                return true;
            }
            // A mouse-reason menu event is swallowed when a long-press handler exists, since the
            // right press already ran it.
            return m_onLongPress != nullptr;
        }
        default: break;
        }
        return false;
    }

private:
    QWidget *m_widget;
    QTimer m_hold;
    QPoint m_pressPos;
    bool m_held = false;
    bool m_pressed = false;
};

/// Notes the kind of the user's last input, for the whole application.
class InputWatch : public QObject {
public:
    static InputWatch *instance()
    {
        // Made again for an application made again (suites that make more than one).
        static QPointer<InputWatch> watch;
        // The watch is parented to the application, so it dies with it and the QPointer turns
        // null. The next call then builds one for the new application; with no application it
        // returns null.
        if (!watch && qApp) {
            watch = new InputWatch(qApp);
            qApp->installEventFilter(watch);
        }
        return watch;
    }
    bool keyboard = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: keyboard = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        // Mouse moves leave the flag alone; only a press, double click, touch start or wheel gives
        // the lead back to pointer input.
        case QEvent::Wheel: keyboard = false; break;
        default: break;
        }
        return false;
    }

private:
    using QObject::QObject;
};

} // namespace

void watchInput()
{
    InputWatch::instance();
}

bool keyboardLeads()
{
    const InputWatch *watch = InputWatch::instance();
    return watch && watch->keyboard;
}

void onLongPress(QWidget *w, std::function<void(QPoint)> handler, int holdMs)
{
    if (!w)
        return;
    auto *f = PressFilter::of(w);
    // Replaces any earlier handler on the widget; holdMs takes effect from the next press.
    f->m_onLongPress = std::move(handler);
    f->m_holdMs = holdMs;
}

void onTap(QWidget *w, std::function<void()> handler)
{
    if (!w)
        return;
    PressFilter::of(w)->m_onTap = std::move(handler);
}

void scrollToEndAfterLayout(QAbstractScrollArea *area)
{
    if (!area)
        return;
    QPointer<QAbstractScrollArea> guard(area);
    // The range grows when the pending layout runs; follow it for that one change and
    // also jump after the current event-loop turn in case it already grew.
    auto *bar = area->verticalScrollBar();
    // Shared so the slot can disconnect itself after its first run, and the 50 ms timer can drop
    // it if the range never changed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(bar, &QScrollBar::rangeChanged, area, [guard, connection](int, int max) {
        if (guard)
            guard->verticalScrollBar()->setValue(max);
        QObject::disconnect(*connection);
    });
    QTimer::singleShot(0, area, [guard] {
        if (guard)
            guard->verticalScrollBar()->setValue(guard->verticalScrollBar()->maximum());
    });
    // Last pass after 50 ms: drops a connection still waiting and jumps to the end again.
    QTimer::singleShot(50, area, [guard, connection] {
        QObject::disconnect(*connection);
        if (guard)
            guard->verticalScrollBar()->setValue(guard->verticalScrollBar()->maximum());
    });
}

QWidget *firstTextField(QWidget *root)
{
    if (!root)
        return nullptr;
    for (auto *w : root->findChildren<QWidget *>()) {
        // A candidate must be shown relative to root, enabled and reachable by Tab. The first
        // editable line edit, plain text edit or rich text edit in findChildren order wins.
        if (!w->isVisibleTo(root) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly())
            return line;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly())
            return plain;
        if (auto *rich = qobject_cast<QTextEdit *>(w); rich && !rich->isReadOnly())
            return rich;
    }
    return nullptr;
}

namespace {
constexpr const char *kFirstFocusProperty = "tkFirstFocus";
}

void setFirstFocus(QWidget *w)
{
    if (w)
        w->setProperty(kFirstFocusProperty, true);
}

QWidget *firstFocusOf(QWidget *root)
{
    if (!root)
        return nullptr;
    for (auto *w : root->findChildren<QWidget *>()) {
        // A marked widget wins if it is visible under root and enabled, even without Tab focus.
        // Otherwise the first editable text field is used, or null if there is none.
        if (w->property(kFirstFocusProperty).toBool() && w->isVisibleTo(root) && w->isEnabled())
            return w;
    }
    return firstTextField(root);
}

} // namespace tk
