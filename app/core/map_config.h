#pragma once
// Where the location picker gets its map: the tile address template ("{z}", "{x}", "{y}"
// filled in), the place search's base address and the headers both send. Deployment
// settings with public defaults; a stored "map_tiles_url" or "map_search_url" preference
// replaces them, and the suites point them at a local stub.

#include <QString>

namespace map_config {

/// "https://tile.openstreetmap.org/{z}/{x}/{y}.png" unless set.
QString tileUrlTemplate();
void setTileUrlTemplate(const QString &address);
/// "https://nominatim.openstreetmap.org" unless set (no trailing slash).
QString searchBaseUrl();
void setSearchBaseUrl(const QString &address);
/// Reads the two preferences (an empty or missing one keeps the current address).
void load();

/// The User-Agent of the place search.
inline constexpr const char *kSearchUserAgent = "PalvoApp/1.0";
/// The User-Agent of tile requests: the map's name and the program's identifier.
inline constexpr const char *kTileUserAgent = "PalvoTileMap/1.0 (org.palvo.app)";

} // namespace map_config
