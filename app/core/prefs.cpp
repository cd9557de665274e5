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

#include <sys/stat.h>
#include <time.h>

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

// Coarser than the time-stamp step of every file system we may meet (FAT: 2 s).
constexpr qint64 kSettledNs = Q_INT64_C(2000000000);

qint64 nsOf(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return nsOf(t);
}

} // namespace

std::optional<Prefs::Stamp> Prefs::stampOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return Stamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nsOf(st.st_mtim), nsOf(st.st_ctim)};
}

Prefs::Prefs(QString path)
    : m_path(std::move(path))
{
    reload();
}

bool Prefs::reload()
{
    // Taken before the file is looked at: a version whose times are older than this by
    // more than any file system's time-stamp step cannot share them with a later write.
    const qint64 startedNs = nowNs();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_stamp.reset();
        if (!file.exists()) {
            m_data = {};
            return true;
        }
        qCWarning(lcPrefs) << "reload failed:" << file.errorString();
        return false;
    }
    // The stamp of the open file, not of the path: a file replaced after the open still
    // is the version read here.
    const std::optional<Stamp> stamp = stampOf(file.handle());
    if (stamp && m_stamp == stamp)
        return true;
    ++m_parses;
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_stamp.reset();
        qCWarning(lcPrefs) << "reload failed: the file is not a JSON object";
        return false;
    }
    m_data = doc.object();
    // A version written just now is parsed again next time: a write in the same
    // time-stamp step, in place and of the same size, could look identical.
    if (stamp && stamp->modifiedNs < startedNs - kSettledNs)
        m_stamp = stamp;
    else
        m_stamp.reset();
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
    // Our own version is as fresh as can be: the next read parses it.
    m_stamp.reset();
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
