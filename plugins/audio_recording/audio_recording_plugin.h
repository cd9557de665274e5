/*
 * Declares the entry point that registers the audio recording facility.
 */
#pragma once

class DesktopPluginRegistrar;

void RegisterAudioRecordingPlugin(DesktopPluginRegistrar *registrar);
