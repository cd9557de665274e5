#pragma once
// The geometry of cropping a picture under a fixed frame: the frame's size in the free
// space, the scale at which the picture covers it, the picture's move and zoom (kept so
// that the picture always covers the frame), and the output's size. Pure: QtCore and
// QtGui value types only.

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace crop_logic {

/// The frame in free space W × H: w = W − 40, h = w / aspect; when h > H − 100 the
/// height is H − 100 and the width aspect × h. Never negative.
QSizeF frameSize(QSizeF space, double aspect);
/// The scale at which the picture covers the frame: the larger of w / pw and h / ph.
double coverScale(QSizeF frame, QSizeF picture);

/// Where the picture stands in the frame: drawn at the cover scale, then zoomed by zoom
/// (1 to 6) and moved so its corner is at offset (frame coordinates).
struct Placement {
    QPointF offset;
    double zoom = 1;
};

inline constexpr double kMinZoom = 1;
inline constexpr double kMaxZoom = 6;

/// The picture centred in the frame at zoom 1.
Placement centred(QSizeF frame, QSizeF picture);
/// p moved back so the picture covers the whole frame (zoom kept within 1 to 6).
Placement clamped(Placement p, QSizeF frame, QSizeF picture);
/// p moved by delta (frame coordinates), kept covering.
Placement panned(Placement p, QPointF delta, QSizeF frame, QSizeF picture);
/// p zoomed by factor around anchor (frame coordinates), zoom within 1 to 6, kept covering.
Placement zoomed(Placement p, double factor, QPointF anchor, QSizeF frame, QSizeF picture);
/// The picture's rectangle in frame coordinates.
QRectF pictureRect(const Placement &p, QSizeF frame, QSizeF picture);

/// The output: outWidth wide, outWidth / aspect high (rounded).
QSize outputSize(double aspect, int outWidth);

} // namespace crop_logic
