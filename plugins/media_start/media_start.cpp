#include "media_start/media_start.h"

#include <gst/gst.h>

#include <mutex>

namespace palvo::media {

namespace {

// Element factories whose plug-ins are loaded ahead: what a message tone and a call use.
constexpr const char *kPreloaded[] = {
    // playback of a tone or tune (Qt Multimedia's pipeline)
    "uridecodebin", "decodebin", "typefind", "wavparse", "audioconvert", "audioresample", "volume", "queue",
    "autoaudiosink", "pulsesink", "alsasink", "fakesink",
    // calls
    "webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "srtpenc", "vp8enc", "vp8dec", "opusenc", "opusdec",
    "rtpvp8pay", "rtpvp8depay", "rtpopuspay", "rtpopusdepay", "videoconvert", "videoscale", "audiomixer",
    "appsink", "webrtcdsp", "webrtcechoprobe"};

void load(GstPluginFeature *feature)
{
    if (GstPluginFeature *loaded = gst_plugin_feature_load(feature))
        gst_object_unref(loaded);
}

} // namespace

void initGStreamer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        // A DRM sink opens /dev/dri on every automatic choice of a video sink; we never want
        // it chosen (the window shows video itself).
        if (GstPluginFeature *kms = gst_registry_lookup_feature(gst_registry_get(), "kmssink")) {
            gst_plugin_feature_set_rank(kms, GST_RANK_NONE);
            gst_object_unref(kms);
        }
    });
}

void preloadPlugins()
{
    initGStreamer();
    GstRegistry *registry = gst_registry_get();
    for (const char *name : kPreloaded) {
        if (GstPluginFeature *feature = gst_registry_lookup_feature(registry, name)) {
            load(feature);
            gst_object_unref(feature);
        }
    }
    // Qt Multimedia's device list starts every device provider when it is first used.
    GList *providers = gst_registry_get_feature_list(registry, GST_TYPE_DEVICE_PROVIDER_FACTORY);
    for (GList *item = providers; item; item = item->next)
        load(GST_PLUGIN_FEATURE(item->data));
    gst_plugin_feature_list_free(providers);
}

} // namespace palvo::media
