/*
 * Pure helpers behind the settings, profile, app lock and sound screens: the fixed entry list,
 * search matching, the invitation, download and QR texts, the profile request body and its refusal
 * text, the password rule, the lock delays and the tone picker's selection after a delete. No
 * function keeps state or depends on another here, so the screens may call them in any order and
 * translate what comes back.
 */
#include "settings/settings_logic.h"

#include "core/api.h"

#include <QUrl>

namespace settings_logic {

QString segment(const QString &text)
{
    // With no exempt characters, only unreserved ASCII (letters, digits, "-._~") stays as is, so
    // "12/3" becomes "12%2F3"; the result is pure ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QList<SettingsEntry> settingsEntries(const QString &languageNative, const QString &themeName)
{
    // The order is load-bearing: the settings page matches its rows to these entries by index when
    // it refreshes subtitles and filters, so moving an entry here moves which row gets which
    // subtitle.
    return {
        {QStringLiteral("account"), QStringLiteral("person"), QStringLiteral("Account"),
         QStringLiteral("Profile, log out, delete account")},
        {QStringLiteral("privacy"), QStringLiteral("block"), QStringLiteral("Privacy"),
         QStringLiteral("Blocked accounts")},
        {QStringLiteral("language"), QStringLiteral("globe"), QStringLiteral("Language"), languageNative},
        {QStringLiteral("appLock"), QStringLiteral("lock"), QStringLiteral("App lock"),
         QStringLiteral("Fingerprint, face or phone PIN")},
        {QStringLiteral("starred"), QStringLiteral("star"), QStringLiteral("Starred messages"),
         QStringLiteral("Messages you starred")},
        {QStringLiteral("appearance"), QStringLiteral("palette"), QStringLiteral("Appearance"),
         QStringLiteral("Theme: ") + themeName},
        {QStringLiteral("notifications"), QStringLiteral("notifications"), QStringLiteral("Notifications"),
         QStringLiteral("Message, group and call tones")},
        {QStringLiteral("linkedDevices"), QStringLiteral("devices"), QStringLiteral("Linked devices"),
         QStringLiteral("Use Palvo on other devices")},
        {QStringLiteral("help"), QStringLiteral("help"), QStringLiteral("Help and feedback"),
         QStringLiteral("Privacy policy, contact us")},
        {QStringLiteral("invite"), QStringLiteral("share"), QStringLiteral("Invite a friend"),
         QStringLiteral("Copy the download link")},
        {QStringLiteral("appUpdates"), QStringLiteral("download"), QStringLiteral("App updates"),
         QStringLiteral("Open the download page")},
        {QStringLiteral("server"), QStringLiteral("link"), QStringLiteral("Server address"), QString()},
    };
}

QString normalizedQuery(const QString &typed)
{
    return typed.trimmed().toLower();
}

bool entryMatches(const SettingsEntry &entry, const QString &query)
{
    // An empty query keeps every entry.
    if (query.isEmpty())
        return true;
    // Matching runs on the English title and subtitle, and the query is expected already
    // lower-cased by normalizedQuery; an entry with an empty subtitle matches on its title alone.
    return entry.title.toLower().contains(query) || entry.subtitle.toLower().contains(query);
}

bool logOutShown(bool searching, const QString &query)
{
    // "log out".contains("") is true, so an empty search keeps the row; "out" keeps it, "logout"
    // (no space) hides it.
    return !searching || QStringLiteral("log out").contains(query);
}

QString invitation(const QString &translatedPrefix, const QString &serverUrl)
{
    return translatedPrefix + serverUrl + QLatin1Char('/');
}

QString downloadPage(const QString &serverUrl)
{
    return serverUrl + QLatin1Char('/');
}

QString qrPayload(const QString &me)
{
    return QLatin1Char('+') + me;
}

std::optional<QString> photoValue(bool removePhoto, const std::optional<QString> &uploaded)
{
    // A fresh upload wins even when removePhoto is also set; neither gives nullopt, which means
    // keep the stored photo.
    if (uploaded)
        return uploaded;
    if (removePhoto)
        return QString();
    return std::nullopt;
}

QJsonObject profileBody(const QString &me, const QString &name, const std::optional<QString> &photo)
{
    QJsonObject body{{QStringLiteral("phone"), me}, {QStringLiteral("name"), name}};
    // nullopt leaves the key out; an empty string is still sent, which is how a removal is
    // expressed.
    if (photo)
        body.insert(QStringLiteral("photo"), *photo);
    return body;
}

QString profileError(const QByteArray &body)
{
    return ErrorReply::textOr(body, QStringLiteral("Could not save"));
}

QString newPasswordError(const QString &password, const QString &again)
{
    // The length rule is checked first, so "abc" against "abd" reports "Use at least 4
    // characters", not the mismatch.
    if (password.length() < 4)
        return QStringLiteral("Use at least 4 characters");
    if (password != again)
        return QStringLiteral("Passwords do not match");
    // An empty string means the password may be saved.
    return {};
}

QList<LockDelay> lockDelays()
{
    return {{0, QStringLiteral("Immediately")},
            {60, QStringLiteral("After 1 minute")},
            {900, QStringLiteral("After 15 minutes")}};
}

int selectionAfterDelete(int selected, int deleted, bool chatMode)
{
    // Example: selected 3, deleted 1 gives 2; selected 0, deleted 2 stays 0.
    if (selected == deleted)
        return chatMode ? -1 : 0;
    if (selected > deleted)
        return selected - 1;
    return selected;
}

QString chatToneSubtitle(int value, const QString &defaultName, const QString &ownName)
{
    if (value == -1)
        return QStringLiteral("Default (") + defaultName + QLatin1Char(')');
    return ownName;
}

} // namespace settings_logic
