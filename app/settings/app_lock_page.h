#pragma once
// The app lock's settings: turning the lock on and off, the lock type (the system's user
// verification, "phone", or a password of this application, "password"), changing the
// password and the delay after which the lock returns. A change that weakens or changes
// the lock is confirmed first: by the system verification, or by the current password
// when one is in use. It works on AppLock::instance(); the gate reads the saved values.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace settings_rows {
class Row;
}

class AppLockPage : public QWidget {
    Q_OBJECT
public:
    explicit AppLockPage(QWidget *parent = nullptr);

    /// An on/off change is under way: the switch is disabled meanwhile.
    bool busy() const { return m_busy; }

    QCoro::Task<> toggle(bool on);
    QCoro::Task<> useMode(QString mode);
    QCoro::Task<> changePassword();
    void useDelay(int seconds);

private:
    /// "Enter your Palvo password": true only for the right password.
    QCoro::Task<bool> askCurrentPassword();
    /// "New password": the password typed twice, or nothing when cancelled.
    QCoro::Task<std::optional<QString>> askNewPassword();
    QCoro::Task<bool> authenticate(QString reason);
    void setBusy(bool on);
    void redraw();
    void message(const QString &english);

    bool m_busy = false;
    settings_rows::Row *m_switch = nullptr;
    QWidget *m_whileOn = nullptr;
    settings_rows::Row *m_phoneMode = nullptr;
    settings_rows::Row *m_passwordMode = nullptr;
    settings_rows::Row *m_change = nullptr;
    QList<std::pair<int, settings_rows::Row *>> m_delays;
};
