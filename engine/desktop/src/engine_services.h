#pragma once
// The engine's shared services: the messenger of named channels, the facility registry
// and the latest-frame textures. One instance of each per engine, owned by the engine.

#include "palvo/messenger.h"
#include "palvo/textures.h"

#include <QHash>
#include <QPointer>

#include <functional>

namespace palvo::engine {

class EngineMessenger final : public palvo::Messenger {
public:
    void invokeMethod(const QString &channel, const QString &method, const QVariant &arguments,
                      Reply reply) override;
    void setMethodHandler(const QString &channel, Handler handler) override;

private:
    QHash<QString, Handler> m_handlers;
};

class FacilityRegistry {
public:
    void publish(const QString &channel, QObject *facility);
    /// load publishes channel's facility; it runs once, at the first find of channel.
    void publishOnDemand(const QString &channel, std::function<void()> load);
    /// Loads nothing more (the engine is shutting down); what was loaded stays.
    void dropOnDemand() { m_onDemand.clear(); }
    QObject *find(const QString &channel);

private:
    QHash<QString, QPointer<QObject>> m_facilities;
    QHash<QString, std::function<void()>> m_onDemand;
};

class EngineTextures final : public palvo::TextureRegistry {
    Q_OBJECT
public:
    using palvo::TextureRegistry::TextureRegistry;
    qint64 registerTexture() override;
    void unregisterTexture(qint64 id) override;
    void pushFrame(qint64 id, const QImage &frame) override;
    QImage latestFrame(qint64 id) const override;

private:
    QHash<qint64, QImage> m_frames;
    qint64 m_nextId = 1;
};

} // namespace palvo::engine
