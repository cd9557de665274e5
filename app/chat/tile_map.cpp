/*
 * Draws a tile map for a camera made of a centre and a fractional zoom; moveTo keeps the zoom
 * within its limits, the latitude within the map and the longitude wrapped. paintEvent takes the
 * integer zoom below the camera's, enlarges its tiles by the fraction and calls paintTile for each
 * tile that meets the widget. paintTile draws the cached image, or a cut from a coarser cached
 * one, and asks the shared loader for a missing tile, whose arrival repaints. Pointer, wheel,
 * pinch and key input all end in panBy or zoomBy, which work in world pixels through tile_math and
 * finish in moveTo, which emits cameraChanged.
 */
#include "chat/tile_map.h"

#include "chat/tile_math.h"
#include "core/i18n.h"
#include "core/map_config.h"
#include "widgets/image_loader.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

using location_widgets::LatLng;
using tile_math::kTileSize;

TileMap::TileMap(QWidget *parent) : QWidget(parent), m_centre{20.5937, 78.9629}, m_template(map_config::tileUrlTemplate())
{
    setObjectName(QStringLiteral("tileMap"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(i18n::tr(QStringLiteral("Map")));
    setAccessibleDescription(i18n::tr(QStringLiteral("Drag or use the arrow keys to move, + and - to zoom")));
    setUrlTemplate(map_config::tileUrlTemplate());
}

void TileMap::setUrlTemplate(const QString &urlTemplate)
{
    m_template = urlTemplate;
    // The tile server wants to know who asks.
    const QString prefix = urlTemplate.left(urlTemplate.indexOf(QLatin1Char('{')));
    if (!prefix.isEmpty())
        ImageLoader::instance()->setHeadersFor(prefix, {{"User-Agent", map_config::kTileUserAgent}});
    update();
}

void TileMap::moveTo(const LatLng &centre, double zoom)
{
    // moveTo is the one place the camera is limited: the zoom to kMinZoom..kMaxZoom, the latitude
    // to the square world and the longitude wrapped.
    m_zoom = std::clamp(zoom, double(tile_math::kMinZoom), double(tile_math::kMaxZoom));
    m_centre = {std::clamp(centre.latitude, -tile_math::kMaxLatitude, tile_math::kMaxLatitude),
                tile_math::wrapLongitude(centre.longitude)};
    update();
    // Emitted on every call, even when the clamped camera equals the old one.
    emit cameraChanged(m_centre, m_zoom);
}

void TileMap::panBy(QPointF delta)
{
    // The centre moves against the hand in world pixels: a delta of (100, 0) takes 100 from the
    // centre's world x.
    const QPointF at = tile_math::project(m_centre, m_zoom) - delta;
    // unproject wraps x and holds y inside the world, and moveTo clamps the latitude. Panning past
    // the top or bottom edge therefore stops there, while panning past the antimeridian goes
    // round.
    moveTo(tile_math::unproject(at, m_zoom), m_zoom);
}

void TileMap::zoomBy(double steps, std::optional<QPointF> around)
{
    const double zoom = std::clamp(m_zoom + steps, double(tile_math::kMinZoom), double(tile_math::kMaxZoom));
    // At a zoom limit nothing moves and no cameraChanged is emitted.
    if (zoom == m_zoom)
        return;
    const QPointF middle(width() / 2.0, height() / 2.0);
    const QPointF anchor = around.value_or(middle);
    // The point under the anchor stays under it.
    const QPointF anchorWorld = tile_math::project(m_centre, m_zoom) + (anchor - middle);
    // Each zoom step doubles world pixels. Going from zoom 4 to 5 multiplies the anchor's world
    // position by 2; a half step multiplies it by about 1.41.
    const QPointF scaled = anchorWorld * std::exp2(zoom - m_zoom);
    // The new centre is the scaled anchor less the anchor's offset from the middle, so the same
    // ground stays under the anchor.
    moveTo(tile_math::unproject(scaled - (anchor - middle), zoom), zoom);
}

void TileMap::paintTile(QPainter &p, int z, int x, int y, const QRectF &target)
{
    const QString address = tile_math::tileAddress(m_template, z, x, y);
    if (address.isEmpty())
        return;
    auto *loader = ImageLoader::instance();
    // The cache is looked up with the same key form that load() uses below, so a tile that has
    // arrived is found here.
    if (const auto image = loader->cached({address, {}}); image && !image->isNull()) {
        p.drawImage(target, *image);
        return;
    }
    // A coarser tile that is here already stands in until this one arrives.
    for (int up = 1; up <= 4 && z - up >= 0; ++up) {
        const int scale = 1 << up;
        const int px = int(std::floor(double(x) / scale));
        const int py = int(std::floor(double(y) / scale));
        const QString parent = tile_math::tileAddress(m_template, z - up, px, py);
        if (const auto image = loader->cached({parent, {}}); image && !image->isNull()) {
            const int cells = scale;
            // x is wrapped first so a tile with negative x, left of the antimeridian, still picks
            // the right cell of its parent.
            const int wrappedX = ((x % (1 << z)) + (1 << z)) % (1 << z);
            const double part = double(image->width()) / cells;
            // The child covers one of scale by scale cells of the parent. One level up, tile (13,
            // 6) takes the right half across and the top half down, each part half the parent's
            // width.
            const QRectF source((wrappedX % cells) * part, (y % cells) * part, part, part);
            p.drawImage(target, *image, source);
            break;
        }
    }
    // Unknown, or arrived once and gone from the memory cache since: ask (again).
    const ImageLoader::State state = loader->state(address);
    if (state != ImageLoader::State::Loading && state != ImageLoader::State::Failed) {
        ++m_requests;
        // Each arrival triggers a repaint, which then finds the tile in the cache.
        loader->load({address, {}}, this, [this](const QImage &) { update(); });
    }
}

void TileMap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFFE8E8E8));
    // Tiles come from the integer zoom below the camera's and are drawn larger by the fraction: at
    // zoom 4.5, zoom 4 tiles are drawn about 362 pixels wide.
    const int z = int(std::floor(m_zoom));
    const double scale = std::exp2(m_zoom - z); // drawn size of one tile over 256
    const double tile = kTileSize * scale;
    const QPointF centre = tile_math::project(m_centre, z) * scale;
    const QPointF origin = centre - QPointF(width() / 2.0, height() / 2.0); // world pixel at the top left
    const int firstX = int(std::floor(origin.x() / tile));
    // Rows are held inside the world (0 to 2^z - 1), since there is nothing above or below it.
    // Columns are not held, because tileAddress wraps them and the world repeats sideways.
    const int firstY = std::max(0, int(std::floor(origin.y() / tile)));
    const int lastX = int(std::floor((origin.x() + width()) / tile));
    const int lastY = std::min((1 << z) - 1, int(std::floor((origin.y() + height()) / tile)));
    // Smooth scaling is used only when tiles are scaled; at an integer zoom they are drawn at
    // their own size.
    p.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0);
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            const QRectF target(x * tile - origin.x(), y * tile - origin.y(), tile, tile);
            paintTile(p, z, x, y, target);
        }
    }
    drawPin(p);

    // The attribution stays at the lower right, whatever the direction.
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    const QString credit = QStringLiteral("© OpenStreetMap contributors");
    const QFontMetrics fm(f);
    // A box 10 pixels wider and 4 higher than the text, set flush with the widget's lower right
    // corner.
    const QRect box(width() - fm.horizontalAdvance(credit) - 10, height() - fm.height() - 4,
                    fm.horizontalAdvance(credit) + 10, fm.height() + 4);
    p.fillRect(box, QColor(255, 255, 255, 200));
    p.setPen(QColor(0xFF333333));
    p.drawText(box, Qt::AlignCenter, credit);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void TileMap::drawPin(QPainter &p)
{
    // 40 high, its tip at the centre.
    const QPointF tip(width() / 2.0, height() / 2.0);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pin;
    const double r = 12;
    const QPointF head(tip.x(), tip.y() - 28);
    pin.moveTo(tip);
    pin.cubicTo(tip.x() - 4, tip.y() - 10, head.x() - r, head.y() + 8, head.x() - r, head.y());
    // The arc runs from the head's left side over the top to its right side, and the mirrored
    // curve then closes the outline back at the tip.
    pin.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 180, -180);
    pin.cubicTo(head.x() + r, head.y() + 8, tip.x() + 4, tip.y() - 10, tip.x(), tip.y());
    p.setPen(QPen(QColor(0xFF8E1B1B), 1.2));
    p.setBrush(QColor(0xFFE53935));
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(head, 4.5, 4.5);
}

