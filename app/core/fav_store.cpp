/*
 * Keeps the favourite-chat list as a compact JSON array of texts in the preferences, under the key
 * Store::k builds from "fav_chats". load returns an empty list for absent or malformed data. Both
 * load and save drop repeated keys and keep each one at its first position.
 */
#include "core/fav_store.h"

#include "core/json_body.h"
#include "core/prefs.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
QString key()
{
    return Store::k(QStringLiteral("fav_chats"));
}
} // namespace

QStringList FavStore::load()
{
    const auto stored = prefs::freshPrefs().getString(key());
    if (!stored)
        return {};
    const auto doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isArray())
        return {};
    QStringList keys;
    for (const auto &item : doc.array()) {
        // Keys are texts; a number from an older list is read in its text form.
        if (!item.isString() && !item.isDouble())
            continue;
        const QString text = json_body::asText(item);
        if (text.isEmpty())
            continue;
        // A key that appears twice in the stored array is kept once, at its first place. contains
        // is a linear scan, so the cost grows with the square of the list length.
        if (!keys.contains(text))
            keys << text;
    }
    return keys;
}

bool FavStore::save(const QStringList &keys)
{
    QStringList unique;
    for (const auto &k : keys) {
        if (!unique.contains(k))
            unique << k;
    }
    const QByteArray text = QJsonDocument(QJsonArray::fromStringList(unique)).toJson(QJsonDocument::Compact);
    return prefs::freshPrefs().setString(key(), QString::fromUtf8(text));
}
