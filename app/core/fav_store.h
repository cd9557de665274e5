#pragma once
// The favourite chats of the home screen, per profile under "fav_chats": favKey texts
// ("c:" + phone or "g:" + group id) in the order they were added.

#include <QStringList>

class FavStore {
public:
    /// The stored keys; empty when absent or unreadable.
    static QStringList load();
    /// Stores the keys in their order (a repeated key once); false when storing failed.
    static bool save(const QStringList &keys);
};
