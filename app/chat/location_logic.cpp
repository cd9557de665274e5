#include "chat/location_logic.h"

#include <QStringList>

namespace location_widgets {

namespace {

std::optional<double> numberOf(const QString &part, double bound)
{
    bool ok = false;
    const double value = part.toDouble(&ok);
    // Written so that NaN fails too.
    if (!ok || !(value >= -bound && value <= bound))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<LatLng> parseLoc(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    const auto latitude = numberOf(parts.at(0), 90);
    const auto longitude = numberOf(parts.at(1), 180);
    if (!latitude || !longitude)
        return std::nullopt;
    return LatLng{*latitude, *longitude};
}

QString coordinatesText(const LatLng &point)
{
    return QString::number(point.latitude, 'f', 5) + QStringLiteral(", ") +
           QString::number(point.longitude, 'f', 5);
}

QUrl mapsLink(const LatLng &point)
{
    return QUrl(QStringLiteral("https://www.google.com/maps/search/?api=1&query=") +
                QString::number(point.latitude, 'f', 6) + QLatin1Char(',') +
                QString::number(point.longitude, 'f', 6));
}

} // namespace location_widgets
