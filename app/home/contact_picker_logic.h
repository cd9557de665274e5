#pragma once
// The member picker's decisions: who is offered, what a search shows, and what Done returns.

#include "core/phone_contacts.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace contact_picker {

struct Candidate {
    QString phone;
    QString name;
    QString photo;
};

/// The offered people: the /chats/ reply (body of a 200, nothing otherwise; a body that is
/// not a JSON list gives none) plus phone contacts not among them, without exclude and me,
/// sorted by lower-cased name.
QList<Candidate> buildCandidates(const std::optional<QByteArray> &chatsBody,
                                 const QList<PhoneContact> &contacts, const QSet<QString> &exclude,
                                 const QString &me);

/// The candidates a search shows: all for an empty (trimmed) query, else those whose
/// lower-cased name or phone contains the lower-cased query.
QList<Candidate> filterCandidates(const QList<Candidate> &candidates, const QString &query);
/// The query a search text asks for: trimmed and lower-cased.
QString queryOf(const QString &searchText);
/// Whether a candidate shows for a query (as queryOf gives it; empty shows everyone).
bool matches(const QString &name, const QString &phone, const QString &query);

/// The text shown when the search leaves no row.
QString emptyText(bool anyCandidates);

/// The result of Done: the selected numbers in their order, then the typed numbers split
/// at "," (trimmed, every "+" removed, empty pieces dropped) unless already present.
QStringList mergeResult(const QStringList &selected, const QString &typed);

/// Ordered set helpers for the selection.
void select(QStringList &selected, const QString &phone, bool on);

} // namespace contact_picker
