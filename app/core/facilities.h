#pragma once
// The plug-in facilities as the services reach them: one accessor each, over the host's
// facility(name), and one test seam each. Without a host (most suites) every accessor
// answers nullptr unless a test put a facility in place.
//
// The accessors only look the facility up: webRtc() hands out the facility without
// creating its engine (that starts GStreamer on the first engine() call). A lookup of a
// media facility (playback, recording, WebRTC, geolocation) loads the media module on the
// calling thread the first time, which the UI thread must not wait for: ask with
// request*() or load*() instead, which load it on a worker and answer once it is there.

#include <QCoroTask>

#include <functional>

class QObject;

namespace palvo {
class AudioPlaybackFacility;
class AudioRecordingFacility;
class FileSelectionFacility;
class GeolocationFacility;
class UserVerificationFacility;
class UrlLauncherFacility;
namespace rtc {
class WebRtcFacility;
}
} // namespace palvo

namespace facilities {

palvo::AudioPlaybackFacility *audioPlayback();
palvo::AudioRecordingFacility *audioRecording();
palvo::FileSelectionFacility *fileSelection();
palvo::GeolocationFacility *geolocation();
palvo::UserVerificationFacility *userVerification();
palvo::UrlLauncherFacility *urlLauncher();
palvo::rtc::WebRtcFacility *webRtc();

/// Hands the facility (nullptr: none here) to ready on the UI thread: at once when it is
/// loaded, or a test put one in place, else once its module has loaded on a worker. Nothing
/// is called when context goes first.
void requestAudioPlayback(QObject *context, std::function<void(palvo::AudioPlaybackFacility *)> ready);
void requestWebRtc(QObject *context, std::function<void(palvo::rtc::WebRtcFacility *)> ready);
/// The same, awaited.
QCoro::Task<palvo::rtc::WebRtcFacility *> loadWebRtc();
QCoro::Task<palvo::AudioRecordingFacility *> loadAudioRecording();
QCoro::Task<palvo::GeolocationFacility *> loadGeolocation();
QCoro::Task<palvo::AudioPlaybackFacility *> loadAudioPlayback();

// Seams for tests: the facility the accessor answers from now on instead of the host's
// (nullptr stands for "none here"). The pointer is watched: a fake that is destroyed
// reads as none. resetForTesting() goes back to the host's facilities.
void setForTesting(palvo::AudioPlaybackFacility *facility);
void setForTesting(palvo::AudioRecordingFacility *facility);
void setForTesting(palvo::FileSelectionFacility *facility);
void setForTesting(palvo::GeolocationFacility *facility);
void setForTesting(palvo::UserVerificationFacility *facility);
void setForTesting(palvo::UrlLauncherFacility *facility);
void setForTesting(palvo::rtc::WebRtcFacility *facility);
void resetForTesting();

} // namespace facilities
