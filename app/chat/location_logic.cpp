/*
 * Parses and formats location coordinates and builds the maps search link, with the maps host kept
 * in one process-wide setting that setMapsBase normalises and mapsBase reads.
 */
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

QString &mapsBaseSetting()
{
    static QString base;
    return base;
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

QString mapsBase()
{
    const QString &base = mapsBaseSetting();
    // An empty setting, whether never set or set to blank, means the default host.
    return base.isEmpty() ? QStringLiteral("https://www.google.com") : base;
}

void setMapsBase(const QString &base)
{
    QString trimmed = base.trimmed();
    // Trailing slashes are stripped so the path appended in mapsLink never doubles a "/": a base
    // ending in "//" is stored without them.
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    mapsBaseSetting() = trimmed;
}

QUrl mapsLink(const LatLng &point)
{
    return QUrl(mapsBase() + QStringLiteral("/maps/search/?api=1&query=") +
                QString::number(point.latitude, 'f', 6) + QLatin1Char(',') +
                QString::number(point.longitude, 'f', 6));
}

} // namespace location_widgets
