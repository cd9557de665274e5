/*
 * Holds the application's last lifecycle state as a process-wide singleton, updated from a host's
 * reports or direct report() calls, and emits changed only when the state actually differs.
 */
#include "toolkit/lifecycle.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLifecycle, "palvo.toolkit.lifecycle")

namespace tk {

LifecycleMonitor *LifecycleMonitor::instance()
{
    static LifecycleMonitor monitor;
    return &monitor;
}

void LifecycleMonitor::attach(PalvoHost *host)
{
    if (!host)
        return;
    report(host->lifecycle());
    host->onLifecycle(this, [this](palvo::Lifecycle state) { report(state); });
}

void LifecycleMonitor::report(palvo::Lifecycle state)
{
    if (state == m_state)
        return;
    m_state = state;
    qCDebug(lcLifecycle) << "lifecycle" << palvo::lifecycleName(state);
    emit changed(state);
}

} // namespace tk
