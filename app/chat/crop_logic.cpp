#include "chat/crop_logic.h"

#include <algorithm>
#include <cmath>

namespace crop_logic {

QSizeF frameSize(QSizeF space, double aspect)
{
    if (!(aspect > 0))
        return {};
    double w = std::max(0.0, space.width() - 40);
    double h = w / aspect;
    const double maxH = std::max(0.0, space.height() - 100);
    if (h > maxH) {
        h = maxH;
        w = aspect * h;
    }
    return {w, h};
}

double coverScale(QSizeF frame, QSizeF picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1;
    return std::max(frame.width() / picture.width(), frame.height() / picture.height());
}

Placement centred(QSizeF frame, QSizeF picture)
{
    const double s = coverScale(frame, picture);
    return {QPointF(-(picture.width() * s - frame.width()) / 2, -(picture.height() * s - frame.height()) / 2),
            1};
}

Placement clamped(Placement p, QSizeF frame, QSizeF picture)
{
    p.zoom = std::clamp(p.zoom, kMinZoom, kMaxZoom);
    const double s = coverScale(frame, picture) * p.zoom;
    const double dw = picture.width() * s;
    const double dh = picture.height() * s;
    // The picture's left edge stays at or left of the frame's, its right edge at or right
    // of the frame's (and the same up and down): the frame never shows past the picture.
    p.offset.setX(std::clamp(p.offset.x(), std::min(0.0, frame.width() - dw), 0.0));
    p.offset.setY(std::clamp(p.offset.y(), std::min(0.0, frame.height() - dh), 0.0));
    return p;
}

Placement panned(Placement p, QPointF delta, QSizeF frame, QSizeF picture)
{
    p.offset += delta;
    return clamped(p, frame, picture);
}

Placement zoomed(Placement p, double factor, QPointF anchor, QSizeF frame, QSizeF picture)
{
    const double zoom = std::clamp(p.zoom * factor, kMinZoom, kMaxZoom);
    const double applied = zoom / p.zoom;
    // The picture point under the anchor stays under it.
    p.offset = anchor - (anchor - p.offset) * applied;
    p.zoom = zoom;
    return clamped(p, frame, picture);
}

QRectF pictureRect(const Placement &p, QSizeF frame, QSizeF picture)
{
    const double s = coverScale(frame, picture) * p.zoom;
    return {p.offset, QSizeF(picture.width() * s, picture.height() * s)};
}

QSize outputSize(double aspect, int outWidth)
{
    if (!(aspect > 0))
        return {};
    return {outWidth, static_cast<int>(std::lround(outWidth / aspect))};
}

} // namespace crop_logic
