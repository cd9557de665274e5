#pragma once
// GStreamer's start, shared by the audio playback and WebRTC plug-ins: one initialisation
// per process with our element ranks, and the loading of the plug-ins they use, which is
// slow and belongs on a worker thread.

namespace palvo::media {

/// Initialises GStreamer once per process, from any thread (a second caller waits for the
/// first), and ranks kmssink below every sink, so no automatic choice probes DRM devices.
void initGStreamer();

/// Initialises GStreamer and loads the plug-ins behind playback (decoders, audio sinks),
/// calls (webrtcbin, ICE, codecs) and the device providers, so their first use costs no
/// loading. Takes tens to hundreds of milliseconds: never on the UI thread.
void preloadPlugins();

} // namespace palvo::media
