#include "home/starred_logic.h"

#include "widgets/message_bubble.h"

#include <QDateTime>
#include <QJsonValue>

#include <cmath>

namespace starred {

namespace {

QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::floor(d) == d)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

QString titleOf(const QJsonObject &record, const QString &me)
{
    const QString from = textOf(record.value(QLatin1String("from")));
    if (from == me)
        return QStringLiteral("You");
    const QJsonValue sender = record.value(QLatin1String("senderName"));
    if (sender.isString() && !sender.toString().isEmpty())
        return sender.toString();
    return from;
}

QString previewOf(const QJsonObject &record)
{
    return message_bubble::previewOf(textOf(record.value(QLatin1String("text"))));
}

QString two(int n)
{
    return n < 10 && n >= 0 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

QString dateOf(const QJsonObject &record)
{
    const QJsonValue time = record.value(QLatin1String("time"));
    if (!time.isDouble() || !std::isfinite(time.toDouble()))
        return {};
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(time.toDouble())).toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::number(d.day()) + QLatin1Char('/') + QString::number(d.month()) + QLatin1Char('/') +
           QString::number(d.year()) + QLatin1Char('\n') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

} // namespace starred
