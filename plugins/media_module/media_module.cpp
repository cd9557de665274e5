/*
 * Maps a registrar name to the registration entry of one of the four plug-ins this module builds:
 * audio playback, WebRTC, geolocation and audio recording. Any other name, or null, yields
 * nullptr.
 */
#include "media_module/media_module.h"

#include "audio_playback/audio_playback_plugin.h"
#include "audio_recording/audio_recording_plugin.h"
#include "geolocation/geolocation_plugin.h"
#include "webrtc_plugin/webrtc_plugin.h"

#include <QtGlobal>

#include <cstring>

extern "C" Q_DECL_EXPORT PalvoPluginEntryFn palvo_media_plugin_entry(const char *registrarName)
{
    static constexpr struct {
        const char *name;
        PalvoPluginEntryFn entry;
    } kEntries[] = {
        {"AudioPlaybackPlugin", RegisterAudioPlaybackPlugin},
        {"WebRtcPlugin", RegisterWebRtcPlugin},
        {"GeolocationPlugin", RegisterGeolocationPlugin},
        {"AudioRecordingPlugin", RegisterAudioRecordingPlugin},
    };
    if (!registrarName)
        return nullptr;
    for (const auto &e : kEntries) {
        // An exact, case-sensitive match, so "geolocationplugin" returns nullptr.
        if (std::strcmp(e.name, registrarName) == 0)
            return e.entry;
    }
    return nullptr;
}
