#pragma once
// Texts both call pages and the Calls tab build from numbers and records. Pure.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace call_format {

/// Minutes and seconds, each at least two digits: 75 -> "01:15", 6000 -> "100:00".
/// Negative counts read as 0.
QString minutesSeconds(int seconds);

/// A call log entry's duration: "7s" under a minute, else "2m 5s".
QString duration(int seconds);

/// When a call log entry was written, in local time: "Today, 09:05" for today,
/// "Yesterday, 09:05" for the day 24 hours before now, else "03/03/2025, 09:05". English;
/// the caller translates it.
QString when(qint64 timeMs, const QDateTime &now);

/// What a Calls tab row shows of an entry. Flags count only for the JSON value true.
struct LogRow {
    QString phone; ///< "phone" as text
    QString title; ///< "name" as text, or the phone when the name is missing or null
    bool video = false;
    bool out = false;
    bool ok = false;
    bool missed = false; ///< neither placed by us nor connected
    int seconds = 0;     ///< "sec", 0 when missing or not a whole number
    qint64 time = 0;
    /// "call_made" (out), "call_missed" (missed) or "call_received".
    QString directionIcon() const;
};
LogRow logRow(const QJsonObject &entry);

/// The row's second line, translated: the time, then " · " and the duration when
/// connected, " · No answer" for a call we placed, " · Missed" otherwise.
QString logSubtitle(const LogRow &row, const QDateTime &now);

} // namespace call_format
