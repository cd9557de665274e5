#pragma once

#include "engine/desktop_engine.h"

#include <QStringList>

/// Registers the nine native plug-ins on a running engine, in their fixed order.
void RegisterAllPlugins(DesktopEngineRef engine);
/// The registrar names, in registration order.
QStringList pluginRegistrarNames();
