#pragma once
// What a row of the starred messages list shows: who wrote it and when.

#include <QJsonObject>
#include <QString>

namespace starred {

/// "You" for my own message, else a non-empty "senderName", else "from" as text.
QString titleOf(const QJsonObject &record, const QString &me);
/// The preview of the record's "text" (null or absent reads as empty).
QString previewOf(const QJsonObject &record);
/// Local "d/M/yyyy" + line break + "HH:mm" of the record's "time"; empty when the
/// time is null, absent or not a number.
QString dateOf(const QJsonObject &record);
/// A number with at least two digits ("7" -> "07").
QString two(int n);

} // namespace starred
