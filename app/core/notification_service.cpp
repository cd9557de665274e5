/*
 * Desktop bodies for the call and tune notification hooks: each does nothing, and registerTune
 * always returns no sound.
 */
#include "core/notification_service.h"

void NotificationService::showIncomingCall(int, const std::optional<QString> &, bool) {}

void NotificationService::cancelCall() {}

std::optional<QString> NotificationService::registerTune(const QString &, const QString &)
{
    return std::nullopt;
}

void NotificationService::unregisterTune(const std::optional<QString> &) {}
