#pragma once
// Push delivery and the foreground state the server uses to decide on pushes. The desktop
// program receives no pushes; it still tells the server whether it is in the foreground.

#include "palvo/host.h"

#include <QObject>
#include <optional>

class PushService : public QObject {
    Q_OBJECT
public:
    /// Created on first use; then follows the host's lifecycle when a host is set.
    static PushService *instance();

    bool foreground() const { return m_foreground; }
    /// Push registration; nothing to do on the desktop.
    void start();
    /// resumed -> foreground; paused or hidden -> background; other states change nothing.
    /// A change is reported as "app_state" on the socket.
    void didChangeAppLifecycleState(palvo::Lifecycle state);

    /// The foreground value a state gives, if any (pure).
    static std::optional<bool> foregroundOf(palvo::Lifecycle state);

private:
    explicit PushService(QObject *parent = nullptr);
    bool m_foreground = true;
    bool m_followsHost = false;
};
