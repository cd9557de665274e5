#pragma once
// The decisions of the settings, profile, sound and app lock screens, as values: which
// settings rows a search shows, the invitation and QR texts, the profile request body and
// its refusal text, the new-password rule and the tone picker's selection after a delete.
// Texts are the English keys; the screens translate them.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace settings_logic {

/// A phone (or any text from a server list) as one path segment: percent-encoded, so a
/// stray "/" or "?" cannot leave the segment.
QString segment(const QString &text);

// --- settings screen ------------------------------------------------------------------

/// One entry of the settings list, as the search sees it (English texts).
struct SettingsEntry {
    QString key;      // objectName suffix and action
    QString icon;
    QString title;    // English
    QString subtitle; // English; empty = none
};

/// The entries in the order shown. languageNative and themeName fill the two subtitles that
/// change: the current language's native name and "Light", "Dark" or "Same as phone".
QList<SettingsEntry> settingsEntries(const QString &languageNative, const QString &themeName);

/// The search text as compared: surrounding spaces removed, lower case.
QString normalizedQuery(const QString &typed);
/// Whether an entry stays while searching for query (already normalised): an empty query
/// keeps every entry, otherwise its English title or subtitle in lower case contains it.
bool entryMatches(const SettingsEntry &entry, const QString &query);
/// "Log out" stays while not searching; while searching only when "log out" contains the
/// query (so also for an empty one).
bool logOutShown(bool searching, const QString &query);

/// The text copied by "Invite a friend" (the fixed part translated by the caller):
/// prefix + serverUrl + "/".
QString invitation(const QString &translatedPrefix, const QString &serverUrl);
/// The download page of the server: serverUrl + "/".
QString downloadPage(const QString &serverUrl);
/// What the QR code holds: "+" and the phone.
QString qrPayload(const QString &me);

// --- own profile ----------------------------------------------------------------------

/// The largest cropped photo the profile takes (5 MiB); one byte more is refused.
inline constexpr qsizetype kMaxPhotoBytes = 5'242'880;

/// What "photo" the profile request sends: none (keep the stored photo), "" (remove it)
/// or a stored name (the photo uploaded just now).
std::optional<QString> photoValue(bool removePhoto, const std::optional<QString> &uploaded);
/// The "/profile" body: phone and name, and "photo" only when there is a value.
QJsonObject profileBody(const QString &me, const QString &name, const std::optional<QString> &photo);
/// The message for a refused "/profile": the body's "error" text, else "Could not save".
QString profileError(const QByteArray &body);

// --- app lock -------------------------------------------------------------------------

/// The error of the "New password" dialog for what was typed, or empty when it may be
/// saved. Characters are counted as typed (UTF-16 units, spaces included, nothing trimmed),
/// so an emoji counts two.
QString newPasswordError(const QString &password, const QString &again);

/// The delays of "Lock Palvo", in seconds, in the order shown, with their labels.
struct LockDelay {
    int seconds;
    QString label;
};
QList<LockDelay> lockDelays();

// --- sound settings -------------------------------------------------------------------

/// The picker's selection once the tune at deleted was removed: the deleted tune itself
/// gives "Default" (-1) in chat mode and the first built-in sound (0) in global mode; a
/// later tune moves up by one; anything else stays.
int selectionAfterDelete(int selected, int deleted, bool chatMode);

/// The English subtitle of a chat's tone row: "Default (<name>)" for -1 (the template the
/// translation fills and translates the name in), else the tone's own name.
QString chatToneSubtitle(int value, const QString &defaultName, const QString &ownName);

} // namespace settings_logic
