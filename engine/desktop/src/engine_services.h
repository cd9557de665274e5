#pragma once
// The engine's shared services: the messenger of named channels, the facility registry
// and the latest-frame textures. One instance of each per engine, owned by the engine.

#include "palvo/messenger.h"
#include "palvo/textures.h"

#include <QHash>
#include <QList>
#include <QObject>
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
    /// prefetch, when given, is the slow and thread-safe part of load (loading a module):
    /// request() runs it on a worker first, so load itself then costs the UI thread little.
    void publishOnDemand(const QString &channel, std::function<void()> load, std::function<void()> prefetch = {});
    /// Loads nothing more (the engine is shutting down); what was loaded stays, and the
    /// requests still waiting are never answered.
    void dropOnDemand();
    QObject *find(const QString &channel);
    /// Hands channel's facility (nullptr: none) to ready on this thread: at once when it is
    /// published or has no prefetch, else once its prefetch has run on a worker. Nothing is
    /// called when context goes first.
    void request(const QString &channel, QObject *context, std::function<void(QObject *)> ready);

private:
    struct OnDemand {
        std::function<void()> load;
        std::function<void()> prefetch;
    };
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(QObject *)> ready;
    };
    void prefetched(const QString &channel);

    QHash<QString, QPointer<QObject>> m_facilities;
    QHash<QString, OnDemand> m_onDemand;
    /// The requests of each channel whose prefetch runs now.
    QHash<QString, QList<Waiter>> m_waiting;
    /// Where a worker's "prefetched" lands: it goes with the registry, so a late one is dropped.
    QObject m_receiver;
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
