#pragma once
// Starred messages, per profile under "starred_msgs": newest first, one per "id". Each is
// a JSON object with "id", "from", "to", "text", "time", "senderName" copied as they stand
// from the message (absent ones as null) and "group" (starred in a group chat).

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

using StarredMessage = QJsonObject;

class StarStore {
public:
    /// The stored list; empty when absent, not a list, or holding a non-object.
    static QList<StarredMessage> all();
    /// Puts the message at the front unless its "id" is stored already; false when storing failed.
    static bool add(const QJsonObject &message, bool group);
    /// Removes every entry with this id and stores the list (also when nothing matched).
    static bool remove(const QJsonValue &id);
    static bool isStarred(const QJsonValue &id);

    /// The starred record of a message (pure).
    static StarredMessage recordOf(const QJsonObject &message, bool group);
};
