#include "core/facilities.h"

#include "core/app_host.h"

#include <palvo/facilities.h>
#include <palvo/host.h>
#include <palvo/rtc.h>

#include <QPointer>

#include <array>

namespace facilities {

namespace {

enum Slot { kAudioPlayback, kAudioRecording, kFileSelection, kGeolocation, kUserVerification, kUrlLauncher, kWebRtc, kSlots };

const char *channelOf(Slot slot)
{
    switch (slot) {
    case kAudioPlayback: return palvo::facility::kAudioPlayback;
    case kAudioRecording: return palvo::facility::kAudioRecording;
    case kFileSelection: return palvo::facility::kFileSelection;
    case kGeolocation: return palvo::facility::kGeolocation;
    case kUserVerification: return palvo::facility::kLocalAuthentication;
    case kUrlLauncher: return palvo::facility::kUrlLaunching;
    case kWebRtc: return palvo::facility::kWebRtc;
    case kSlots: break;
    }
    return "";
}

struct Override {
    bool set = false;
    QPointer<QObject> facility;
};

std::array<Override, kSlots> &overrides()
{
    static std::array<Override, kSlots> table;
    return table;
}

QObject *lookUp(Slot slot)
{
    const Override &o = overrides()[slot];
    if (o.set)
        return o.facility;
    PalvoHost *host = appHost();
    return host ? host->facility(QString::fromLatin1(channelOf(slot))) : nullptr;
}

void put(Slot slot, QObject *facility)
{
    overrides()[slot] = Override{true, facility};
}

} // namespace

// A facility is published as a QObject under its channel name and stands for exactly
// the interface that name names, hence the static casts.
palvo::AudioPlaybackFacility *audioPlayback()
{
    return static_cast<palvo::AudioPlaybackFacility *>(lookUp(kAudioPlayback));
}

palvo::AudioRecordingFacility *audioRecording()
{
    return static_cast<palvo::AudioRecordingFacility *>(lookUp(kAudioRecording));
}

palvo::FileSelectionFacility *fileSelection()
{
    return static_cast<palvo::FileSelectionFacility *>(lookUp(kFileSelection));
}

palvo::GeolocationFacility *geolocation()
{
    return static_cast<palvo::GeolocationFacility *>(lookUp(kGeolocation));
}

palvo::UserVerificationFacility *userVerification()
{
    return static_cast<palvo::UserVerificationFacility *>(lookUp(kUserVerification));
}

palvo::UrlLauncherFacility *urlLauncher()
{
    return static_cast<palvo::UrlLauncherFacility *>(lookUp(kUrlLauncher));
}

palvo::rtc::WebRtcFacility *webRtc()
{
    return static_cast<palvo::rtc::WebRtcFacility *>(lookUp(kWebRtc));
}

void setForTesting(palvo::AudioPlaybackFacility *facility)
{
    put(kAudioPlayback, facility);
}

void setForTesting(palvo::AudioRecordingFacility *facility)
{
    put(kAudioRecording, facility);
}

void setForTesting(palvo::FileSelectionFacility *facility)
{
    put(kFileSelection, facility);
}

void setForTesting(palvo::GeolocationFacility *facility)
{
    put(kGeolocation, facility);
}

void setForTesting(palvo::UserVerificationFacility *facility)
{
    put(kUserVerification, facility);
}

void setForTesting(palvo::UrlLauncherFacility *facility)
{
    put(kUrlLauncher, facility);
}

void setForTesting(palvo::rtc::WebRtcFacility *facility)
{
    put(kWebRtc, facility);
}

void resetForTesting()
{
    overrides() = {};
}

} // namespace facilities
