#pragma once
// System notifications for calls and notification sounds for user tunes. The desktop
// program has neither, so every hook does nothing; callers keep calling them so a
// platform that has them only fills these in.

#include <QString>
#include <optional>

class NotificationService {
public:
    /// ring: built-in ringtone 0..2; tuneId: a user tune's id when it has a registered sound.
    static void showIncomingCall(int ring, const std::optional<QString> &tuneId, bool video);
    static void cancelCall();
    /// The notification sound registered for a tune; none on the desktop.
    static std::optional<QString> registerTune(const QString &name, const QString &path);
    static void unregisterTune(const std::optional<QString> &uri);
};
