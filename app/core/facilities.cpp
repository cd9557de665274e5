/*
 * Resolves each plug-in facility by slot, first from a per-slot test override table and otherwise
 * from the app host under the slot's channel name. The plain accessors look up and cast. The
 * request functions hand the facility to a callback through the host's asynchronous request, and
 * the load coroutines turn that callback into an awaited signal. Overrides hold a QPointer, so a
 * destroyed fake reads as nullptr, and resetForTesting clears the whole table at once.
 */
#include "core/facilities.h"

#include "core/app_host.h"

#include <palvo/facilities.h>
#include <palvo/host.h>
#include <palvo/rtc.h>

#include <QPointer>

#include <QCoroSignal>

#include <memory>
#include <optional>

#include <array>

namespace facilities {

namespace {

// kSlots is the number of slots and sizes the override table; it names no facility.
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

// set tells an override of nullptr, meaning "none here", apart from no override at all.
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

void requestSlot(Slot slot, QObject *context, std::function<void(QObject *)> ready)
{
    // Without a context or a callback nothing is requested and ready is never called.
    if (!context || !ready)
        return;
    const Override &o = overrides()[slot];
    if (o.set) {
        // An override answers synchronously, inside this call.
        ready(o.facility);
        return;
    }
    PalvoHost *host = appHost();
    if (!host) {
        // No host: answered at once with nullptr.
        ready(nullptr);
        return;
    }
    host->requestFacility(QString::fromLatin1(channelOf(slot)), context, std::move(ready));
}

/// The context of one awaited request, owned by the coroutine's frame: a coroutine
/// destroyed while it waits takes its answer down with it. Deleted later, since the
/// coroutine resumes inside the answer's own signal.
class Answer final : public QObject {
    Q_OBJECT
signals:
    void answered();
};

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

QCoro::Task<QObject *> loadSlot(Slot slot)
{
    // The Answer is the request's context, so when the frame ends it is deleted and a late answer
    // from the host finds its context gone.
    const std::unique_ptr<Answer, DeleteLater> answer(new Answer);
    // Shared between the callback and the frame; the outer optional tells "answered" from "not
    // yet", since nullptr is itself a valid answer.
    auto result = std::make_shared<std::optional<QPointer<QObject>>>();
    requestSlot(slot, answer.get(), [result, target = answer.get()](QObject *facility) {
        *result = QPointer<QObject>(facility);
        emit target->answered();
    });
    // A synchronous answer emits answered before any await exists, so the signal is awaited only
    // when no answer came yet.
    if (!result->has_value())
        co_await qCoro(answer.get(), &Answer::answered);
    // Read through the QPointer: a facility destroyed between the answer and the resume comes back
    // as nullptr.
    co_return result->value().data();
}

void put(Slot slot, QObject *facility)
{
    // Replaces any earlier override of the slot; a nullptr is kept as an explicit "none".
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

void requestAudioPlayback(QObject *context, std::function<void(palvo::AudioPlaybackFacility *)> ready)
{
    requestSlot(kAudioPlayback, context, [ready = std::move(ready)](QObject *facility) {
        ready(static_cast<palvo::AudioPlaybackFacility *>(facility));
    });
}

void requestWebRtc(QObject *context, std::function<void(palvo::rtc::WebRtcFacility *)> ready)
{
    requestSlot(kWebRtc, context, [ready = std::move(ready)](QObject *facility) {
        ready(static_cast<palvo::rtc::WebRtcFacility *>(facility));
    });
}

QCoro::Task<palvo::AudioPlaybackFacility *> loadAudioPlayback()
{
    co_return static_cast<palvo::AudioPlaybackFacility *>(co_await loadSlot(kAudioPlayback));
}

QCoro::Task<palvo::AudioRecordingFacility *> loadAudioRecording()
{
    co_return static_cast<palvo::AudioRecordingFacility *>(co_await loadSlot(kAudioRecording));
}

QCoro::Task<palvo::GeolocationFacility *> loadGeolocation()
{
    co_return static_cast<palvo::GeolocationFacility *>(co_await loadSlot(kGeolocation));
}

QCoro::Task<palvo::rtc::WebRtcFacility *> loadWebRtc()
{
    co_return static_cast<palvo::rtc::WebRtcFacility *>(co_await loadSlot(kWebRtc));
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
    // The value-initialised table has set false in every entry, so every slot goes back to the
    // host.
    overrides() = {};
}

} // namespace facilities

#include "facilities.moc"
