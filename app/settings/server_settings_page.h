#pragma once
// The server address screen: shows the address in use, checks a typed one ("/ping"),
// asks before keeping an address where no server of ours answers, stores it and applies
// it at once. Signed in, it reconnects the socket (same token) and rebuilds the stack on
// a new home screen; signed out, it closes and the opener shows the message.

#include "settings/server_settings_logic.h"

#include <QCoroTask>
#include <QWidget>

class QLineEdit;
class QPushButton;
class Text;

class ServerSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit ServerSettingsPage(QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    server_settings::Status status() const { return m_status; }

private:
    // The screen's state (field, busy, status, statusIsError) lives in the members below.
    QCoro::Task<> save();
    QCoro::Task<bool> confirmKeep();
    void reset();
    /// Uses the address now in config::serverUrl(); may delete this page (stack replaced
    /// or route closed): nothing touches `this` after it returns.
    void applyAndLeave(const QString &message);
    /// Still a route of its navigator: a closed page may live on until the event loop
    /// deletes it, and must not store or navigate.
    bool isOpen() const;
    void setBusy(bool busy);
    void setStatus(const server_settings::Status &status);
    void paintStatus();

    Text *m_current = nullptr;
    QLineEdit *m_field = nullptr;
    Text *m_statusLine = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_reset = nullptr;
    bool m_busy = false;
    server_settings::Status m_status;
};
