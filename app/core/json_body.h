#pragma once
// Reading server answers: the small pieces every parser of a JSON body starts with.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace json_body {

/// The body as a JSON object; nullopt when it is not valid JSON or not an object.
std::optional<QJsonObject> objectOf(const QByteArray &body);

/// A text field: a string as it stands, a whole JSON number within ±2^53 in its integer
/// text form (ids and phones); anything else reads as empty.
QString idText(const QJsonValue &value);

/// A whole JSON number within ±2^53, else 0 (absent, null, text, fractions, larger).
qint64 wholeNumber(const QJsonValue &value);

} // namespace json_body
