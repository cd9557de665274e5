/*
 * Keeps a round jump-to-newest button floating in the lower trailing corner of a scroll area's
 * viewport. The constructor connects the vertical scroll bar's value and range signals to
 * follow(), and the event filter sends the list's resize and direction events there too. follow()
 * both places the button and decides whether it shows. paintEvent draws the circle, the focus ring
 * and the icon; the click itself is left to the button's clicked signal.
 */
#include "chat/newest_button.h"

#include "core/i18n.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int kSize = 44;
constexpr int kMargin = 14;
constexpr int kIcon = 26;
} // namespace

NewestButton::NewestButton(QAbstractScrollArea *list) : QAbstractButton(list), m_list(list), m_watched(list)
{
    setObjectName(QStringLiteral("newestButton"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    onLanguageChange(this, [this] { tk::setTip(this, i18n::tr(QStringLiteral("Newest messages"))); });
    const QScrollBar *bar = list->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &NewestButton::follow);
    connect(bar, &QScrollBar::rangeChanged, this, &NewestButton::follow);
    list->installEventFilter(this);
    // Starts hidden. The first scroll, range change or resize of the list runs follow(), which
    // shows the button only when the end is far.
    hide();
}

bool NewestButton::eventFilter(QObject *watched, QEvent *event)
{
    // A resize moves the viewport's corner and a direction change swaps the trailing side, but
    // neither moves the scroll bar, so the button is placed again here.
    if (watched == m_watched &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        follow();
    return QAbstractButton::eventFilter(watched, event);
}

void NewestButton::follow()
{
    if (!m_list)
        return;
    const QScrollBar *bar = m_list->verticalScrollBar();
    const QRect area = m_list->viewport()->geometry();
    // Far means more than one viewport height of content lies below. With maximum 5000, value 3000
    // and a 600 high viewport, 2000 > 600, so the button shows.
    const bool far = bar->maximum() - bar->value() > area.height();
    // QRect::right() is left + width - 1, hence the + 1, so the gap to the edge is exactly
    // kMargin.
    const int x = m_list->isRightToLeft() ? area.left() + kMargin : area.right() - kMargin - width() + 1;
    move(x, area.bottom() - kMargin - height() + 1);
    // Placement runs on every call, but visibility and stacking change only when the far state
    // flips.
    if (far == isVisible())
        return;
    // Pressed from the keyboard it goes with the end in view: the keyboard stays in the list.
    if (!far && hasFocus())
        m_list->setFocus(Qt::OtherFocusReason);
    setVisible(far);
    // The viewport is also a child of the list, so raise() keeps the button stacked above it.
    raise();
}

void NewestButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const tk::Theme &theme = tk::currentTheme();
    // Inset by 2 so the 1 pixel border, and the 2 pixel focus ring drawn inside it, stay within
    // the widget.
    const QRectF round = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(theme.divider, 1));
    p.setBrush(isDown() ? theme.scheme.surfaceVariant : theme.scheme.surface);
    p.drawEllipse(round);
    if (hasFocus()) {
        p.setPen(QPen(theme.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(round.adjusted(1, 1, -1, -1));
    }
    const QRectF icon(round.center().x() - kIcon / 2.0, round.center().y() - kIcon / 2.0, kIcon, kIcon);
    // An empty source rectangle draws the whole pixmap, scaled into the centred icon square.
    p.drawPixmap(icon, tk::iconPixmap(QStringLiteral("expand_more"), theme.icon, kIcon, devicePixelRatioF()),
                 QRectF());
}
