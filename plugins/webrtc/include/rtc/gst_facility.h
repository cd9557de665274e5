#pragma once
// The GStreamer WebRTC engine behind the facility the WebRTC plug-in publishes.

class QObject;

namespace palvo::rtc {

/// A palvo::rtc::WebRtcFacility whose engine runs on GStreamer webrtcbin. Initialises
/// GStreamer on first use of the engine. Sources, ICE addresses and the audio output
/// follow PALVO_RTC_SOURCES ("device" or "test"), PALVO_RTC_ICE_LOOPBACK ("1": only the
/// loopback address) and PALVO_RTC_AUDIO_SINK ("auto" or "fake").
QObject *createWebRtcFacility(QObject *parent);

} // namespace palvo::rtc
