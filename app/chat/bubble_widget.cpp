/*
 * Shows one message as a focusable widget. The message JSON lives in m_message; size and painting
 * come from a bubble_paint::BubbleLayout that is built lazily and cached for the current widget
 * and window width. Every action (tap, menu, activate, seek) goes to the BubbleController. New
 * states arrive through setMessage or the controller's changed signal, and both end in relayout,
 * which drops the cached layout, renews the accessible name and role, and asks for new geometry. A
 * single-shot timer tells a tap from a hold: a release while it still runs is a tap, and its
 * timeout opens the menu.
 */
#include "chat/bubble_widget.h"

#include "core/i18n.h"
#include "widgets/message_kinds.h"

#include "toolkit/accessibility.h"
#include "toolkit/theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// How long, in milliseconds, the left button must stay down on a part before the menu opens.
constexpr int kHoldMs = 500;
// How far, as a Manhattan distance in pixels, the pointer may move from the press before the hold
// and the tap are dropped.
constexpr int kMoveSlack = 8;
// How many milliseconds one Left or Right press seeks a voice message.
constexpr qint64 kKeyStepMs = 5000;
} // namespace

// m_controller is a QPointer, so if the screen's controller is destroyed first it reads as null,
// and the null checks below then skip painting and actions.
MessageBubble::MessageBubble(const QJsonObject &message, BubbleController *controller, QWidget *parent)
    : QWidget(parent), m_message(message), m_controller(controller)
{
    init();
}

MessageBubble::MessageBubble(const QJsonObject &message, bool group, const QString &me,
                             BubbleController::ActionHandler onAction, QWidget *parent)
    : QWidget(parent), m_message(message)
{
    // The controller is parented to the bubble, so it lives exactly as long as the bubble does.
    m_controller = new BubbleController(me, group, this);
    m_controller->setActionHandler(std::move(onAction));
    // The bubble's own copy is the record: what it learns is written into it.
    m_controller->setRecords([this](const QString &) { return m_message; },
                             [this](const QString &, const QString &key, const QJsonValue &value) {
                                 // The reader ignores the id and always returns the bubble's
                                 // current message, so whatever the controller writes here is seen
                                 // on its next read. These writes do not call relayout.
                                 m_message.insert(key, value);
                             });
    init();
}

void MessageBubble::init()
{
    setObjectName(QStringLiteral("bubble:") + id());
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // When the timer fires, m_held is set so that the release that follows is not taken as a tap.
    m_hold.setSingleShot(true);
    m_hold.setInterval(kHoldMs);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        m_held = true;
        if (m_controller)
            m_controller->openMenu(m_message, mapToGlobal(m_pressPos));
    });
    if (m_controller)
        connect(m_controller, &BubbleController::changed, this, &MessageBubble::refresh);
    // A language change calls relayout because the spoken text and the text widths depend on the
    // language.
    connect(AppLang::instance(), &AppLang::languageChanged, this, &MessageBubble::relayout);
    // Only colours depend on the theme, so a plain repaint is enough and the cached layout stays.
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this, [this] { update(); });
    relayout();
}

QString MessageBubble::id() const
{
    return message_kinds::idOf(m_message);
}

bool MessageBubble::deleted() const
{
    return message_kinds::isDeleted(m_message);
}

bool MessageBubble::delMark() const
{
    return message_kinds::hasDelMark(m_message);
}

QString MessageBubble::text() const
{
    return message_kinds::textOf(m_message);
}

void MessageBubble::setMessage(const QJsonObject &message)
{
    // An equal message returns here, so a change signal that yields the same object costs no
    // relayout.
    if (message == m_message)
        return;
    m_message = message;
    if (m_controller)
        m_controller->recordChanged(m_message);
    relayout();
}

void MessageBubble::refresh(const QString &id)
{
    // Every bubble of the screen receives every changed signal; this id check leaves the others
    // out. update() still runs when setMessage found nothing new, so media state such as playback
    // progress repaints.
    if (id != this->id())
        return;
    if (m_controller)
        setMessage(m_controller->current(m_message));
    update();
}

bubble_paint::Env MessageBubble::envFor(int width) const
{
    bubble_paint::Env env;
    env.width = width;
    env.windowWidth = window()->width();
    env.direction = layoutDirection();
    env.font = font();
    return env;
}

const bubble_paint::BubbleLayout &MessageBubble::bubbleLayout() const
{
    const int windowWidth = window()->width();
    // The cache key is the widget width plus the window width, because Env carries both. For
    // example, the window growing from 800 to 900 while the bubble stays 360 wide still rebuilds
    // the layout. Font and direction changes are not part of the key; they reach here through
    // relayout, which resets m_layout.
    if (!m_layout || m_layoutWidth != width() || m_layoutWindow != windowWidth) {
        const auto look = m_controller ? m_controller->lookOf(m_message) : bubble_logic::BubbleLook{};
        m_layout = std::make_unique<bubble_paint::BubbleLayout>(look, m_message, envFor(width()));
        m_layoutWidth = width();
        m_layoutWindow = windowWidth;
    }
    return *m_layout;
}

