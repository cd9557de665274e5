#pragma once
// The facilities the native plug-ins publish on the engine, under their channel names.
// The application looks one up through PalvoHost::facility(name) and static_casts it to
// the interface below that the name stands for. Everything runs on the UI thread.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

namespace palvo {

namespace facility {
inline constexpr const char *kAudioPlayback = "palvo/audio_playback";
inline constexpr const char *kEmojiPicker = "palvo/emoji_picker";
inline constexpr const char *kFileSelection = "palvo/file_selection";
inline constexpr const char *kCoreServices = "palvo/core_services";
inline constexpr const char *kWebRtc = "palvo/webrtc";
inline constexpr const char *kGeolocation = "palvo/geolocation";
inline constexpr const char *kLocalAuthentication = "palvo/local_auth";
inline constexpr const char *kAudioRecording = "palvo/audio_recording";
inline constexpr const char *kUrlLaunching = "palvo/url_launcher";
} // namespace facility

// --- 1 audio playback --------------------------------------------------------

enum class PlayerState { Stopped, Playing, Paused, Completed };

/// One audio player. Sources: a local file path, a file URL or an http(s) address.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void play(const QUrl &source, bool loop) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual void setVolume(double volume) = 0; // 0..1
    virtual PlayerState state() const = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;

signals:
    void stateChanged(palvo::PlayerState state);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    /// Played to its end (not emitted for a looping player).
    void completed();
    void errorOccurred(const QString &message);
};

class AudioPlaybackFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual AudioPlayer *createPlayer(QObject *parent) = 0;
    /// Starts the media framework in the background and returns at once, so the first
    /// sound (or call) does not wait for it. Players work without it, only later.
    virtual void prepare() {}
};

// --- 3 file selection --------------------------------------------------------

struct FileFilter {
    QString label;          // "Images"
    QStringList extensions; // {"png", "jpg"}; empty = any file
};

class FileSelectionFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// Non-modal open-file dialog; finishes with the chosen paths (empty when cancelled).
    virtual QCoro::Task<QStringList> openFiles(QWidget *parent, QString title, QList<FileFilter> filters,
                                               bool multiple) = 0;
};

// --- 6 geolocation -----------------------------------------------------------

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

class GeolocationFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool serviceEnabled() const = 0;
    /// True once the system refused this program access to the position (the service
    /// itself may be on); a later request asks again.
    virtual bool permissionDenied() const { return false; }
    /// The current position, or nothing when none arrived within the limit.
    virtual QCoro::Task<std::optional<GeoPosition>> currentPosition(int timeoutMs) = 0;
};

// --- 7 user verification -----------------------------------------------------

class UserVerificationFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool available() const = 0;
    /// Shows the system's sign-in prompt; true when the user passed it.
    virtual QCoro::Task<bool> verify(QString reason) = 0;
};

// --- 8 audio recording -------------------------------------------------------

/// Records the default input to a WAV file (16 kHz, mono, 16-bit).
class AudioRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// Starts recording into path; false with *error set when it cannot.
    virtual bool start(const QString &path, QString *error) = 0;
    /// Stops and finishes the file; returns its path, or an empty text when nothing was recording.
    virtual QString stop() = 0;
    virtual bool isRecording() const = 0;
    virtual void dispose() = 0;

signals:
    void errorOccurred(const QString &message);
};

class AudioRecordingFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool hasInputDevice() const = 0;
    virtual AudioRecorder *createRecorder(QObject *parent) = 0;
};

// --- 9 URL launching ---------------------------------------------------------

class UrlLauncherFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool openUrl(const QUrl &url) = 0;
};

} // namespace palvo

Q_DECLARE_METATYPE(palvo::PlayerState)
