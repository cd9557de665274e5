#pragma once
// The phone number entry of the sign-in screen: a country chooser, the calling-code field
// and the national-number field, kept in step with each other.

#include "signin/country_table.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;
class QLabel;

/// The input's two texts; owned by the screen that shows the input.
class PhoneInputController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString code() const { return m_code; }
    QString number() const { return m_number; }
    void setCode(const QString &code);
    void setNumber(const QString &number);
    /// Code digits then number digits without leading "0"s: "+91", "098765 43210" -> 919876543210.
    QString full() const;

signals:
    void codeChanged(const QString &code);
    void numberChanged(const QString &number);

private:
    QString m_code;
    QString m_number;
};

class PhoneInput : public QWidget {
    Q_OBJECT
public:
    /// label is the number field's label, shown as given (untranslated).
    PhoneInput(PhoneInputController *controller, std::function<void()> onSubmit, const QString &label,
               QWidget *parent = nullptr);
    ~PhoneInput() override;

    /// The chosen country, or nullptr.
    const Country *selected() const;
    /// The limit the number field enforces on edit: the code's maximum plus one.
    int numberMaxLength() const;
    QLineEdit *codeField() const { return m_codeField; }
    QLineEdit *numberField() const { return m_numberField; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void codeTyped();
    void setCountry(int index);
    void attachCodeListener();
    void detachCodeListener();
    QCoro::Task<> pick();
    void detect();
    void refreshCountryBox();
    void onCodeEdited(const QString &text);
    void onNumberEdited(const QString &text);

    PhoneInputController *m_controller;
    std::function<void()> m_onSubmit;
    QList<Country> m_countries;
    int m_selected = -1;
    QMetaObject::Connection m_codeListener;
    bool m_detectStarted = false;
    bool m_picking = false;

    QPushButton *m_countryBox = nullptr;
    QLabel *m_flag = nullptr;
    QLabel *m_countryName = nullptr;
    QLineEdit *m_codeField = nullptr;
    QLineEdit *m_numberField = nullptr;
};
