#pragma once
// The plug-in facilities as the services reach them: one accessor each, over the host's
// facility(name), and one test seam each. Without a host (most suites) every accessor
// answers nullptr unless a test put a facility in place.
//
// The accessors only look the facility up: webRtc() hands out the facility without
// creating its engine (that starts GStreamer on the first engine() call).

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
