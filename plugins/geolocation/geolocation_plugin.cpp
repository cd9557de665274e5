#include "geolocation/geolocation_plugin.h"

#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTimer>

namespace {

/// One position request: ends with the first position, an error of the source, the source
/// going away or the limit, whichever comes first.
class PositionWait final : public QObject {
    Q_OBJECT
public:
    PositionWait(QGeoPositionInfoSource *source, int timeoutMs)
    {
        connect(source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
            if (info.isValid())
                finish(info);
        });
        connect(source, &QGeoPositionInfoSource::errorOccurred, this,
                [this](QGeoPositionInfoSource::Error e) {
                    error = e;
                    finish(std::nullopt);
                });
        connect(source, &QObject::destroyed, this, [this] { finish(std::nullopt); });
        QTimer::singleShot(timeoutMs, this, [this] { finish(std::nullopt); });
    }

    std::optional<QGeoPositionInfo> position;
    QGeoPositionInfoSource::Error error = QGeoPositionInfoSource::NoError;
    bool finished = false;

signals:
    void done();

private:
    void finish(std::optional<QGeoPositionInfo> info)
    {
        if (finished)
            return;
        finished = true;
        position = std::move(info);
        emit done();
    }
};

/// The system's default position source; without one the location service counts as off,
/// and so it does once the source closes. A refused access is told apart: the service is
/// there, this program may not use it.
class QtGeolocation final : public palvo::GeolocationFacility {
public:
    QtGeolocation() : m_source(QGeoPositionInfoSource::createDefaultSource(this)) {}

    bool serviceEnabled() const override { return m_source && !m_closed; }
    bool permissionDenied() const override { return m_denied; }

    QCoro::Task<std::optional<palvo::GeoPosition>> currentPosition(int timeoutMs) override
    {
        QPointer self(this);
        if (!m_source || m_closed)
            co_return std::nullopt;
        PositionWait wait(m_source, std::max(timeoutMs, 1));
        m_source->requestUpdate(timeoutMs);
        if (!wait.finished)
            co_await qCoro(&wait, &PositionWait::done);
        if (!self)
            co_return std::nullopt;
        if (wait.error == QGeoPositionInfoSource::ClosedError)
            m_closed = true;
        m_denied = wait.error == QGeoPositionInfoSource::AccessError;
        if (!wait.position)
            co_return std::nullopt;
        const QGeoCoordinate c = wait.position->coordinate();
        co_return palvo::GeoPosition{c.latitude(), c.longitude()};
    }

private:
    QPointer<QGeoPositionInfoSource> m_source;
    bool m_closed = false;
    bool m_denied = false;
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

#include "geolocation_plugin.moc"
