#pragma once
// The table of countries the phone number input offers, built once at run time from
// libphonenumber's numbering regions (written into the program at build time) and Qt's
// locale names.

#include <QList>
#include <QString>

struct Country {
    QString iso;     // two upper-case letters, "IN"
    QString code;    // calling code digits without "+", "91"
    QString name;    // English name, the ISO code when Qt has none
    QString flag;    // the two regional-indicator letters of iso
    QString example; // an example mobile number's national digits, empty when unknown
};

namespace country_table {
/// Every supported region, ordered by calling code; among the regions sharing a code the
/// code's main region (US for 1, GB for 44) comes first, the rest by ISO code.
const QList<Country> &all();
/// The regional-indicator flag of a two-letter code; empty for anything else.
QString flagFor(const QString &iso);
/// The entry with this ISO code, or nullptr.
const Country *byIso(const QList<Country> &table, const QString &iso);
} // namespace country_table
