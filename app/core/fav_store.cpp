#include "core/fav_store.h"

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
        QString text;
        if (item.isString())
            text = item.toString();
        else if (item.isDouble())
            text = QString::number(item.toDouble(), 'g', 17);
        else
            continue;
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
