/*
 * Shows one image scaled to fit the widget, then multiplied by a user zoom and offset by a pan
 * held as the image centre's distance from the view centre. imageRect() turns fitScale, m_zoom and
 * m_pan into the drawn rectangle. Changes of the zoom range, zoom, pan or size go through
 * clampPan, so the pan stays within the room the zoomed image has. The wheel, a double click and
 * +/- zoom around a point through zoomBy; drags and arrow keys move the picture through panBy.
 */
#include "chat/pan_zoom_view.h"

#include "toolkit/accessibility.h"
#include "toolkit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

PanZoomView::PanZoomView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panZoomView"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    tk::setAccessibleRole(this, QAccessible::Graphic);
}

void PanZoomView::setImage(const QImage &image)
{
    m_image = image;
    reset();
}

void PanZoomView::setZoomRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    // Narrowing the range pulls the current zoom inside it. A smaller zoom may leave less room to
    // pan, so the pan is clamped again.
    m_zoom = std::clamp(m_zoom, m_min, m_max);
    clampPan();
    update();
}

void PanZoomView::reset()
{
    // Zoom 1 is the fitted size unless the range excludes it: with a range of 1.5 to 6, the reset
    // zoom is 1.5.
    m_zoom = std::clamp(1.0, m_min, m_max);
    m_pan = {};
    update();
}

double PanZoomView::fitScale() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return 1;
    // The smaller ratio makes the whole image fit: a 2000 by 1000 image in a 400 by 400 view gives
    // min(0.2, 0.4) = 0.2.
    return std::min(width() / double(m_image.width()), height() / double(m_image.height()));
}

QRectF PanZoomView::imageRect() const
{
    if (m_image.isNull())
        return {};
    const double s = fitScale() * m_zoom;
    const QSizeF size(m_image.width() * s, m_image.height() * s);
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_pan;
    return {centre - QPointF(size.width() / 2, size.height() / 2), size};
}

void PanZoomView::clampPan()
{
    const QRectF r = imageRect();
    if (r.isNull())
        return;
    // A side larger than the view may move until its edge meets the view's; a smaller
    // side stays centred.
    const double roomX = std::max(0.0, (r.width() - width()) / 2);
    const double roomY = std::max(0.0, (r.height() - height()) / 2);
    m_pan.setX(std::clamp(m_pan.x(), -roomX, roomX));
    m_pan.setY(std::clamp(m_pan.y(), -roomY, roomY));
}

void PanZoomView::zoomBy(double factor, QPointF anchor)
{
    const double zoom = std::clamp(m_zoom * factor, m_min, m_max);
    // The ratio actually applied after clamping. At the maximum zoom it is 1 and the pan is
    // unchanged.
    const double applied = zoom / m_zoom;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The picture's centre moves away from (or towards) the anchor by the applied factor.
    const QPointF fromAnchor = centre + m_pan - anchor;
    // Example: with the picture's centre 100 right of the anchor and applied 2, the centre ends
    // 200 right of it, so the point under the anchor stays put.
    m_pan = anchor + fromAnchor * applied - centre;
    m_zoom = zoom;
    clampPan();
    update();
}

void PanZoomView::panBy(QPointF delta)
{
    m_pan += delta;
    clampPan();
    update();
}

void PanZoomView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull())
        p.drawImage(imageRect(), m_image);
    // No focus frame is drawn while dragging; the release calls update() to bring it back.
    if (hasFocus() && m_dragging == false) {
        QPen pen(tk::currentTheme().scheme.primary, 2);
        p.setPen(pen);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void PanZoomView::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120 units, and each notch zooms by 1.2. Two notches give 1.44, and one
    // notch back gives 1/1.2.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.2, steps), event->position());
    event->accept();
}

void PanZoomView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void PanZoomView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        // Pans by the move since the last event, then restarts from here, so each bit of movement
        // is counted once.
        panBy(event->position() - m_dragFrom);
        m_dragFrom = event->position();
    }
}

void PanZoomView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        update();
    }
}

void PanZoomView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // When zoomed in beyond the fit, a double click returns to it. Otherwise it doubles the zoom
    // around the pointer, within the range.
    if (m_zoom > 1)
        reset();
    else
        zoomBy(2, event->position());
}

void PanZoomView::keyPressEvent(QKeyEvent *event)
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    constexpr double kStep = 40;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoomBy(1.25, centre); break;
    case Qt::Key_Minus: zoomBy(1 / 1.25, centre); break;
    case Qt::Key_0: reset(); break;
    // Arrow keys move the picture the opposite way, which reveals more of the side the arrow
    // points to.
    case Qt::Key_Left: panBy({kStep, 0}); break;
    case Qt::Key_Right: panBy({-kStep, 0}); break;
    case Qt::Key_Up: panBy({0, kStep}); break;
    case Qt::Key_Down: panBy({0, -kStep}); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void PanZoomView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size changes the fit scale and the room to pan, so the pan is clamped again.
    clampPan();
}
