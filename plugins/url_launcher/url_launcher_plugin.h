/*
 * Registration entry for the URL launching plug-in, given the application's registrar.
 */
#pragma once

class DesktopPluginRegistrar;

void RegisterUrlLaunchingPlugin(DesktopPluginRegistrar *registrar);
