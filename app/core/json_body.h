#pragma once
// Reading server answers: the small pieces every parser of a JSON body starts with.
//
// Numbers: JSON numbers arrive as doubles. Only a whole number within ±2^53 (where every
// integer is exact) is read as one; anything larger is read as absent, never cast.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace json_body {

/// The largest whole number a JSON number carries exactly (2^53).
inline constexpr qint64 kMaxWhole = qint64(1) << 53;

/// The body as a JSON object; nullopt when it is not valid JSON or not an object.
std::optional<QJsonObject> objectOf(const QByteArray &body);

/// A whole JSON number within ±2^53; nothing for anything else (absent, null, text,
/// fractions, NaN, infinities, larger numbers).
std::optional<qint64> wholeOf(const QJsonValue &value);

/// A whole JSON number within ±2^53, else 0.
qint64 wholeNumber(const QJsonValue &value);

/// An id or phone: a string as it stands, a whole number within ±2^53 in its integer text
/// form; anything else reads as empty.
QString idText(const QJsonValue &value);

/// The text form of a field as chats show and compare it: a string as it stands, a whole
/// number without ".0", another finite number in its shortest form ("1.5"), true and false
/// as "true" and "false"; null, absent, objects, arrays and out-of-range numbers read as
/// empty.
QString asText(const QJsonValue &value);

/// A message flag: only the JSON number 1 counts (not true, not "1").
bool isOne(const QJsonValue &value);

} // namespace json_body
