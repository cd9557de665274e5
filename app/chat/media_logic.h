#pragma once
// The decisions of the media views inside a bubble, as values: document sizes and
// extensions, download addresses, the voice message's button and clock, the sticker's
// extension, and the one-time card's texts and the reading of its open request. Pure.

#include <QByteArray>
#include <QString>

#include <optional>

namespace media_logic {

/// Below 1: empty; below 1024: "N B"; below 1 MiB: whole KB; from 1 MiB: MB with one
/// decimal. Halves round away from zero (2560 B is "3 KB", 1,310,720 B is "1.3 MB").
QString sizeText(qint64 bytes);
/// The part after the last "." in capitals; "FILE" when there is no ".".
QString extOf(const QString &displayName);
/// JPG, JPEG, PNG, GIF or WEBP.
bool isImageExt(const QString &ext);
/// What the document badge shows: the first 4 characters of ext.
QString badgeOf(const QString &ext);

/// value as an application/x-www-form-urlencoded value: "+" for a space, UTF-8 percent
/// escapes for everything but A-Z a-z 0-9 and "-._*".
QString formValue(const QString &value);
/// fileUrl + "?dl=" + the display name as a form value.
QString downloadUrl(const QString &fileUrl, const QString &displayName);

/// "mm:ss" with at least two digits each; minutes are not wrapped into hours (65:00).
QString clockText(qint64 ms);

enum class VoicePress { Pause, Resume, PlayFromStart };
/// Playing: pause; 0 < position < duration: resume; otherwise play from the start.
VoicePress pressOf(bool playing, qint64 positionMs, qint64 durationMs);
/// The slider's end: the duration in ms, or 1 while it is not known.
qint64 sliderMaximum(qint64 durationMs);
/// The time a voice message shows: its position while playing or when above zero, else
/// its duration.
qint64 shownTimeMs(bool playing, qint64 positionMs, qint64 durationMs);

/// The sticker's extension as saving takes it: the whole message text after its last "."
/// (all of it when it has none), lower-cased.
QString stickerExtension(const QString &messageText);

enum class OnceKind { Photo, Video, Voice };
/// By what follows "[once]": "[img]" a photo, "[vid]" a video, anything else a voice message.
OnceKind onceKindOf(const QString &payload);
/// The one-time card's line (a translation key).
QString onceCardText(bool mine, bool opened, OnceKind kind);

/// What an answer to "/message/open_once" means.
struct OnceOpen {
    /// Mark the message opened (a 200, or a 410: opened already).
    bool markOpened = false;
    /// Why it did not open (a translation key or the server's text); empty when it did.
    QString error;
    /// The one-time address on the server (a path beginning with "/").
    QString url;
    /// "img", "aud", or another kind (opened outside the application).
    QString kind;
};
/// status: nothing when no answer came.
OnceOpen onceOutcome(std::optional<int> status, const QByteArray &body);

} // namespace media_logic
