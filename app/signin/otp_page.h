#pragma once
// The one-time-code screen: the code and the user's name, verified by the server.

#include <QCoroTask>
#include <QWidget>

class QLineEdit;
class QPushButton;

class OtpPage : public QWidget {
    Q_OBJECT
public:
    /// phone is the number as the server returned it from the code request.
    explicit OtpPage(const QString &phone, QWidget *parent = nullptr);

    QString phone() const { return m_phone; }
    bool busy() const { return m_busy; }

private:
    QCoro::Task<> verify();
    QCoro::Task<> resend();
    void setBusy(bool busy);
    void message(const QString &english);

    QString m_phone;
    QLineEdit *m_codeField = nullptr;
    QLineEdit *m_nameField = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_resend = nullptr;
    bool m_busy = false;
};
