#pragma once
// Reading server answers: the small pieces every parser of a JSON body starts with.

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace json_body {

/// The body as a JSON object; nullopt when it is not valid JSON or not an object.
std::optional<QJsonObject> objectOf(const QByteArray &body);

} // namespace json_body
