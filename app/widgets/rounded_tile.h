#pragma once
// Rounded rectangles painted from a picture made once. The raster engine rasterises an
// antialiased path into spans, and Qt splits a shape of more than about a hundred spans (a
// rounded cell of a grid) into pieces for its shared thread pool: every fill wakes threads
// and waits for them. A grid repainted for its moving GIFs did that for every cell of every
// frame, more than half of the UI thread's time. A grid's cells are alike, so a shape is
// rasterised once per size and look and then copied, which costs a blit.

#include <QColor>
#include <QImage>
#include <QRect>

class QPainter;

namespace rounded_tile {

/// A rounded rectangle inset from a tile's edges, filled, outlined, or both.
struct Shape {
    QColor fill = Qt::transparent;
    QColor line = Qt::transparent; ///< the outline's colour; transparent: none
    qreal lineWidth = 1;
    qreal radius = 10;
    qreal inset = 0; ///< from each edge of the tile, in logical pixels
};

/// The tile of size (logical pixels) at dpr: shape drawn on transparency with antialiasing,
/// as a QPainter would draw it in a rectangle of that size. Kept in a small cache bounded
/// in bytes; safe on the UI thread only.
QImage tile(QSize size, const Shape &shape, qreal dpr);

/// Draws shape over rect (logical pixels) at the painter's device pixel ratio, from its tile.
void paint(QPainter *p, const QRect &rect, const Shape &shape);

} // namespace rounded_tile
