/*
 * Adapters for other screens: call buttons go to the application's CallService, and each Calls tab
 * request builds a new CallsTab that ignores both arguments.
 */
#include "calls/calls_routes.h"

#include "calls/call_service.h"
#include "calls/calls_tab.h"

namespace calls_routes {

void startCall(const QString &phone, const QString &name, bool video)
{
    CallService::instance()->startCall(phone, name, video);
}

QWidget *callsTab(const QString &, const QString &)
{
    return new CallsTab;
}

} // namespace calls_routes
