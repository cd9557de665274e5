#include "plugin_registrant.h"

#include "audio_playback/audio_playback_plugin.h"
#include "audio_recording/audio_recording_plugin.h"
#include "core_services/core_services_plugin.h"
#include "emoji_picker/emoji_picker_plugin.h"
#include "file_selection/file_selection_plugin.h"
#include "geolocation/geolocation_plugin.h"
#include "local_auth/local_auth_plugin.h"
#include "url_launcher/url_launcher_plugin.h"
#include "webrtc_plugin/webrtc_plugin.h"

namespace {

struct PluginEntry {
    const char *registrarName;
    void (*registerPlugin)(DesktopPluginRegistrar *registrar);
};

// The order is fixed: each plug-in may rely on the ones before it having registered.
constexpr PluginEntry kPlugins[] = {
    {"AudioPlaybackPlugin", RegisterAudioPlaybackPlugin},
    {"EmojiPickerPlugin", RegisterEmojiPickerPlugin},
    {"FileSelectionPlugin", RegisterFileSelectionPlugin},
    {"CoreServicesPlugin", RegisterCoreServicesPlugin},
    {"WebRtcPlugin", RegisterWebRtcPlugin},
    {"GeolocationPlugin", RegisterGeolocationPlugin},
    {"LocalAuthenticationPlugin", RegisterLocalAuthenticationPlugin},
    {"AudioRecordingPlugin", RegisterAudioRecordingPlugin},
    {"UrlLaunchingPlugin", RegisterUrlLaunchingPlugin},
};

} // namespace

void RegisterAllPlugins(DesktopEngineRef engine)
{
    for (const PluginEntry &plugin : kPlugins)
        plugin.registerPlugin(DesktopEngineGetPluginRegistrar(engine, plugin.registrarName));
}

QStringList pluginRegistrarNames()
{
    QStringList names;
    for (const PluginEntry &plugin : kPlugins)
        names << QString::fromLatin1(plugin.registrarName);
    return names;
}
