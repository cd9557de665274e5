#include "engine_services.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThreadPool>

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

void FacilityRegistry::publishOnDemand(const QString &channel, std::function<void()> load,
                                       std::function<void()> prefetch)
{
    if (load)
        m_onDemand.insert(channel, OnDemand{std::move(load), std::move(prefetch)});
    else
        m_onDemand.remove(channel);
}

void FacilityRegistry::dropOnDemand()
{
    m_onDemand.clear();
    m_waiting.clear();
}

QObject *FacilityRegistry::find(const QString &channel)
{
    // Taken out before it runs: a load that looks its own channel up finds nothing yet
    // instead of loading again.
    if (const auto it = m_onDemand.find(channel); it != m_onDemand.end()) {
        const std::function<void()> load = std::move(it->load);
        m_onDemand.erase(it);
        load();
    }
    return m_facilities.value(channel).data();
}

void FacilityRegistry::request(const QString &channel, QObject *context, std::function<void(QObject *)> ready)
{
    if (!context || !ready)
        return;
    const auto it = m_onDemand.constFind(channel);
    if (it == m_onDemand.constEnd() || !it->prefetch) {
        ready(find(channel));
        return;
    }
    QList<Waiter> &waiting = m_waiting[channel];
    waiting.append(Waiter{context, std::move(ready)});
    if (waiting.size() > 1)
        return; // its prefetch runs already
    // The pointer is only read back on this thread, in the queued call.
    QThreadPool::globalInstance()->start([prefetch = it->prefetch, receiver = QPointer<QObject>(&m_receiver), this,
                                          channel] {
        prefetch();
        QMetaObject::invokeMethod(
            qApp,
            [receiver, this, channel] {
                if (receiver)
                    prefetched(channel);
            },
            Qt::QueuedConnection);
    });
}

void FacilityRegistry::prefetched(const QString &channel)
{
    const QList<Waiter> waiting = m_waiting.take(channel);
    if (waiting.isEmpty())
        return; // dropped meanwhile
    QObject *facility = find(channel);
    for (const Waiter &waiter : waiting) {
        // An earlier answer may have taken a later waiter's context down.
        if (waiter.context)
            waiter.ready(facility);
    }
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
