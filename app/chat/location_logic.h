#pragma once
// Location messages: reading a location text ("[loc]" + latitude,longitude) and what its
// card shows and opens. Pure.

#include <QString>
#include <QUrl>

#include <optional>

namespace location_widgets {

struct LatLng {
    double latitude = 0;
    double longitude = 0;
};

/// Exactly two parts around one ",", each a number, the latitude within -90..90 and the
/// longitude within -180..180 (bounds included); nothing otherwise.
std::optional<LatLng> parseLoc(const QString &text);
/// "12.34568, -45.10000": both with 5 decimals (the card's line).
QString coordinatesText(const LatLng &point);
/// The maps search address of the point: mapsBase() + "/maps/search/?api=1&query=lat,lon".
QUrl mapsLink(const LatLng &point);

/// Where the maps service lives (scheme and host, no trailing "/"); an outside service,
/// so it can be pointed elsewhere (a local stand-in, another mirror). Empty restores the
/// default.
QString mapsBase();
void setMapsBase(const QString &base);

} // namespace location_widgets
