/*
 * Derives an engine data folder's paths and fills the engine's properties record from a project,
 * borrowing argument storage from argv.
 */
#include "engine_project.h"

#ifndef PALVO_ASSET_FOLDER_NAME
#error "PALVO_ASSET_FOLDER_NAME must name the engine's asset folder"
#endif

// A folder "data" gives "data/icudtl.dat" and "data/app.so".
EngineProject::EngineProject(const QString &folder)
    : assetFolder(folder + QStringLiteral("/") + QStringLiteral(PALVO_ASSET_FOLDER_NAME)),
      icuDataFile(folder + QStringLiteral("/icudtl.dat")), appLibrary(folder + QStringLiteral("/app.so"))
{
}

DesktopEngineProperties engineProperties(const EngineProject &project, std::vector<const char *> &argv)
{
    // Cleared so repeated calls do not pile up arguments.
    argv.clear();
    for (const std::string &a : project.entryArguments)
        argv.push_back(a.c_str());
    DesktopEngineProperties properties;
    properties.assetsPath = project.assetFolder;
    properties.icuDataPath = project.icuDataFile;
    properties.appLibraryPath = project.appLibrary;
    properties.entryPoint = QString::fromStdString(project.entryPoint);
    properties.entryArgumentCount = static_cast<int>(argv.size());
    // Points into argv and at project's strings; resizing argv or changing entryArguments
    // afterwards leaves it dangling.
    properties.entryArguments = argv.data();
    properties.engineSettings = project.engineSettings;
    return properties;
}
