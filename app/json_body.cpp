/*
 * Parses a byte body into a JSON object, giving nullopt on a parse error or a non-object document
 * such as an array.
 */
#include "json_body.h"

#include <QJsonDocument>

namespace json_body {

std::optional<QJsonObject> objectOf(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace json_body
