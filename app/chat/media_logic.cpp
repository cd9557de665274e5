/*
 * Pure helpers for media message cards. They cover size and time labels, file extensions and
 * badges, download addresses with form-encoded names, the voice player's button and clock choices,
 * and the text and server replies of one-time media. Each function works from its arguments alone
 * and keeps no state between calls.
 */
#include "chat/media_logic.h"

#include "core/json_body.h"

#include <QJsonObject>

#include <cmath>

namespace media_logic {

QString sizeText(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * 1024;
    // Zero or negative sizes give an empty label.
    if (bytes < 1)
        return {};
    if (bytes < kKiB)
        return QString::number(bytes) + QStringLiteral(" B");
    // std::round, not printf: "%.0f" and "%.1f" round exact halves to even.
    if (bytes < kMiB)
        return QString::number(static_cast<qint64>(std::round(double(bytes) / kKiB))) + QStringLiteral(" KB");
    // Rounds to tenths first: 1572864 bytes is 15 tenths, shown as "1.5 MB".
    const double tenths = std::round(double(bytes) * 10 / kMiB);
    return QString::number(tenths / 10, 'f', 1) + QStringLiteral(" MB");
}

QString extOf(const QString &displayName)
{
    const qsizetype dot = displayName.lastIndexOf(QLatin1Char('.'));
    // No dot gives the "FILE" label; "photo.jpg" gives "JPG", and a name ending in a dot gives an
    // empty text.
    if (dot < 0)
        return QStringLiteral("FILE");
    return displayName.mid(dot + 1).toUpper();
}

bool isImageExt(const QString &ext)
{
    for (const char *image : {"JPG", "JPEG", "PNG", "GIF", "WEBP"}) {
        if (ext == QLatin1String(image))
            return true;
    }
    return false;
}

QString badgeOf(const QString &ext)
{
    // Keeps the badge short: "MARKDOWN" shows as "MARK".
    return ext.left(4);
}

QString formValue(const QString &value)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray utf8 = value.toUtf8();
    out.reserve(utf8.size());
    // Works on UTF-8 bytes, so a non-ASCII character becomes two or more %XX groups.
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '*') {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            // High nibble then low nibble: "&" (0x26) becomes "%26". A space became "+" above, so
            // "a b.txt" gives "a+b.txt".
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 0xF]);
        }
    }
    return out;
}

QString downloadUrl(const QString &fileUrl, const QString &displayName)
{
    return fileUrl + QStringLiteral("?dl=") + formValue(displayName);
}

QString clockText(qint64 ms)
{
    // Negative times count as zero; 75000 ms gives "01:15", and past 99 minutes the minutes field
    // simply widens.
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

VoicePress pressOf(bool playing, qint64 positionMs, qint64 durationMs)
{
    if (playing)
        return VoicePress::Pause;
    // A pause mid-track resumes; at zero, or at or past the end, playback restarts.
    if (positionMs > 0 && positionMs < durationMs)
        return VoicePress::Resume;
    return VoicePress::PlayFromStart;
}

qint64 sliderMaximum(qint64 durationMs)
{
    // A duration of zero or less, as when it is not yet known, still gives the slider a range of
    // 1.
    return durationMs > 0 ? durationMs : 1;
}

qint64 shownTimeMs(bool playing, qint64 positionMs, qint64 durationMs)
{
    // Before playback starts the card shows the whole length; once playing or paused mid-way, it
    // shows the position.
    return playing || positionMs > 0 ? positionMs : durationMs;
}

QString stickerExtension(const QString &messageText)
{
    const qsizetype dot = messageText.lastIndexOf(QLatin1Char('.'));
    // "cat.WEBP" gives "webp"; text without a dot is taken whole, lowercased.
    return (dot < 0 ? messageText : messageText.mid(dot + 1)).toLower();
}

OnceKind onceKindOf(const QString &payload)
{
    if (payload.startsWith(QLatin1String("[img]")))
        return OnceKind::Photo;
    if (payload.startsWith(QLatin1String("[vid]")))
        return OnceKind::Video;
    // Any payload without the photo or video tag counts as voice.
    return OnceKind::Voice;
}

QString onceCardText(bool mine, bool opened, OnceKind kind)
{
    if (opened)
        return QStringLiteral("Opened");
    if (!mine)
        return QStringLiteral("Tap to view (one time)");
    switch (kind) {
    case OnceKind::Photo: return QStringLiteral("One-time photo · not opened yet");
    case OnceKind::Video: return QStringLiteral("One-time video · not opened yet");
    case OnceKind::Voice: break;
    }
    return QStringLiteral("One-time voice message · not opened yet");
}

OnceOpen onceOutcome(std::optional<int> status, const QByteArray &body)
{
    OnceOpen out;
    const QString kNoConnection = QStringLiteral("Could not connect to the server");
    if (!status) {
        out.error = kNoConnection;
        return out;
    }
    const auto object = json_body::objectOf(body);
    if (*status == 200) {
        const QString url = object ? json_body::asText(object->value(QLatin1String("url"))) : QString();
        // The address must stay on the server: a path, never another host ("//host/...").
        if (!url.startsWith(QLatin1Char('/')) || url.startsWith(QLatin1String("//"))) {
            out.error = kNoConnection;
            return out;
        }
        out.markOpened = true;
        out.url = url;
        out.kind = json_body::asText(object->value(QLatin1String("kind")));
        return out;
    }
    const QString error = object ? json_body::asText(object->value(QLatin1String("error"))) : QString();
    out.error = error.isEmpty() ? QStringLiteral("Could not open") : error;
    // Status 410 still marks the card opened, alongside the server's error text.
    out.markOpened = *status == 410;
    return out;
}

} // namespace media_logic
