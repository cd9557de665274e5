/*
 * Shows the latest frame of one texture from a TextureRegistry. The view repaints whenever the
 * registry announces a frame for that id, scaling the image to cover the widget, centring it,
 * cropping the overflow and optionally mirroring it horizontally.
 */
#include "palvo/texture_view.h"

#include "palvo/textures.h"

#include <QPainter>

namespace palvo {

TextureView::TextureView(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills the whole rect with black before drawing, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TextureView::setTexture(TextureRegistry *registry, qint64 id)
{
    // The previous registry's connection is cut first; a null registry or id 0 leaves the view
    // black.
    disconnect(m_connection);
    m_registry = registry;
    m_id = id;
    if (registry) {
        m_connection = connect(registry, &TextureRegistry::frameAvailable, this, [this](qint64 frameId) {
            if (frameId == m_id)
                update();
        });
    }
    update();
}

void TextureView::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    update();
}

void TextureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage frame = m_registry && m_id ? m_registry->latestFrame(m_id) : QImage();
    if (frame.isNull() || width() <= 0 || height() <= 0)
        return;
    // Fill the area: scale to cover, centre, crop what overflows.
    const QSizeF target = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // Example: a 640×480 frame in a 400×400 widget scales to 533.3×400, so area.x is −66.7 and
    // about 67 pixels are cropped on each side.
    const QRectF area((width() - target.width()) / 2, (height() - target.height()) / 2, target.width(),
                      target.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_mirrored) {
        // Translating by the width and then flipping x mirrors the image around the vertical
        // centre line, keeping area inside the widget.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(area, frame);
}

} // namespace palvo
