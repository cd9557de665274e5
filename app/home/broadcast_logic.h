#pragma once
// The broadcast's decisions: who receives it, when it is refused, and the closing text.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace broadcast {

inline constexpr int kMaxRecipients = 50;

/// The recipients of a typed text: split at every run of commas, line breaks, semicolons
/// and blanks, every non-digit removed, empty pieces and my own number dropped, repeats
/// dropped (first one kept).
QStringList parseRecipients(const QString &text, const QString &me);

/// The English refusal before anything is sent, or nothing when the broadcast may start.
std::optional<QString> refusal(const QStringList &recipients, const QString &message);

/// The registered phone in a GET /user/ reply body: its "phone" when it is text.
std::optional<QString> registeredPhone(const QByteArray &body);

/// "Sent to N people" ("Sent to 1 person") or "Sent to N. M numbers not found on Palvo"
/// (English).
QString resultText(int sent, int notFound);

/// "Not confirmed: +491…, +492…" for the numbers whose message the server has not
/// confirmed (English; empty for none).
QString unconfirmedText(const QStringList &phones);

} // namespace broadcast
