#pragma once
// What a message record says, read the same way by every view of it: its kind (by the
// prefix of its text), the document payload, the delivery ticks, the flags and the check
// of stored names. Pure: QtCore only.
//
// Flags ("deleted", "delMark", "onceOpened") count only as the JSON number 1; ids and
// texts are read through json_body.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace message_kinds {

enum class MessageKind { System, Sticker, Photo, Video, Audio, Document, Location, OneTime, Text };

/// The kind whose prefix begins text; Text when none does (a text that only begins with
/// "[" included).
MessageKind kindOf(const QString &text);
/// The text after the kind's prefix ("[once]" keeps the inner prefix); a plain text whole.
QString payloadOf(const QString &text);
/// Begins with the prefix of a sticker, document, one-time, photo, audio, video or location.
bool isMedia(const QString &text);

/// What a bubble shows, decided in its order: a system line first (even when the message
/// is deleted), then a deleted message, then one-time, document, sticker, photo, audio,
/// video, location, and any other text as plain text.
enum class Content { System, Deleted, OneTime, Document, Sticker, Photo, Audio, Video, Location, Text };
Content contentOf(const QJsonObject &message);

/// "text" in its text form; empty when null or absent.
QString textOf(const QJsonObject &message);
/// "id" in its text form (a number without ".0").
QString idOf(const QJsonObject &message);
bool isDeleted(const QJsonObject &message);
bool hasDelMark(const QJsonObject &message);
bool isOnceOpened(const QJsonObject &message);

/// A document payload ("[doc]" + storedName|display name|size), split at every "|".
struct DocumentPayload {
    QString storedName;  ///< field 1
    QString displayName; ///< field 2 when there are at least two fields, else field 1
    qint64 size = 0;     ///< field 3 when it is ASCII decimal digits that fit, else 0
};
DocumentPayload parseDocument(const QString &payload);

enum class MessageStatus { Sent = 0, Delivered = 1, Read = 2 };
/// "sent", "delivered" or "read"; anything else (absent included) ranks as sent.
MessageStatus statusOf(const QJsonValue &status);
inline int rankOf(MessageStatus status)
{
    return static_cast<int>(status);
}

enum class Ticks { None, Single, Double, DoubleRead, Pending, Failed };
/// The ticks under a message: only on my own, not deleted messages of the one-to-one
/// screen. "sent" one grey, "read" two blue, anything else (absent too) two grey. A
/// message of mine the server has not confirmed ("sendState", one-to-one and group alike)
/// shows a clock while "pending" and the failure mark once "failed".
Ticks ticksOf(const QJsonObject &message, bool mine, bool group);

/// True when name has the server's stored-name form (43 of A-Z a-z 0-9 _ -, a ".", then
/// 1 to 10 of a-z 0-9). Names from a message pass this before any address is built.
bool isStoredName(const QString &name);

} // namespace message_kinds
