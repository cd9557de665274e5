/*
 * Implements the platform layer's process services over Qt and POSIX. Function-local statics hold
 * the console probes, the apartment counter and the saved arguments, each created on first use.
 * Settings and font changes reach callers through two watcher objects created on demand. Each
 * watcher is parented to the application object and held through a QPointer, so a new one is built
 * if the old one went with an earlier application. Each watcher merges file-system notifications
 * with a single-shot timer, then calls the registered callbacks in ascending id order. Settings
 * are read and written through a QSettings INI file that is opened anew on every call.
 */
#include "plat/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMap>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>

namespace plat {
namespace {

ConsoleProbes &probes()
{
    static ConsoleProbes p;
    return p;
}

int &comBalance()
{
    static int balance = 0;
    return balance;
}

QList<QByteArray> &savedArguments()
{
    static QList<QByteArray> args;
    return args;
}

// F_GETFD fails with -1 only for a descriptor that is not open, so this tests a descriptor without
// reading, writing or changing it.
bool descriptorOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

/// Watches the settings file and its folder; lives as a child of the application object,
/// so it goes with it (no QObject outlives QApplication).
class SettingsWatch final : public QObject {
public:
    // The timer restarts on every notification, so a burst from one save gives one round of
    // callbacks, run 20 ms after the last notification.
    explicit SettingsWatch(QObject *parent) : QObject(parent)
    {
        m_debounce.setSingleShot(true);
        m_debounce.setInterval(20);
        connect(&m_debounce, &QTimer::timeout, this, [this] {
            // Callbacks may add or remove watchers while they run.
            const auto callbacks = m_callbacks;
            for (const auto &cb : callbacks)
                cb();
        });
        connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { changed(); });
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { changed(); });
        // Watching starts in the constructor, so a write made right after the first
        // watchUserSettings call is already seen.
        rewatch();
    }

    int add(std::function<void()> cb)
    {
        // Ids start at 1 and only grow, so 0, which watchUserSettings returns when there is no
        // application, never names a callback.
        const int id = ++m_nextId;
        m_callbacks.insert(id, std::move(cb));
        return id;
    }
    void remove(int id) { m_callbacks.remove(id); }

private:
    // File and folder notifications both end here: rewatch restores a file watch lost to a
    // replaced file, then the timer is restarted.
    void changed()
    {
        rewatch();
        m_debounce.start();
    }
    void rewatch()
    {
        const QString file = userSettingsPath();
        const QString folder = QFileInfo(file).absolutePath();
        // The folder is created if needed, because QFileSystemWatcher cannot watch a path that
        // does not exist yet.
        QDir().mkpath(folder);
        if (!m_watcher.directories().contains(folder))
            m_watcher.addPath(folder);
        // A save by rename replaces the file: the old watch is gone, add the new one.
        if (QFile::exists(file) && !m_watcher.files().contains(file))
            m_watcher.addPath(file);
    }

    QFileSystemWatcher m_watcher;
    QTimer m_debounce;
    QMap<int, std::function<void()>> m_callbacks;
    int m_nextId = 0;
};

// The QPointer turns null when the application object deletes the watch, so the next
// watchUserSettings call builds a fresh one.
QPointer<SettingsWatch> &settingsWatch()
{
    static QPointer<SettingsWatch> watch;
    return watch;
}

/// Watches the user's font folders; a child of the application object like SettingsWatch.
class FontsWatch final : public QObject {
public:
    explicit FontsWatch(QObject *parent) : QObject(parent)
    {
        m_debounce.setSingleShot(true);
        m_debounce.setInterval(200); // an installer writes several files at once
        connect(&m_debounce, &QTimer::timeout, this, [this] {
            const auto callbacks = m_callbacks;
            for (const auto &cb : callbacks)
                cb();
        });
        // Only folder notifications are connected; no single font file is watched.
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_debounce.start(); });
        // The folder list is read once, here: a font folder created later is not watched.
        const QStringList folders = userFontFolders();
        if (!folders.isEmpty())
            m_watcher.addPaths(folders);
    }
    int add(std::function<void()> cb)
    {
        const int id = ++m_nextId;
        m_callbacks.insert(id, std::move(cb));
        return id;
    }
    void remove(int id) { m_callbacks.remove(id); }