void MessageBubble::relayout()
{
    m_layout.reset();
    if (m_controller) {
        const auto look = m_controller->lookOf(m_message);
        setAccessibleName(bubble_logic::spokenText(look, m_message));
        // A message that opens or plays something on Enter is a button; a text only reads.
        const bool acts = bubble_paint::mainPartOf(look) != bubble_paint::Part::None;
        tk::setAccessibleRole(this, acts ? QAccessible::Button : QAccessible::StaticText);
        // Pressed by a screen reader, it opens or plays as Enter does.
        tk::setAccessiblePress(this, acts ? std::function<void()>([this] {
            if (m_controller)
                m_controller->activate(m_message);
        })
                                          : std::function<void()>());
    }
    updateGeometry();
    update();
}

int MessageBubble::heightForWidth(int width) const
{
    if (!m_controller)
        return 0;
    // This goes through the static heightOf with the candidate width, so asking the height for
    // many widths builds no cached layout.
    return bubble_paint::BubbleLayout::heightOf(m_controller->lookOf(m_message), m_message, envFor(width));
}

QSize MessageBubble::sizeHint() const
{
    // Before the first resize the width is 0, so 360 stands in as the width for the hint.
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

QSize MessageBubble::minimumSizeHint() const
{
    // A zero minimum lets the parent layout narrow the bubble freely; the height always follows
    // heightForWidth.
    return {0, 0};
}

void MessageBubble::paintEvent(QPaintEvent *)
{
    if (!m_controller)
        return;
    QPainter p(this);
    const auto &layout = bubbleLayout();
    const auto media = m_controller->mediaOf(layout.look(), m_message, devicePixelRatioF());
    // The focus ring is drawn only when the focus came from the keyboard, not from a click.
    layout.paint(&p, rect(), media, hasFocus() && m_keyboardFocus);
}

void MessageBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_layout.reset();
}

void MessageBubble::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::LanguageChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::FontChange: relayout(); break;
    default: break;
    }
}

void MessageBubble::mousePressEvent(QMouseEvent *event)
{
    // Any press hides the keyboard focus ring, whatever the button.
    m_keyboardFocus = false;
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressPos = event->position().toPoint();
    m_held = false;
    // The hold timer starts only on a hit part, so a press on empty space can become neither a tap
    // nor a hold.
    if (bubbleLayout().hitTest(m_pressPos).part != bubble_paint::Part::None)
        m_hold.start();
    event->accept();
}

void MessageBubble::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Leaving the slack stops the timer, and the release then counts as neither a tap nor a hold.
    // For example, a press at (10,10) moved to (15,14) is 9 away, which is more than 8, so it
    // stops.
    if (m_hold.isActive() && (pos - m_pressPos).manhattanLength() > kMoveSlack)
        m_hold.stop();
    const auto part = bubbleLayout().hitTest(pos).part;
    // The Bubble part counts as a hit for the hold and the menu, but only the parts inside it get
    // the hand cursor.
    const bool tappable = part != bubble_paint::Part::None && part != bubble_paint::Part::Bubble;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MessageBubble::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // A tap is a release while the timer still runs: within 500 ms of the press and without
    // leaving the slack.
    const bool tap = m_hold.isActive();
    m_hold.stop();
    // A hold opened the menu already: its release is not a tap.
    if (!tap || m_held || !m_controller)
        return;
    const auto hit = bubbleLayout().hitTest(event->position().toPoint());
    m_controller->tap(m_message, hit);
}

void MessageBubble::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_controller)
        return;
    const auto &layout = bubbleLayout();
    QPoint at = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard there is no pointer position, so the menu opens at the centre of the
        // bubble. A right click on empty space leaves the event unaccepted.
        at = layout.bubbleRect().center();
    } else if (layout.hitTest(at).part == bubble_paint::Part::None) {
        return;
    }
    // This stops a left-button hold in progress, so it cannot open a second menu.
    m_hold.stop();
    m_controller->openMenu(m_message, mapToGlobal(at));
    event->accept();
}

void MessageBubble::keyPressEvent(QKeyEvent *event)
{
    m_keyboardFocus = true;
    if (!m_controller)
        return QWidget::keyPressEvent(event);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        // Accepted here, so the platform sends no context menu event after it.
        m_controller->openMenu(m_message, mapToGlobal(bubbleLayout().bubbleRect().center()));
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: m_controller->activate(m_message); break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // When the main part is not Play, the arrows go to the base class, which keeps focus
        // navigation working.
        if (bubbleLayout().mainPart() != bubble_paint::Part::Play)
            return QWidget::keyPressEvent(event);
        // In a right-to-left row the arrows swap meaning. Right gives (true != false), which seeks
        // +5000 ms in left-to-right; in right-to-left it gives (true != true), which seeks -5000
        // ms.
        m_controller->seekBy(m_message, (event->key() == Qt::Key_Right) != rtl ? kKeyStepMs : -kKeyStepMs);
        break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void MessageBubble::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Only Tab and Backtab turn the ring on; other focus reasons keep the flag as it was, and a
    // mouse press has already cleared it.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_keyboardFocus = true;
    update();
}

void MessageBubble::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
