#pragma once
// The lock screen over the whole window: shown at start when the lock is on and again
// after the application was away for the chosen time. Sits in the root's lock-cover
// layer, above every page, dialog, sheet and bottom message.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "lock/app_lock_logic.h"

class QLineEdit;
class QWidget;

namespace tk {
class AppRoot;
}

class AppLockGate : public QObject {
    Q_OBJECT
public:
    /// Watches root's lifecycle and covers it; lives as long as root. An owner that is a
    /// subclass of AppRoot deletes it first, so the filter goes while the root is whole.
    explicit AppLockGate(tk::AppRoot *root);
    ~AppLockGate() override;

    bool locked() const { return m_locked; }
    bool authenticating() const { return m_authenticating; }
    QString error() const { return m_error; }
    /// The lock screen while locked, else nullptr.
    QWidget *cover() const;

    /// Seam for tests: microseconds of a clock that keeps counting through sleep.
    static void setClockForTesting(std::function<qint64()> nowUs);
    /// Seam for tests: the screen a forgotten password leaves as the only route.
    static void setWelcomePageFactoryForTesting(std::function<QWidget *()> factory);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onLifecycle(palvo::Lifecycle state);
    void lock();
    void setUnlocked();
    QCoro::Task<> unlock();
    void tryPassword();
    QCoro::Task<> forgot();
    void rebuildCover();

    QPointer<tk::AppRoot> m_root;
    QPointer<QObject> m_rootObject; // the same root, for the event filter (see there)
    app_lock::LockTimer m_timing;
    bool m_locked = false;
    bool m_authenticating = false;
    bool m_startScheduled = false;
    QString m_password;
    QString m_error;
    QPointer<QLineEdit> m_passwordField;
    QPointer<QWidget> m_focusBefore;
};
