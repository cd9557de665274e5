#include "engine_services.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMessenger, "palvo.engine.messenger")

namespace palvo::engine {

void EngineMessenger::invokeMethod(const QString &channel, const QString &method, const QVariant &arguments,
                                   Reply reply)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        // Callers await this reply: a channel nobody serves must answer at once, never hang.
        qCDebug(lcMessenger) << "no handler for" << channel << method;
        if (reply)
            reply(MethodResult::failure(QStringLiteral("not_implemented"),
                                        QStringLiteral("No handler for channel %1").arg(channel)));
        return;
    }
    // Copy: the handler may replace itself while it runs.
    const Handler handler = it.value();
    handler(method, arguments, reply ? std::move(reply) : Reply([](const MethodResult &) {}));
}

void EngineMessenger::setMethodHandler(const QString &channel, Handler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

void FacilityRegistry::publish(const QString &channel, QObject *facility)
{
    if (facility)
        m_facilities.insert(channel, facility);
    else
        m_facilities.remove(channel);
}

void FacilityRegistry::publishOnDemand(const QString &channel, std::function<void()> load)
{
    if (load)
        m_onDemand.insert(channel, std::move(load));
    else
        m_onDemand.remove(channel);
}

QObject *FacilityRegistry::find(const QString &channel)
{
    // Taken out before it runs: a load that looks its own channel up finds nothing yet
    // instead of loading again.
    if (const auto load = m_onDemand.take(channel))
        load();
    return m_facilities.value(channel).data();
}

qint64 EngineTextures::registerTexture()
{
    const qint64 id = m_nextId++;
    m_frames.insert(id, QImage());
    return id;
}

void EngineTextures::unregisterTexture(qint64 id)
{
    m_frames.remove(id);
}

void EngineTextures::pushFrame(qint64 id, const QImage &frame)
{
    const auto it = m_frames.find(id);
    if (it == m_frames.end())
        return;
    it.value() = frame;
    emit frameAvailable(id);
}

QImage EngineTextures::latestFrame(qint64 id) const
{
    return m_frames.value(id);
}

} // namespace palvo::engine
