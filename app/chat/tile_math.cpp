/*
 * Converts between latitude/longitude and world pixels of a Web-Mercator square at a fractional
 * zoom. It also wraps longitudes, formats a centre as location text and fills tile address
 * templates. project and unproject undo each other within the shown latitudes; x wraps at the
 * world's sides and y is clamped at its top and bottom.
 */
#include "chat/tile_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tile_math {

double worldSize(double zoom)
{
    // Zoom 0 is one 256 pixel tile and each zoom step doubles it, so zoom 2 is 1024 pixels and
    // zoom 2.5 about 1448.
    return kTileSize * std::exp2(zoom);
}

QPointF project(const location_widgets::LatLng &point, double zoom)
{
    const double size = worldSize(zoom);
    const double lat = std::clamp(point.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (point.longitude + 180.0) / 360.0 * size;
    // Mercator y: latitude 0 gives ln(1) = 0 and so half the world, while kMaxLatitude lands at
    // about 0, the top edge.
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

location_widgets::LatLng unproject(QPointF pixels, double zoom)
{
    const double size = worldSize(zoom);
    // y is clamped to the world so the latitude stays within about ±kMaxLatitude.
    const double y = std::clamp(pixels.y(), 0.0, size);
    const double n = std::numbers::pi * (1.0 - 2.0 * y / size);
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    const double lon = wrapLongitude(pixels.x() / size * 360.0 - 180.0);
    return {lat, lon};
}

double wrapLongitude(double longitude)
{
    // NaN and infinities become 0 rather than spreading through fmod.
    if (!std::isfinite(longitude))
        return 0;
    if (longitude >= -180.0 && longitude <= 180.0)
        return longitude;
    // Example: 190 + 180 = 370, fmod gives 10, minus 180 gives -170. For -190, fmod gives -10,
    // plus 360 is 350, minus 180 is 170.
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

QString locationMessage(const location_widgets::LatLng &centre)
{
    const double lat = std::isfinite(centre.latitude) ? std::clamp(centre.latitude, -90.0, 90.0) : 0.0;
    const double lon = wrapLongitude(centre.longitude);
    return QStringLiteral("[loc]") + QString::number(lat, 'f', 6) + QLatin1Char(',') + QString::number(lon, 'f', 6);
}

QString tileAddress(const QString &urlTemplate, int zoom, int x, int y)
{
    const int count = 1 << zoom;
    if (y < 0 || y >= count)
        return {};
    // Negative x wraps as well: at zoom 2, with 4 columns, x = -1 becomes 3 and x = 5 becomes 1.
    const int wrappedX = ((x % count) + count) % count;
    QString address = urlTemplate;
    address.replace(QLatin1String("{z}"), QString::number(zoom));
    address.replace(QLatin1String("{x}"), QString::number(wrappedX));
    address.replace(QLatin1String("{y}"), QString::number(y));
    return address;
}

} // namespace tile_math
