#include "geolocation/geolocation_plugin.h"

#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QPointer>

#include <chrono>

namespace {

/// The system's default position source; without one the location service counts as off.
class QtGeolocation final : public palvo::GeolocationFacility {
public:
    QtGeolocation() : m_source(QGeoPositionInfoSource::createDefaultSource(this)) {}

    bool serviceEnabled() const override { return m_source != nullptr; }

    QCoro::Task<std::optional<palvo::GeoPosition>> currentPosition(int timeoutMs) override
    {
        QPointer self(this);
        if (!m_source)
            co_return std::nullopt;
        const auto limit = std::chrono::milliseconds(std::max(timeoutMs, 1));
        m_source->requestUpdate(timeoutMs);
        const auto info = co_await qCoro(m_source.data(), &QGeoPositionInfoSource::positionUpdated, limit);
        if (!self || !info || !info->isValid())
            co_return std::nullopt;
        const QGeoCoordinate c = info->coordinate();
        co_return palvo::GeoPosition{c.latitude(), c.longitude()};
    }

private:
    QPointer<QGeoPositionInfoSource> m_source;
};

} // namespace

void RegisterGeolocationPlugin(DesktopPluginRegistrar *registrar)
{
    if (!registrar)
        return;
    QPointer<QObject> facility = new QtGeolocation;
    registrar->publishFacility(QString::fromLatin1(palvo::facility::kGeolocation), facility);
    registrar->setDestructionHandler([facility] { delete facility.data(); });
}