void TileMap::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    // A press of any button takes focus so the keys work after a click; only the left button
    // starts a drag.
    setFocus(Qt::MouseFocusReason);
}

void TileMap::mouseMoveEvent(QMouseEvent *event)
{
    // Without a left-button press there is no drag, so plain hover moves do nothing.
    if (!m_dragFrom)
        return;
    const QPoint now = event->position().toPoint();
    panBy(QPointF(now - *m_dragFrom));
    m_dragFrom = now;
}

void TileMap::mouseReleaseEvent(QMouseEvent *)
{
    // A release of any button ends the drag.
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
}

void TileMap::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / 120.0;
    // Each 120-unit notch is one zoom step around the pointer. The zoom is fractional, so smaller
    // deltas, such as a trackpad's, zoom by part of a step.
    if (steps != 0)
        zoomBy(steps, event->position());
    event->accept();
}

void TileMap::keyPressEvent(QKeyEvent *event)
{
    const double step = 80;
    switch (event->key()) {
    case Qt::Key_Left:
        panBy({step, 0});
        break;
    case Qt::Key_Right:
        panBy({-step, 0});
        break;
    case Qt::Key_Up:
        panBy({0, step});
        break;
    case Qt::Key_Down:
        panBy({0, -step});
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Keys zoom by whole steps around the middle of the widget.
        zoomBy(1);
        break;
    case Qt::Key_Minus:
        zoomBy(-1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool TileMap::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The pinch's value, doubled, is taken as zoom steps around the gesture's position;
            // the event is consumed here.
            zoomBy(gesture->value() * 2, gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}
