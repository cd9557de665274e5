/*
 * Holds the tile template and the search base address in function-local statics. They start at
 * public defaults, and the setters or load from preferences can replace them at any time. Only the
 * search address is normalised.
 */
#include "core/map_config.h"

#include "core/prefs.h"

namespace map_config {

namespace {

QString &tiles()
{
    static QString address = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    return address;
}

QString &search()
{
    static QString address = QStringLiteral("https://nominatim.openstreetmap.org");
    return address;
}

QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

QString tileUrlTemplate()
{
    return tiles();
}

void setTileUrlTemplate(const QString &address)
{
    tiles() = address;
}

QString searchBaseUrl()
{
    return search();
}

void setSearchBaseUrl(const QString &address)
{
    search() = withoutTrailingSlash(address);
}

void load()
{
    const Prefs &p = prefs::freshPrefs();
    if (const auto t = p.getString(QStringLiteral("map_tiles_url")); t && !t->isEmpty())
        setTileUrlTemplate(*t);
    if (const auto s = p.getString(QStringLiteral("map_search_url")); s && !s->isEmpty())
        setSearchBaseUrl(*s);
}

} // namespace map_config
