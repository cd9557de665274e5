#include "core/json_body.h"

#include <QJsonDocument>

#include <cmath>

namespace json_body {

namespace {

// Every whole number up to 2^53 is exact in a double. A larger one is no id or count the
// server gave out, and casting one beyond 2^63 to an integer is undefined.
constexpr double kExactLimit = 9007199254740992.0;

bool isWhole(double d)
{
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= kExactLimit;
}

} // namespace

std::optional<QJsonObject> objectOf(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (isWhole(d))
            return QString::number(qint64(d));
    }
    return {};
}

qint64 wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!isWhole(d))
        return 0;
    return qint64(d);
}

} // namespace json_body
