#pragma once
// Phone-number rules, and the phone book (which the desktop program does not have).

#include <QList>
#include <QString>

struct PhoneContact {
    QString name;
    QString phone;
};

class PhoneContacts {
public:
    /// International digits for a typed number, or "" when it is not 8 to 15 digits.
    static QString normalize(const QString &typed, const QString &defaultCode);
    /// The country code of an international number, or "".
    static QString countryCodeOf(const QString &phone);
    /// A number as the user reads it: the international digits behind a "+" (kept as it is
    /// when it has one, empty when empty).
    static QString shown(const QString &phone);
    /// The shown number for a sentence of either direction: one left-to-right piece, so
    /// the "+" stays in front of the digits in an Arabic sentence too.
    static QString shownInText(const QString &phone);

    /// The phone book: always empty on the desktop.
    static QList<PhoneContact> all();
    static QList<PhoneContact> registered(bool force = false);
    /// Saving to the phone book: never possible on the desktop (callers copy the number).
    static bool save(const QString &name, const QString &phone);
};
