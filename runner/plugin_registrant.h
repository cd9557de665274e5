#pragma once

#include "engine/desktop_engine.h"

#include <QStringList>

/// Registers the nine native plug-ins on a running engine, in their fixed order.
void RegisterAllPlugins(DesktopEngineRef engine);
/// The registrar names, in registration order.
QStringList pluginRegistrarNames();
/// Loads the media plug-ins' module on a worker thread (after the first frame), so the first
/// lookup of one of their facilities on the UI thread does not wait for it.
void PreloadPluginModules();
