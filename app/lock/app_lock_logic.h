#pragma once
// Decisions of the app lock: the password's salt and digest and when a return locks.

#include <palvo/host.h>

#include <QList>
#include <QString>
#include <optional>

namespace app_lock {

/// Each byte in lower-case hex without leading zeros, joined: {0, 15, 16, 255} -> "0f10ff".
QString saltFromBytes(const QList<quint8> &bytes);
/// hex(SHA-256(UTF-8(salt + ":" + password))), 64 lower-case digits.
QString digest(const QString &salt, const QString &password);

/// The gate's timing: what it remembers between lifecycle changes.
class LockTimer {
public:
    /// Feeds one lifecycle change at nowUs (a monotonic clock). Returns true when the gate
    /// must lock now. Changes are ignored while the lock is off or a prompt is open.
    bool onLifecycle(palvo::Lifecycle state, qint64 nowUs, bool enabled, bool authenticating, bool locked,
                     int delaySeconds);
    /// Forgets the remembered pause (after an unlock).
    void clear() { m_pausedAtUs.reset(); }
    std::optional<qint64> pausedAtUs() const { return m_pausedAtUs; }

private:
    std::optional<qint64> m_pausedAtUs;
};

} // namespace app_lock
