/*
 * Declares the entry point that registers the audio playback facility.
 */
#pragma once

class DesktopPluginRegistrar;

void RegisterAudioPlaybackPlugin(DesktopPluginRegistrar *registrar);
