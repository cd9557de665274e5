/*
 * Turns a raw body or a single JSON value into the object, integer or text a parser needs, giving
 * nullopt, 0 or an empty string instead of failing. wholeOf is the only gate for numbers:
 * wholeNumber, idText and asText all go through it, so they share its ±2^53 bound.
 */
#include "core/json_body.h"

#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace json_body {

std::optional<QJsonObject> objectOf(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<qint64> wholeOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range check comes before the cast: a double outside the integer range makes
    // the cast undefined.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > double(kMaxWhole))
        return std::nullopt;
    // The cast happens only after the checks above, so d is a finite whole number in range and
    // converts exactly.
    return qint64(d);
}

qint64 wholeNumber(const QJsonValue &value)
{
    return wholeOf(value).value_or(0);
}

QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (const auto whole = wholeOf(value))
        return QString::number(*whole);
    return {};
}

QString asText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        if (const auto whole = wholeOf(value))
            return QString::number(*whole);
        const double d = value.toDouble();
        // Reached only when wholeOf refused. A whole value here lies beyond 2^53 (for example
        // 1e20), so only fractional finite numbers such as 1.5 go on to be printed.
        if (!std::isfinite(d) || std::floor(d) == d)
            return {}; // a whole number beyond ±2^53 is not exact: absent
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default: return {};
    }
}

bool isOne(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == 1.0;
}

} // namespace json_body
