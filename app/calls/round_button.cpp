/*
 * Paints a call control as a circle with an icon and a caption, leaving a margin of kFocusRing for
 * the focus ring. sizeHint and circle share that margin: the circle sits kFocusRing below the top,
 * centred across the width, and the caption sits under it. setCaption stores the English text, and
 * retranslate shows its translation, again after every language change. hitButton limits presses
 * to the circle and the band below it, and Enter or Return clicks like Space.
 */
#include "calls/round_button.h"

#include "core/i18n.h"
#include "toolkit/icons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCaptionGap = 8;
constexpr int kCaptionPixelSize = 12;
constexpr int kFocusRing = 3;
constexpr int kSidePadding = 6;

QFont captionFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(kCaptionPixelSize);
    return f;
}

} // namespace

RoundButton::RoundButton(int radius, int iconSize, QWidget *parent)
    : QAbstractButton(parent), m_radius(radius), m_iconSize(iconSize), m_fill(Qt::white),
      m_iconColor(Qt::white)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(AppLang::instance(), &AppLang::languageChanged, this, &RoundButton::retranslate);
}

void RoundButton::setCaption(const QString &english)
{
    if (english == m_caption)
        return;
    m_caption = english;
    retranslate();
}

void RoundButton::retranslate()
{
    const QString shown = i18n::tr(m_caption);
    setText(shown);
    setAccessibleName(shown);
    updateGeometry();
    update();
}

void RoundButton::setIconName(const QString &name)
{
    m_iconName = name;
    update();
}

void RoundButton::setColors(const QColor &fill, const QColor &iconColor)
{
    m_fill = fill;
    m_iconColor = iconColor;
    update();
}

QSize RoundButton::sizeHint() const
{
    const QFontMetrics fm(captionFont(font()));
    // A radius of 28 gives a 62 px diameter; the width is that or the caption's width plus 12,
    // whichever is larger.
    const int diameter = 2 * (m_radius + kFocusRing);
    const int width = qMax(diameter, fm.horizontalAdvance(text()) + 2 * kSidePadding);
    return {width, diameter + kCaptionGap + fm.height()};
}

QRectF RoundButton::circle() const
{
    return QRectF((width() - 2.0 * m_radius) / 2.0, kFocusRing, 2.0 * m_radius, 2.0 * m_radius);
}

bool RoundButton::hitButton(const QPoint &pos) const
{
    // The circle and its caption: a tap between two buttons presses neither.
    QPainterPath area;
    area.addEllipse(circle());
    // The band from the circle's bottom down is full width, so the caption area also counts as the
    // button.
    return area.contains(pos) || QRect(0, int(circle().bottom()), width(), height()).contains(pos);
}

void RoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = circle();
    QColor fill = m_fill;
    // Darkened by 15 percent while pressed, as press feedback.
    if (isDown())
        fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2));
        // The ring is drawn 2 px outside the circle on each side, inside the kFocusRing margin
        // that sizeHint reserved.
        p.drawEllipse(c.adjusted(-kFocusRing + 1, -kFocusRing + 1, kFocusRing - 1, kFocusRing - 1));
    }
    const QPixmap glyph = tk::iconPixmap(m_iconName, m_iconColor, m_iconSize, devicePixelRatioF());
    p.drawPixmap(QPointF(c.center().x() - m_iconSize / 2.0, c.center().y() - m_iconSize / 2.0), glyph);

    p.setFont(captionFont(font()));
    p.setPen(QColor(255, 255, 255, 220));
    // The two kFocusRing terms cancel, so the caption's top is kCaptionGap below the circle.
    const QRectF caption(0, c.bottom() + kFocusRing + kCaptionGap - kFocusRing, width(),
                         height() - c.bottom() - kCaptionGap);
    p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, text());
}

void RoundButton::keyPressEvent(QKeyEvent *event)
{
    // Enter and Return click directly; other keys, Space included, go to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void RoundButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The caption's metrics follow the font, so a font change must refresh the size hint.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
