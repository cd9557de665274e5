#pragma once
// The application's entry routine and the reaction to a rejected token.

#include <QCoroTask>
#include <QString>
#include <QStringList>

class MyApp;
class QFont;

namespace main_logic {
/// The profile named by the arguments: every "--profile=" argument is cleaned to
/// A-Z, a-z and 0-9 and the last one wins, also when it cleans to empty. Pure.
QString profileFromArguments(const QStringList &arguments);
} // namespace main_logic

/// The application font: Noto Sans with the Noto faces of every script we show and
/// colour emoji behind it.
QFont appFont();

/// Runs the start-up sequence (server address, profile, hooks, stored session, socket,
/// theme, sounds, lock, language) and returns the root it built. arguments are the
/// UTF-8 command-line arguments without the program path.
MyApp *appMain(const QStringList &arguments);

/// The reaction to a rejected token (installed as Session::onUnauthorized): drops the
/// socket and the stored session, shows only the welcome screen and tells the user.
/// It never calls the server's "/logout".
QCoro::Task<> forcedLogout();

/// The text of the bottom message forcedLogout shows, and how long.
inline constexpr const char *kSessionExpiredText = "Session expired. Please log in again";
inline constexpr int kSessionExpiredMs = 5000;
