/*
 * Declares the entry that registers the WebRTC plug-in with a registrar.
 */
#pragma once

class DesktopPluginRegistrar;

void RegisterWebRtcPlugin(DesktopPluginRegistrar *registrar);
