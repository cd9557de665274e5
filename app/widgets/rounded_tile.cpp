#include "widgets/rounded_tile.h"

#include <QCache>
#include <QHashFunctions>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

namespace rounded_tile {

namespace {

// A few looks at a few window widths: a cell of 200 px at twice the pixels is 640 KB.
constexpr qint64 kCacheBytes = 4 * 1024 * 1024;

/// What a tile is made from; a paint asks for one per cell, so the key is cheap to build.
struct Key {
    int width, height;
    qreal dpr;
    QRgb fill, line;
    qreal lineWidth, radius, inset;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.dpr, k.fill, k.line, k.lineWidth, k.radius, k.inset);
}

QImage make(QSize size, const Shape &shape, qreal dpr)
{
    QImage image((QSizeF(size) * dpr).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(shape.inset, shape.inset, -shape.inset, -shape.inset);
    if (shape.fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(box, shape.radius, shape.radius);
        p.fillPath(path, shape.fill);
    }
    if (shape.line.alpha() > 0 && shape.lineWidth > 0) {
        p.setPen(QPen(shape.line, shape.lineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, shape.radius, shape.radius);
    }
    return image;
}

} // namespace

QImage tile(QSize size, const Shape &shape, qreal dpr)
{
    static QCache<Key, QImage> cache(kCacheBytes);
    const Key key{size.width(), size.height(), dpr, shape.fill.rgba(), shape.line.rgba(), shape.lineWidth, shape.radius, shape.inset};
    if (const QImage *made = cache.object(key))
        return *made;
    const QImage image = make(size, shape, dpr);
    cache.insert(key, new QImage(image), image.sizeInBytes());
    return image;
}

void paint(QPainter *p, const QRect &rect, const Shape &shape)
{
    if (rect.isEmpty())
        return;
    const qreal dpr = p->device()->devicePixelRatioF();
    const QImage image = tile(rect.size(), shape, dpr);
    // A tile as many pixels as it covers is copied; the raster engine only does that with
    // smooth scaling off (with it on, it fills the rectangle span by span, threads and all).
    const bool copied = qFuzzyCompare(rect.width() * dpr, qreal(image.width())) &&
                        qFuzzyCompare(rect.height() * dpr, qreal(image.height()));
    const bool smooth = p->testRenderHint(QPainter::SmoothPixmapTransform);
    if (copied && smooth)
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->drawImage(QPointF(rect.topLeft()), image);
    if (copied && smooth)
        p->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

} // namespace rounded_tile
