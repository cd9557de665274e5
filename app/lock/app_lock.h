#pragma once
// The app lock's settings and checks, per profile. The cover itself is AppLockGate.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

namespace palvo {
class UserVerificationFacility;
}

class AppLock : public QObject {
    Q_OBJECT
public:
    static AppLock *instance();

    bool enabled() const { return m_enabled; }
    int delaySeconds() const { return m_delaySeconds; }
    QString mode() const { return m_mode; }
    QString hash() const { return m_hash; }
    QString salt() const { return m_salt; }
    void setEnabled(bool on) { m_enabled = on; }
    void setDelaySeconds(int seconds) { m_delaySeconds = seconds; }
    void setMode(const QString &mode) { m_mode = mode; }

    /// Reads "app_lock", "app_lock_sec", "app_lock_mode", "app_lock_hash" and "app_lock_salt"
    /// (through Store::k); a missing key gives its default, a failure keeps the values.
    void load();
    /// Writes the five values in that order; failures are ignored. Announces changed().
    void save();

    /// Mode "password" and a stored hash; otherwise the system's verification unlocks.
    bool usesPassword() const;
    /// New salt from the secure random source and its digest; mode "password"; saves.
    /// Leaves enabled as it is.
    void setPassword(const QString &password);
    bool checkPassword(const QString &password) const;
    /// Drops the password: lock off, mode "phone", no hash or salt; the delay stays. Saves.
    void reset();

    /// For the forgotten password: removes this profile's starred messages, call log,
    /// favourite chats and chat wallpapers (their keys and files), so the next account
    /// signed in here does not see them.
    static void removePrivateData();

    /// The system's sign-in prompt; true only when the user passed. Errors answer false.
    QCoro::Task<bool> authenticate(QString reason);
    /// Whether the system offers user verification here.
    bool available() const;

    // Seam for tests (the verifier is facilities::userVerification()).
    void setRandomByteForTesting(std::function<quint8()> source);

signals:
    void changed();

private:
    AppLock() = default;
    palvo::UserVerificationFacility *verifier() const;

    bool m_enabled = false;
    int m_delaySeconds = 0;
    QString m_mode = QStringLiteral("phone");
    QString m_hash;
    QString m_salt;
    std::function<quint8()> m_randomByte;
};
