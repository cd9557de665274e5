#pragma once
// The sign-in screen: the phone number, its checks, and the one-time-code request.

#include "signin/login_logic.h"

#include <QCoroTask>
#include <QWidget>

class PhoneInput;
class PhoneInputController;
class QPushButton;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    PhoneInputController *controller() const { return m_controller; }

private:
    /// The button's and the number field's action; the field honours busy like the button,
    /// so one request runs at a time.
    void submit();
    QCoro::Task<> requestOtp();
    QCoro::Task<> showTelegramLinkDialog(QString bot);
    QCoro::Task<> openMenu();
    void showHelp();
    void setBusy(bool busy);
    void message(const QString &english);

    PhoneInputController *m_controller = nullptr;
    PhoneInput *m_input = nullptr;
    QPushButton *m_send = nullptr;
    bool m_busy = false;
};
