#pragma once
// The signed-in device's side of linking: approves the code another device shows.

#include <QCoroTask>
#include <QWidget>

class QLineEdit;
class QPushButton;

class LinkedDevicesPage : public QWidget {
    Q_OBJECT
public:
    explicit LinkedDevicesPage(QWidget *parent = nullptr);
    bool busy() const { return m_busy; }

private:
    QCoro::Task<> approve();
    void setBusy(bool busy);
    void message(const QString &english);

    QLineEdit *m_codeField = nullptr;
    QPushButton *m_button = nullptr;
    bool m_busy = false;
};
