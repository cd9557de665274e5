#pragma once

class DesktopPluginRegistrar;

void RegisterGeolocationPlugin(DesktopPluginRegistrar *registrar);
