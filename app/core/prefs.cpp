#include "core/prefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <limits>
#include <memory>

Q_LOGGING_CATEGORY(lcPrefs, "palvo.prefs")

namespace {

// How long a writer waits for another process's write to finish, and when a lock
// left behind by a crashed process counts as stale. A write takes milliseconds.
constexpr int kLockWaitMs = 5000;
constexpr int kStaleLockMs = 10000;

QString &overridePath()
{
    static QString path;
    return path;
}

std::unique_ptr<Prefs> &sharedPrefs()
{
    static std::unique_ptr<Prefs> prefs;
    return prefs;
}

} // namespace

Prefs::Prefs(QString path)
    : m_path(std::move(path))
{
    reload();
}

bool Prefs::reload()
{
    QFile file(m_path);
    if (!file.exists()) {
        m_data = {};
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPrefs) << "reload failed:" << file.errorString();
        return false;
    }
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcPrefs) << "reload failed: the file is not a JSON object";
        return false;
    }
    m_data = doc.object();
    return true;
}

template <typename Change>
bool Prefs::update(Change change)
{
    m_lastError.clear();
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        m_lastError = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        qCWarning(lcPrefs) << "write failed:" << m_lastError;
        return false;
    }
    // The lock spans reload-modify-write, so a write by another profile's process
    // between our reload and our write cannot be overwritten with old contents.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMs);
    if (!lock.tryLock(kLockWaitMs)) {
        m_lastError = QStringLiteral("the preferences are locked by another process");
        qCWarning(lcPrefs) << "write failed:" << m_lastError;
        return false;
    }
    // A failed reload keeps the earlier contents (the file may be unreadable); the
    // write then repairs it.
    reload();
    QJsonObject next = m_data;
    change(next);

    // QSaveFile writes a temporary file and renames it over the old one, so a reader
    // in another process sees either the old or the new file, never half of one.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = file.errorString();
        qCWarning(lcPrefs) << "write failed:" << m_lastError;
        return false;
    }
    file.write(QJsonDocument(next).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        m_lastError = file.errorString();
        qCWarning(lcPrefs) << "write failed:" << m_lastError;
        return false;
    }
    m_data = next;
    return true;
}

std::optional<QJsonValue> Prefs::value(const QString &key) const
{
    const auto it = m_data.constFind(key);
    if (it == m_data.constEnd())
        return std::nullopt;
    return *it;
}

QStringList Prefs::keys() const
{
    return m_data.keys();
}

bool Prefs::setValue(const QString &key, const QJsonValue &value)
{
    return update([&](QJsonObject &data) { data.insert(key, value); });
}

std::optional<QString> Prefs::getString(const QString &key) const
{
    const auto v = value(key);
    if (!v || !v->isString())
        return std::nullopt;
    return v->toString();
}

std::optional<int> Prefs::getInt(const QString &key) const
{
    const auto v = value(key);
    if (!v || !v->isDouble())
        return std::nullopt;
    const double d = v->toDouble();
    if (std::floor(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(d);
}

std::optional<bool> Prefs::getBool(const QString &key) const
{
    const auto v = value(key);
    if (!v || !v->isBool())
        return std::nullopt;
    return v->toBool();
}

std::optional<QStringList> Prefs::getStringList(const QString &key) const
{
    const auto v = value(key);
    if (!v || !v->isArray())
        return std::nullopt;
    QStringList list;
    for (const auto &item : v->toArray()) {
        if (!item.isString())
            return std::nullopt;
        list << item.toString();
    }
    return list;
}

bool Prefs::containsKey(const QString &key) const
{
    return m_data.contains(key);
}

bool Prefs::setString(const QString &key, const QString &value)
{
    return setValue(key, value);
}

bool Prefs::setInt(const QString &key, int value)
{
    return setValue(key, value);
}

bool Prefs::setBool(const QString &key, bool value)
{
    return setValue(key, value);
}

bool Prefs::setStringList(const QString &key, const QStringList &value)
{
    return setValue(key, QJsonArray::fromStringList(value));
}

bool Prefs::remove(const QString &key)
{
    return removeKeys({key});
}

bool Prefs::removeKeys(const QStringList &keys)
{
    return update([&](QJsonObject &data) {
        for (const auto &key : keys)
            data.remove(key);
    });
}

namespace prefs {

QString filePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json");
}

void setFilePathForTesting(const QString &path)
{
    overridePath() = path;
    sharedPrefs().reset();
}

Prefs &freshPrefs()
{
    auto &prefs = sharedPrefs();
    const auto path = filePath();
    if (!prefs || prefs->path() != path)
        prefs = std::make_unique<Prefs>(path);
    else
        prefs->reload();
    return *prefs;
}

} // namespace prefs

QString Store::profilePrefix;

QString Store::k(const QString &name)
{
    if (profilePrefix.isEmpty())
        return name;
    return profilePrefix + QLatin1Char('_') + name;
}

void Store::forget()
{
    prefs::freshPrefs().removeKeys({k(QStringLiteral("token")), k(QStringLiteral("phone")), k(QStringLiteral("name"))});
}
