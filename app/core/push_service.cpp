#include "core/push_service.h"

#include "core/app_host.h"
#include "core/notification_service.h"
#include "core/socket_events.h"
#include "core/socket_service.h"

#include <socketio/client.h>

#include <QJsonObject>

PushService::PushService(QObject *parent)
    : QObject(parent)
{
}

PushService *PushService::instance()
{
    static PushService *service = new PushService;
    // Follows the host's lifecycle from the first use after the entry set the host
    // (a use before that, in a test without a host, must not miss it later).
    if (!service->m_followsHost) {
        if (auto *host = appHost()) {
            service->m_followsHost = true;
            host->onLifecycle(service, [](palvo::Lifecycle state) {
                PushService::instance()->didChangeAppLifecycleState(state);
            });
        }
    }
    return service;
}

void PushService::start() {}

std::optional<bool> PushService::foregroundOf(palvo::Lifecycle state)
{
    switch (state) {
    case palvo::Lifecycle::Resumed:
        return true;
    case palvo::Lifecycle::Paused:
    case palvo::Lifecycle::Hidden:
        return false;
    default:
        return std::nullopt;
    }
}

void PushService::didChangeAppLifecycleState(palvo::Lifecycle state)
{
    if (state == palvo::Lifecycle::Resumed)
        NotificationService::cancelCall();
    const auto value = foregroundOf(state);
    if (!value || *value == m_foreground)
        return;
    m_foreground = *value;
    // A disposed socket drops the event itself.
    if (auto *socket = SocketService::instance()->socket())
        socket->emitEvent(QString::fromLatin1(socket_events::kAppState),
                          QJsonObject{{QStringLiteral("foreground"), m_foreground}});
}
