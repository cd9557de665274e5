#pragma once
// AddContactPage ("Add contact"): a name and a number (or one of the phone's contacts,
// which the desktop does not have). Saving normalises the number to international digits
// and asks the server whether it belongs to an account: if so the page closes with
// {"phone", "name"} (the name as typed); if not it says so, empties the two fields and
// stays. When the server cannot be reached it says only that and keeps what was typed.

#include "core/phone_contacts.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Spinner;
class Text;

class AddContactPage : public QWidget {
    Q_OBJECT
public:
    explicit AddContactPage(QString me, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *saveButton() const { return m_save; }
    bool saving() const { return m_saving; }

    QCoro::Task<> saveNew();

    enum class Lookup { Registered, NotRegistered, NoConnection };
    /// Closes the page with {"phone", "name"} when the number has an account.
    QCoro::Task<Lookup> openIfOnPalvo(QString phone, QString name);

private:
    void loadContacts();
    void refilter();
    QCoro::Task<> openContact(PhoneContact contact);
    void snack(const QString &text);

    QString m_me;
    QList<PhoneContact> m_contacts;
    bool m_loadingContacts = true;
    bool m_saving = false;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QPushButton *m_save = nullptr;
    QLineEdit *m_search = nullptr;
    Spinner *m_spinner = nullptr;
    Text *m_note = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
};
