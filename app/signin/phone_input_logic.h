#pragma once
// Decisions of the phone number input, free of widgets so tables can test them.

#include "signin/country_table.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace phone_input {

struct NationalLength {
    int min = 0;
    int max = 0;
    bool operator==(const NationalLength &) const = default;
};

/// [min, max] national digits for a calling code, looked up exactly as typed ("091" is
/// not "91"); codes outside the table get a range from the code's own length.
NationalLength nationalLengthFor(const QString &code);
/// Characters the number field takes for this code: the maximum plus one (room for a
/// leading trunk "0").
int numberMaxLength(const QString &code);
/// The decimal digits of text, everything else dropped.
QString digitsOf(const QString &text);
/// Code digits followed by the number's digits without leading "0"s.
QString fullNumber(const QString &codeText, const QString &numberText);

/// The selection after the code field changed: the current one when it already has
/// those digits, else the first table entry with them, else -1.
int selectionForCode(const QList<Country> &table, int selected, const QString &codeText);

/// The sheet's list: a copy sorted by name in code-unit order.
QList<Country> sortedByName(QList<Country> table);
/// Whether a country passes the sheet's search text.
bool matchesQuery(const Country &country, const QString &query);
QList<Country> filtered(const QList<Country> &sorted, const QString &query);

/// Whether a finished detection may still choose: only when the input is shown, the user
/// chose no country and typed no code meanwhile.
bool detectionApplies(bool shown, bool hasSelection, const QString &codeText);
/// The detected ISO code from the SIM channel's answer (when it gave one) or the
/// locale's territory code, with retired codes mapped; "IN" when neither is usable.
QString isoFromSources(const std::optional<QString> &simAnswer, const QString &localeCode);

/// Asks the "palvo/sim" channel, falls back to the locale; done runs once with the ISO
/// code, never on a failure path, and not at all once context is gone.
void detectCountryIso(QObject *context, std::function<void(QString)> done);

/// Seams for tests: the SIM channel (answer nullopt for a failure) and the locale's code.
using SimQuery = std::function<void(std::function<void(std::optional<QString>)>)>;
void setSimQueryForTesting(SimQuery query);
void setLocaleCodeForTesting(std::optional<QString> code);

} // namespace phone_input
