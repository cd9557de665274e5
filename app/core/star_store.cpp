/*
 * Keeps starred messages as one compact JSON array text in the profile's preferences. Each call
 * reads the whole list through all(), changes it in memory and writes it all back through store(),
 * so there is no cached copy to keep in step. Ids are compared as QJsonValues, so the number 7 and
 * the text "7" count as different ids.
 */
#include "core/star_store.h"

#include "core/prefs.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString key()
{
    return Store::k(QStringLiteral("starred_msgs"));
}

bool store(const QList<StarredMessage> &list)
{
    QJsonArray array;
    for (const auto &m : list)
        array.append(m);
    // The result of setString is what add and remove return.
    return prefs::freshPrefs().setString(key(), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

} // namespace

QList<StarredMessage> StarStore::all()
{
    const auto stored = prefs::freshPrefs().getString(key());
    if (!stored)
        return {};
    const auto doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isArray())
        return {};
    QList<StarredMessage> list;
    for (const auto &item : doc.array()) {
        // One non-object discards the whole list, and a later add or remove then stores only its
        // own result.
        if (!item.isObject())
            return {};
        list.append(item.toObject());
    }
    return list;
}

StarredMessage StarStore::recordOf(const QJsonObject &message, bool group)
{
    StarredMessage record;
    for (const char *field : {"id", "from", "to", "text", "time", "senderName"}) {
        const QString name = QString::fromLatin1(field);
        const auto value = message.value(name);
        // Absent fields become null so that every record carries all six keys.
        record.insert(name, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    }
    record.insert(QStringLiteral("group"), group);
    return record;
}

bool StarStore::add(const QJsonObject &message, bool group)
{
    auto list = all();
    const auto id = message.value(QStringLiteral("id"));
    for (const auto &m : std::as_const(list)) {
        if (m.value(QStringLiteral("id")) == id)
            return true;
    }
    list.prepend(recordOf(message, group));
    return store(list);
}

bool StarStore::remove(const QJsonValue &id)
{
    auto list = all();
    list.removeIf([&](const StarredMessage &m) { return m.value(QStringLiteral("id")) == id; });
    return store(list);
}

bool StarStore::isStarred(const QJsonValue &id)
{
    const auto list = all();
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const StarredMessage &m) { return m.value(QStringLiteral("id")) == id; });
}
