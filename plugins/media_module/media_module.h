#pragma once
// The plug-ins whose libraries the first frame does not need (the media framework with the
// WebRTC engine, Qt Multimedia, Qt Positioning) are built into one module of their own,
// lib/libpalvo_media_plugins.so beside the program. The runner registers them like the
// others, and the engine loads the module when the application first asks for one of
// their facilities.

class DesktopPluginRegistrar;

extern "C" {
/// A plug-in's registration entry.
using PalvoPluginEntryFn = void (*)(DesktopPluginRegistrar *registrar);
/// The module's one exported function: the registration entry of a plug-in by its
/// registrar name, or nullptr when the module does not hold it.
using PalvoMediaPluginLookupFn = PalvoPluginEntryFn (*)(const char *registrarName);
}

#define PALVO_MEDIA_MODULE_FILE "libpalvo_media_plugins.so"
#define PALVO_MEDIA_PLUGIN_LOOKUP_SYMBOL "palvo_media_plugin_entry"
