/*
 * Derives the lock password's salt and digest, and decides from lifecycle changes whether a return
 * must lock; LockTimer keeps only the moment the app first went away.
 */
#include "lock/app_lock_logic.h"

#include <QCryptographicHash>

namespace app_lock {

QString saltFromBytes(const QList<quint8> &bytes)
{
    QString salt;
    for (const quint8 b : bytes)
        salt += QString::number(b, 16);
    return salt;
}

QString digest(const QString &salt, const QString &password)
{
    const QByteArray input = (salt + u':' + password).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

bool LockTimer::onLifecycle(palvo::Lifecycle state, qint64 nowUs, bool enabled, bool authenticating, bool locked,
                            int delaySeconds)
{
    if (!enabled || authenticating)
        return false;
    switch (state) {
    case palvo::Lifecycle::Paused:
    case palvo::Lifecycle::Hidden:
        // Only the first of several Paused or Hidden changes is kept, so a Hidden after a Paused
        // does not restart the count.
        if (!m_pausedAtUs)
            m_pausedAtUs = nowUs;
        return false;
    case palvo::Lifecycle::Resumed: {
        const std::optional<qint64> taken = m_pausedAtUs;
        // Taken and cleared on every return, so each absence is timed on its own.
        m_pausedAtUs.reset();
        if (locked || !taken)
            return false;
        const qint64 elapsedUs = nowUs - *taken;
        // A clock that went backwards cannot prove the time was short: lock.
        if (elapsedUs < 0)
            return true;
        // Whole seconds, rounded down: with delaySeconds 60, 59.9 s away gives 59 and no lock;
        // with 0, any return after a pause locks.
        return elapsedUs / 1000000 >= delaySeconds;
    }
    case palvo::Lifecycle::Inactive:
    case palvo::Lifecycle::Detached:
        return false;
    }
    return false;
}

} // namespace app_lock
