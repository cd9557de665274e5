#pragma once
// Process-level services of the platform layer: console and debugger probes, the
// apartment initialisation balance, the saved command line and the per-user settings.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace plat {

// --- console -----------------------------------------------------------------------

/// True when the process already has its standard streams (a terminal, a pipe or a file):
/// on this platform a child inherits them from its parent, so there is nothing to attach.
bool attachParentConsole();
/// A tracer is attached (TracerPid in /proc/self/status is not 0).
bool debuggerPresent();
/// There is no console to create on this platform: always false.
bool allocConsole();
/// The device a new console's output is reopened on.
QString consoleDeviceName();

/// Probes the console decision can be tested with.
struct ConsoleProbes {
    std::function<bool()> attachParentConsole = plat::attachParentConsole;
    std::function<bool()> debuggerPresent = plat::debuggerPresent;
    std::function<bool()> allocConsole = plat::allocConsole;
};
void setConsoleProbes(const ConsoleProbes &probes);
const ConsoleProbes &consoleProbes();

// --- apartment -------------------------------------------------------------------------

enum class Apartment { SingleThreaded, MultiThreaded };
/// Balanced no-ops: nothing on this platform needs an apartment. They only count.
bool comInitialize(Apartment apartment);
void comUninitialize();
int comInitBalance();

// --- command line --------------------------------------------------------------------

/// Saves a copy of argv; call it before QApplication may rewrite argv.
void saveCommandLine(int argc, const char *const *argv);
/// The saved arguments including the program path; empty when nothing was saved.
QList<QByteArray> commandLineArguments();

// --- per-user settings ---------------------------------------------------------------------

/// Our per-user settings file (an INI file in the generic configuration folder).
QString userSettingsPath();
/// Reads a 32-bit value from group `key`; nothing when the file, group or value is missing
/// or the value is not a number.
std::optional<quint32> readUserDword(const QString &key, const QString &name);
bool writeUserDword(const QString &key, const QString &name, quint32 value);
bool removeUserValue(const QString &key, const QString &name);

/// Calls back on the UI thread whenever the settings file is written. The folder is watched
/// too: QSettings saves through a rename, after which a watch on the file alone is lost.
/// The returned id removes the callback.
int watchUserSettings(std::function<void()> callback);
void unwatchUserSettings(int id);

// --- user fonts -------------------------------------------------------------------------

/// The user's font folders that exist (the XDG data "fonts" folder and ~/.fonts).
QStringList userFontFolders();
/// Calls back on the UI thread when a file in one of them is added, changed or removed.
/// The folders are taken once, at the first call. The returned id removes the callback.
int watchUserFonts(std::function<void()> callback);
void unwatchUserFonts(int id);

} // namespace plat
