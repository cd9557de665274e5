#pragma once
// Status posts as the server delivers them, and the readers every screen that shows a
// user's posts shares (the status screens, the contact screen and its ring).
//
// An item is a JSON object {"id", "kind", "content", "caption"?, "bg"?, "style"?, "time",
// "views"?, "seen"?}; a user's entry {"phone", "name"?, "photo", "items"?}. A list that is
// missing, not a list, or holds no object counts as empty: an entry without items is
// never indexed.

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace status_records {

/// The "items" of a user's entry as separate objects (non-objects skipped); empty for a
/// null entry or one without items.
QList<QJsonObject> itemsOf(const std::optional<QJsonObject> &entry);
/// Same, for the entry as it stands in the feed.
QList<QJsonObject> itemsOf(const QJsonObject &entry);

/// True when some item's "seen" is not true.
bool hasUnseen(const QList<QJsonObject> &items);

/// GET "/status/user/" + phone: the reply's object on 200; nothing for another status,
/// a body that is no object, or no answer.
QCoro::Task<std::optional<QJsonObject>> fetchStatusUser(QString phone);

} // namespace status_records
