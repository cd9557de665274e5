/*
 * Registration entry for the local authentication plug-in, given the application's registrar.
 */
#pragma once

class DesktopPluginRegistrar;

void RegisterLocalAuthenticationPlugin(DesktopPluginRegistrar *registrar);
