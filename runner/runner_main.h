#pragma once
// The program's entry, callable in-process (tests) as well as from main().

#include <QString>

struct RunnerOptions {
    /// The engine data folder; a relative folder is taken from the program's folder.
    QString dataFolder = QStringLiteral("data");
};

/// Environment the process needs before QApplication exists (the media backend).
void prepareEnvironment();
/// Application-wide settings once QApplication exists: names, version, icon, fonts and
/// quit-on-last-window off (only the main window's exitOnClose ends the loop).
void prepareApplication();
/// Opens the main window, runs the loop until it is closed; 0, or 1 when the window, the
/// engine or the application could not start.
int runnerMain(const RunnerOptions &options = {});
