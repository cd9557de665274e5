#pragma once
// The arithmetic of a Web-Mercator tile map (256-pixel tiles): a point to world pixels at
// a zoom and back, which tile covers what, and the address of a tile. Pure.

#include "chat/location_logic.h"

#include <QPointF>
#include <QString>

namespace tile_math {

inline constexpr int kTileSize = 256;
inline constexpr int kMinZoom = 2;
inline constexpr int kMaxZoom = 19;
/// The farthest north or south the map shows (the square world's edge).
inline constexpr double kMaxLatitude = 85.05112878;

/// The world's width and height in pixels at zoom.
double worldSize(double zoom);
/// The point's position in world pixels at zoom (x from the antimeridian eastwards, y from
/// the north edge); latitudes beyond the map's edge are held at it.
QPointF project(const location_widgets::LatLng &point, double zoom);
/// The point at world pixels; x beyond the world wraps round, y is held inside it.
location_widgets::LatLng unproject(QPointF pixels, double zoom);

/// A longitude inside -180..180: one inside stays as it is, one outside goes round the
/// earth (190 is -170).
double wrapLongitude(double longitude);
/// The location text "[loc]" + "lat,lon" (6 decimals) of a map centre: the latitude held
/// within -90..90, the longitude wrapped into -180..180.
QString locationMessage(const location_widgets::LatLng &centre);

/// The tile's address from a template with "{z}", "{x}" and "{y}"; x wraps round the
/// world, and a y outside it gives an empty address.
QString tileAddress(const QString &urlTemplate, int zoom, int x, int y);

} // namespace tile_math
