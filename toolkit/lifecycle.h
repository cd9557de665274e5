#pragma once
// The application's lifecycle state (resumed, inactive, hidden, paused, detached), fed
// by the engine; tests feed it with report().

#include "palvo/host.h"

#include <QObject>

namespace tk {

class LifecycleMonitor : public QObject {
    Q_OBJECT
public:
    static LifecycleMonitor *instance();

    palvo::Lifecycle state() const { return m_state; }
    /// Takes the engine's reports from now on (and its current state).
    void attach(PalvoHost *host);
    /// A new state from the engine or a test's fake source; same-state reports are dropped.
    void report(palvo::Lifecycle state);

signals:
    void changed(palvo::Lifecycle state);

private:
    palvo::Lifecycle m_state = palvo::Lifecycle::Resumed;
};

} // namespace tk
