/*
 * Turns a starred message record into its row's texts: who wrote it, a preview of its text, and a
 * local date and time.
 */
#include "home/starred_logic.h"

#include "core/json_body.h"
#include "widgets/message_bubble.h"

#include <QDateTime>
#include <QJsonValue>


namespace starred {

QString titleOf(const QJsonObject &record, const QString &me)
{
    const QString from = json_body::asText(record.value(QLatin1String("from")));
    if (from == me)
        return QStringLiteral("You");
    const QJsonValue sender = record.value(QLatin1String("senderName"));
    if (sender.isString() && !sender.toString().isEmpty())
        return sender.toString();
    return from;
}

QString previewOf(const QJsonObject &record)
{
    return message_bubble::previewOf(json_body::asText(record.value(QLatin1String("text"))));
}

QString two(int n)
{
    // Only 0 to 9 get a leading zero; negative and larger numbers are returned as they are.
    return n < 10 && n >= 0 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

QString dateOf(const QJsonObject &record)
{
    const auto time = json_body::wholeOf(record.value(QLatin1String("time")));
    if (!time)
        return {};
    // Converted to local time so the shown clock matches the user's zone.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(*time).toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Day and month are not padded but hour and minute are: day 5, month 3, 9:07 gives "5/3/" plus
    // the year, a line break, then "09:07".
    return QString::number(d.day()) + QLatin1Char('/') + QString::number(d.month()) + QLatin1Char('/') +
           QString::number(d.year()) + QLatin1Char('\n') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

} // namespace starred
