#pragma once
// The preferences store: one JSON object file in the per-user application-data folder,
// shared by every profile's process. Reload before every access (prefs::freshPrefs()).

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

/// The store, freshly reloaded from disk. Writes take a lock file around
/// reload-modify-write and replace the file atomically; they return false on failure.
class Prefs {
public:
    /// A store over the given file. The application uses the one behind prefs::freshPrefs();
    /// tests make a second one on the same file to stand in for another process.
    explicit Prefs(QString path);

    /// Reads the file again; false (contents unchanged) when it cannot be read or parsed.
    /// A missing file is an empty store. A file that is provably the one parsed last
    /// (same inode, size and nanosecond times, and written long enough ago that a later
    /// write cannot share its time stamps) costs one stat, not a parse.
    bool reload();
    /// How often the file was parsed (tests and benchmarks).
    int parseCount() const { return m_parses; }
    const QString &path() const { return m_path; }
    /// Why the last write failed (for the server address settings); empty after a success.
    const QString &lastError() const { return m_lastError; }

    std::optional<QString> getString(const QString &key) const;
    std::optional<int> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const;
    /// Every key held, in no particular order (to remove a family such as "wp_*").
    QStringList keys() const;

    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, int value);
    bool setBool(const QString &key, bool value);
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);
    /// Removes several keys in one locked write.
    bool removeKeys(const QStringList &keys);

private:
    /// Under the lock file: reload, apply change to the fresh contents, replace the file.
    template <typename Change>
    bool update(Change change);
    std::optional<QJsonValue> value(const QString &key) const;
    bool setValue(const QString &key, const QJsonValue &value);

    /// What identifies one version of the file on disk.
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        friend bool operator==(const Stamp &, const Stamp &) = default;
    };
    static std::optional<Stamp> stampOf(int fd);

    QString m_path;
    QJsonObject m_data;
    QString m_lastError;
    /// The version m_data was parsed from, kept only once it is settled (see reload()).
    std::optional<Stamp> m_stamp;
    int m_parses = 0;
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
