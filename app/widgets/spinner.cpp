/*
 * Draws the busy mark. paintSpinner strokes three quarters of a circle, starting at an angle set
 * by turn. Spinner advances that turn with a timer that runs only while the widget is shown,
 * repainting at each tick.
 */
#include "widgets/spinner.h"

#include "toolkit/theme.h"

#include <QPainter>

void paintSpinner(QPainter *painter, const QRectF &rect, const QColor &colour, double turn)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The pen is a tenth of the width but never thinner than 2, so a 32-pixel spinner gets a
    // 3.2-pixel pen.
    QPen pen(colour, std::max(2.0, rect.width() / 10));
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Moving the arc half the pen width inward keeps the whole stroke inside rect.
    const double inset = pen.widthF() / 2;
    painter->drawArc(rect.adjusted(inset, inset, -inset, -inset), static_cast<int>(-turn * 360 * 16),
                     270 * 16);
    painter->restore();
}

Spinner::Spinner(int diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter)
{
    setObjectName(QStringLiteral("spinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(diameter, diameter);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Steps of 0.05 every 50 ms make about one revolution a second, wrapping back to 0.
        m_turn = m_turn + 0.05 >= 1 ? 0 : m_turn + 0.05;
        update();
    });
}

void Spinner::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

QSize Spinner::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSpinner(&p, QRectF(rect()), m_colour.isValid() ? m_colour : tk::currentTheme().scheme.primary,
                 m_turn);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
