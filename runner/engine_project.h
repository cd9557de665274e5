#pragma once
// What the runner gives the engine: the data folder's paths and the arguments.

#include "engine/desktop_engine.h"

#include <QString>
#include <array>
#include <string>
#include <vector>

struct EngineProject {
    /// Paths inside `folder` (relative folders are taken from the program's folder by the engine).
    explicit EngineProject(const QString &folder);

    QString assetFolder;
    QString icuDataFile;
    QString appLibrary;
    std::string entryPoint; // empty: the application's default entry
    std::vector<std::string> entryArguments;
    std::array<int, 5> engineSettings{};
};

/// The engine record for a project. It points into `project` and `argv`, which must outlive
/// the engine's creation (the engine copies what it keeps).
DesktopEngineProperties engineProperties(const EngineProject &project, std::vector<const char *> &argv);
