#pragma once
// The application of a program beside the suites (screenshots, benchmarks): offscreen
// unless QT_QPA_PLATFORM names a platform, standard paths in Qt's test mode, preferences in
// a folder of their own, and as asked the program's font and page transitions.

#include "prefs_sandbox.h"

#include <QApplication>

#include <memory>

namespace palvo::test {

struct ProgramOptions {
    bool appFont = true;     ///< the program's font (off: Qt's default font)
    bool transitions = true; ///< page transitions (off: a page is there at once)
};

/// Construct it first thing in main(), in place of the QApplication.
class ProgramApp {
public:
    ProgramApp(int &argc, char **argv, ProgramOptions options = {});
    ~ProgramApp();

    ProgramApp(const ProgramApp &) = delete;
    ProgramApp &operator=(const ProgramApp &) = delete;

    QApplication *app() const { return m_app.get(); }
    /// The preferences' folder: fresh() gives a new, empty preferences file, and filePath()
    /// a place for files the program writes beside them.
    PrefsSandbox &prefs() { return m_prefs; }

private:
    std::unique_ptr<QApplication> m_app;
    PrefsSandbox m_prefs;
};

} // namespace palvo::test
