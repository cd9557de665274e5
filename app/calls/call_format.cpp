/*
 * Turns call durations and stored call-log entries into display text. logRow reads one JSON entry
 * into a LogRow. logSubtitle then joins when() with duration() or an outcome word, passing the
 * English parts through i18n. minutesSeconds serves the running clock of a connected call.
 */
#include "calls/call_format.h"

#include "calls/call_protocol.h"
#include "core/i18n.h"
#include "core/json_body.h"

namespace call_format {

namespace {

QString two(qint64 n)
{
    // Pads to at least two digits with zeros; larger numbers keep all their digits, so 100 stays
    // "100".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString minutesSeconds(int seconds)
{
    const qint64 s = qMax(0, seconds);
    return two(s / 60) + QLatin1Char(':') + two(s % 60);
}

QString duration(int seconds)
{
    const int s = qMax(0, seconds);
    if (s < 60)
        return QStringLiteral("%1s").arg(s);
    return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60);
}

QString when(qint64 timeMs, const QDateTime &now)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(timeMs).toLocalTime();
    const QString clock = two(at.time().hour()) + QLatin1Char(':') + two(at.time().minute());
    const QDate day = at.date();
    const QDateTime localNow = now.toLocalTime();
    if (day == localNow.date())
        return QStringLiteral("Today, ") + clock;
    // Only dates are compared, not times, so any moment of yesterday's date reads as Yesterday.
    if (day == localNow.addSecs(-24 * 3600).date())
        return QStringLiteral("Yesterday, ") + clock;
    return two(day.day()) + QLatin1Char('/') + two(day.month()) + QLatin1Char('/') +
           QString::number(day.year()) + QStringLiteral(", ") + clock;
}

QString LogRow::directionIcon() const
{
    if (out)
        return QStringLiteral("call_made");
    return missed ? QStringLiteral("call_missed") : QStringLiteral("call_received");
}

LogRow logRow(const QJsonObject &entry)
{
    LogRow row;
    row.phone = json_body::asText(entry.value(QStringLiteral("phone")));
    const QJsonValue name = entry.value(QStringLiteral("name"));
    // Only a missing or null name falls back to the phone; any other value is converted to text.
    row.title = name.isUndefined() || name.isNull() ? row.phone : json_body::asText(name);
    row.video = call_protocol::flag(entry.value(QStringLiteral("video")));
    row.out = call_protocol::flag(entry.value(QStringLiteral("out")));
    row.ok = call_protocol::flag(entry.value(QStringLiteral("ok")));
    // Missed only for a call we did not place that never connected; an unanswered outgoing call is
    // not missed.
    row.missed = !row.out && !row.ok;
    // Clamped to 0..2^30 before narrowing to int, so a huge or negative stored value cannot wrap.
    row.seconds =
        int(qBound(qint64(0), json_body::wholeNumber(entry.value(QStringLiteral("sec"))), qint64(1) << 30));
    row.time = json_body::wholeNumber(entry.value(QStringLiteral("time")));
    return row;
}

QString logSubtitle(const LogRow &row, const QDateTime &now)
{
    // when() is English and is translated as a whole string; the duration text is not translated.
    const QString time = i18n::tr(when(row.time, now));
    const QString dot = QStringLiteral(" · ");
    if (row.ok)
        return time + dot + duration(row.seconds);
    return time + dot + i18n::tr(row.out ? QStringLiteral("No answer") : QStringLiteral("Missed"));
}

} // namespace call_format
