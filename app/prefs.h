#pragma once
// The preferences store: one JSON object file in the per-user application-data folder,
// shared by every profile's process. Reload before every access (prefs::freshPrefs()).

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

/// The store, freshly reloaded from disk. Writes take a lock file around
/// reload-modify-write and replace the file atomically; they return false on failure.
class Prefs {
public:
    std::optional<QString> getString(const QString &key) const;
    std::optional<int> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const;

    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, int value);
    bool setBool(const QString &key, bool value);
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);
};

namespace prefs {
/// The store, reloaded from disk (a failed reload keeps the earlier contents).
Prefs &freshPrefs();
/// The file behind the store; tests point it at a temporary file.
QString filePath();
void setFilePathForTesting(const QString &path);
} // namespace prefs

class Store {
public:
    /// The profile name from "--profile=" (A-Z, a-z, 0-9 only); empty without one.
    static QString profilePrefix;
    /// name, or profilePrefix + "_" + name.
    static QString k(const QString &name);
    /// Removes exactly k("token"), k("phone") and k("name").
    static void forget();
};
