/*
 * Works out whether the desktop prefers a dark scheme and reports each flip through changed().
 * readDesktop tries an environment override, then the KDE colour scheme, then gsettings, then the
 * GTK settings files; the first definite answer wins. An unknown answer counts as light. The
 * single instance reads once when built. After that, refresh runs on each change to a watched
 * file, and every five seconds while watching is on.
 */
#include "toolkit/dark_mode_watcher.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace tk {

namespace {

QString configDir()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg;
}

QStringList watchedFiles()
{
    // readDesktop reads only the two settings.ini entries, and it tries the GTK 3 file before the
    // GTK 4 one.
    const QString dir = configDir();
    return {dir + QStringLiteral("/kdeglobals"), dir + QStringLiteral("/gtk-3.0/settings.ini"),
            dir + QStringLiteral("/gtk-4.0/settings.ini")};
}

/// key=value of one [group] of an ini file, read afresh each time (QSettings caches per
/// process and may miss a same-size rewrite within a second).
std::optional<QString> iniValue(const QString &path, const QString &group, const QString &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QString wanted = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    // A header line turns the group on or off, and the first matching key wins, even with an empty
    // value. E.g. [Settings] then gtk-theme-name = MyTheme-Dark yields MyTheme-Dark; eq > 0 skips
    // lines without '=' or with an empty key.
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == wanted;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

std::optional<bool> fromGtkSettings(const QString &path)
{
    const auto prefer =
        iniValue(path, QStringLiteral("Settings"), QStringLiteral("gtk-application-prefer-dark-theme"));
    // When the prefer-dark key is present, it decides on its own: 0 or false gives light without
    // looking at the theme name.
    if (prefer)
        return *prefer == QLatin1String("1") ||
               prefer->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const auto theme = iniValue(path, QStringLiteral("Settings"), QStringLiteral("gtk-theme-name"));
    // An empty theme name counts as unknown rather than light, so the next settings file gets its
    // turn.
    if (theme && !theme->isEmpty())
        return theme->contains(QLatin1String("dark"), Qt::CaseInsensitive);
    return std::nullopt;
}

} // namespace

DarkModeWatcher *DarkModeWatcher::instance()
{
    static DarkModeWatcher watcher;
    return &watcher;
}

DarkModeWatcher::DarkModeWatcher(QObject *parent) : QObject(parent), m_source(&DarkModeWatcher::readDesktop)
{
    m_dark = m_source().value_or(false);
    // Files cover KDE and GTK; GNOME's setting lives in dconf, so poll it gently too.
    m_files = new QFileSystemWatcher(this);
    // Only files that exist now are watched; a file created later is never added to the watcher.
    for (const auto &file : watchedFiles()) {
        if (QFile::exists(file))
            m_files->addPath(file);
    }
    // File changes call refresh whether or not watching is on; setWatching controls only the poll.
    connect(m_files, &QFileSystemWatcher::fileChanged, this, &DarkModeWatcher::refresh);
    m_poll = new QTimer(this);
    m_poll->setInterval(5000);
    connect(m_poll, &QTimer::timeout, this, &DarkModeWatcher::refresh);
}

void DarkModeWatcher::setWatching(bool on)
{
    // With a test source the poll stays off, so the source is read only through refresh.
    if (on && !m_testSource)
        m_poll->start();
    else
        m_poll->stop();
    if (on)
        refresh();
}

void DarkModeWatcher::refresh()
{
    // Unknown reads as light, so a desktop that stops answering turns a dark state back to light.
    const bool dark = m_source ? m_source().value_or(false) : false;
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed(dark);
}

void DarkModeWatcher::setSourceForTesting(Source source)
{
    m_source = std::move(source);
    m_testSource = true;
    m_poll->stop();
    // Reading the new source at once emits changed when it disagrees with the current value.
    refresh();
}

std::optional<bool> DarkModeWatcher::readDesktop()
{
    // An explicit override first (also handy on desktops we do not know).
    const QString forced = qEnvironmentVariable("PALVO_COLOR_SCHEME");
    if (forced == QLatin1String("dark"))
        return true;
    if (forced == QLatin1String("light"))
        return false;

    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop.contains(QLatin1String("KDE"), Qt::CaseInsensitive)) {
        const auto scheme = iniValue(configDir() + QStringLiteral("/kdeglobals"), QStringLiteral("General"),
                                     QStringLiteral("ColorScheme"));
        if (scheme && !scheme->isEmpty())
            return scheme->contains(QLatin1String("dark"), Qt::CaseInsensitive);
    }
    // This read blocks: up to 300 ms waiting for gsettings, plus up to 100 ms after a kill, on
    // each refresh.
    if (!QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() && !desktop.isEmpty()) {
        QProcess p;
        p.start(QStringLiteral("gsettings"),
                {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                 QStringLiteral("color-scheme")});
        if (p.waitForFinished(300) && p.exitCode() == 0) {
            const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            // Any other value, such as default, falls through to the GTK settings files.
            if (out.contains(QLatin1String("prefer-dark")))
                return true;
            if (out.contains(QLatin1String("prefer-light")))
                return false;
        } else {
            p.kill();
            p.waitForFinished(100);
        }
    }
    for (const auto &file : watchedFiles()) {
        if (file.endsWith(QLatin1String("settings.ini"))) {
            if (auto v = fromGtkSettings(file))
                return v;
        }
    }
    return std::nullopt;
}

} // namespace tk
