/*
 * Supplies bubble colours for each theme and side, draws toolkit icons through a pixmap cache
 * shared by every caller, and draws pictures either cropped to cover a rectangle or fitted inside
 * it. drawIcon goes through iconOf, so each icon is drawn as a centred square at the painter
 * device's pixel ratio.
 */
#include "chat/bubble_style.h"

#include "toolkit/icons.h"

#include <QHash>
#include <QPainter>

#include <algorithm>

namespace bubble_paint::style {

Colours coloursFor(bool dark, bool mine)
{
    Colours c;
    c.bubble = mine ? (dark ? QColor(0xFF0E4D39) : QColor(0xFFD9F5CB))
                    : (dark ? QColor(0xFF1E262B) : QColor(Qt::white));
    c.text = dark ? QColor(0xFFE9EDEF) : QColor(0xFF111B21);
    c.grey = dark ? QColor(0xFF9AA8B1) : QColor(0xFF667781);
    c.green = dark ? QColor(0xFF2FC47A) : kGreen;
    c.shade = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14);
    c.system = dark ? QColor(0xFF1D282F) : QColor(0xFFE7F1F5);
    c.placeholder = dark ? QColor(0xFF2A3942) : QColor(0xFFDDE3E6);
    c.link = dark ? QColor(0xFF53BDEB) : QColor(0xFF027EB5);
    c.locationArea = dark ? QColor(0xFF1F3B2C) : QColor(0xFFDDF2E3);
    c.video = dark ? QColor(0xFF0B1215) : QColor(0xFF1F2C33);
    return c;
}

QPixmap iconOf(const QString &name, const QColor &colour, int size, qreal dpr)
{
    // Icons are drawn from SVG; a bubble list paints the same few many times a second.
    static QHash<QString, QPixmap> cache;
    // The key joins name, colour with alpha, size and ratio, so the same icon at another ratio or
    // shade is a separate entry.
    const QString key = name + QLatin1Char('/') + colour.name(QColor::HexArgb) + QLatin1Char('/') +
                        QString::number(size) + QLatin1Char('/') + QString::number(dpr);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QPixmap pixmap = tk::iconPixmap(name, colour, size, dpr);
    // Past 256 entries the whole cache is emptied rather than trimmed; later lookups refill it.
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

void drawIcon(QPainter *p, const QRect &rect, const QString &name, const QColor &colour)
{
    // The icon takes the largest centred square in rect: a 40×24 rect gives a 24-pixel square at
    // x+8.
    const int size = std::min(rect.width(), rect.height());
    const QRect square(rect.x() + (rect.width() - size) / 2, rect.y() + (rect.height() - size) / 2, size,
                       size);
    p->drawPixmap(square, iconOf(name, colour, size, p->device()->devicePixelRatioF()));
}

/// The picture drawn to cover rect (cut at the sides), or to fit inside it.
void drawPicture(QPainter *p, const QRect &rect, const QImage &image, bool cover)
{
    // A null image or empty rect draws nothing, which also keeps the scale below from dividing by
    // a zero size.
    if (image.isNull() || rect.isEmpty())
        return;
    const QSizeF size = image.size();
    if (cover) {
        // The larger ratio fills both sides, and source is the centred part of the image that maps
        // onto rect: an 800×400 image into 160×160 gives scale 0.4 and a 400×400 source starting
        // at x 200.
        const double scale = std::max(rect.width() / size.width(), rect.height() / size.height());
        const QSizeF part(rect.width() / scale, rect.height() / scale);
        const QRectF source(QPointF((size.width() - part.width()) / 2, (size.height() - part.height()) / 2),
                            part);
        p->drawImage(QRectF(rect), image, source);
    } else {
        // Fitting keeps the aspect and centres the result: 800×400 into 160×160 becomes 160×80
        // drawn at y+40.
        const QSizeF fitted = size.scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF(rect.x() + (rect.width() - fitted.width()) / 2,
                                    rect.y() + (rect.height() - fitted.height()) / 2),
                            fitted);
        p->drawImage(target, image);
    }
}

} // namespace bubble_paint::style
