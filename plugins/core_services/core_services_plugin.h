/*
 * Registration entry for the core services plug-in, given the application's registrar.
 */
#pragma once

class DesktopPluginRegistrar;

void RegisterCoreServicesPlugin(DesktopPluginRegistrar *registrar);