private:
    QFileSystemWatcher m_watcher;
    QTimer m_debounce;
    QMap<int, std::function<void()>> m_callbacks;
    int m_nextId = 0;
};

QPointer<FontsWatch> &fontsWatch()
{
    static QPointer<FontsWatch> watch;
    return watch;
}

} // namespace

bool attachParentConsole()
{
    // Descriptor 1 is stdout and 2 is stderr; either being open counts, and stdin is not
    // consulted.
    return descriptorOpen(1) || descriptorOpen(2);
}

bool debuggerPresent()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
}

bool allocConsole()
{
    return false;
}

QString consoleDeviceName()
{
    return QStringLiteral("/dev/tty");
}

void setConsoleProbes(const ConsoleProbes &p)
{
    probes() = p;
}

const ConsoleProbes &consoleProbes()
{
    return probes();
}

bool comInitialize(Apartment)
{
    ++comBalance();
    return true;
}

void comUninitialize()
{
    // The counter never drops below zero; an unmatched uninitialize is ignored.
    if (comBalance() > 0)
        --comBalance();
}

int comInitBalance()
{
    return comBalance();
}

void saveCommandLine(int argc, const char *const *argv)
{
    auto &args = savedArguments();
    // Clearing first makes a second call replace the list rather than append; a null argv saves
    // nothing, and a null entry becomes an empty array, so positions still match argv.
    args.clear();
    for (int i = 0; i < argc && argv; ++i)
        args << (argv[i] ? QByteArray(argv[i]) : QByteArray());
}

QList<QByteArray> commandLineArguments()
{
    return savedArguments();
}

QString userSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/palvo-desktop/personalize.ini");
}

std::optional<quint32> readUserDword(const QString &key, const QString &name)
{
    const QString path = userSettingsPath();
    // Checking first means a read never creates the file; a missing file gives nothing, like a
    // missing value.
    if (!QFile::exists(path))
        return std::nullopt;
    QSettings settings(path, QSettings::IniFormat);
    settings.sync();
    settings.beginGroup(key);
    if (!settings.contains(name))
        return std::nullopt;
    bool ok = false;
    // A value that is not an unsigned number, such as "abc", fails here and yields nothing rather
    // than 0.
    const quint32 value = settings.value(name).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool writeUserDword(const QString &key, const QString &name, quint32 value)
{
    const QString path = userSettingsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(key);
    settings.setValue(name, value);
    settings.endGroup();
    // sync saves now rather than when settings goes out of scope, so status() reports the result
    // of this write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool removeUserValue(const QString &key, const QString &name)
{
    // Unlike the write, this makes no folder; removing a name that is not there still returns true
    // when the save succeeds.
    QSettings settings(userSettingsPath(), QSettings::IniFormat);
    settings.beginGroup(key);
    settings.remove(name);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

int watchUserSettings(std::function<void()> callback)
{
    auto &watch = settingsWatch();
    if (!watch) {
        // Without an application object there is no parent for the watch, so 0 is returned and the
        // callback is dropped.
        if (!QCoreApplication::instance())
            return 0;
        watch = new SettingsWatch(QCoreApplication::instance());
    }
    return watch->add(std::move(callback));
}

void unwatchUserSettings(int id)
{
    if (auto &watch = settingsWatch())
        watch->remove(id);
}

QStringList userFontFolders()
{
    QStringList folders;
    const QStringList candidates = {
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/fonts"),
        QDir::homePath() + QStringLiteral("/.fonts")};
    for (const QString &folder : candidates) {
        // Candidates that are not existing folders are skipped, and a candidate equal to one
        // already taken is kept only once.
        if (QFileInfo(folder).isDir() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

int watchUserFonts(std::function<void()> callback)
{
    auto &watch = fontsWatch();
    if (!watch) {
        if (!QCoreApplication::instance())
            return 0;
        watch = new FontsWatch(QCoreApplication::instance());
    }
    return watch->add(std::move(callback));
}

void unwatchUserFonts(int id)
{
    if (auto &watch = fontsWatch())
        watch->remove(id);
}

} // namespace plat
