/*
 * Pure functions that turn the server screen's inputs into decisions: the ping verdict, the status
 * line, the messages to show, and whether leaving reconnects or goes home.
 */
#include "settings/server_settings_logic.h"

#include "core/config.h"

namespace server_settings {

bool isReachable(int status, const QByteArray &body)
{
    // The key with its quotation marks: a body that merely mentions the word does not count.
    return status == 401 && body.contains("\"error\"");
}

// A refused address leaves address empty and shows the example address as an error status.
SaveStart startSave(const QString &typed)
{
    SaveStart start;
    start.address = config::normalizeServerUrl(typed);
    if (start.address)
        start.status = {QStringLiteral("Checking..."), false};
    else
        start.status = {QStringLiteral("Invalid address. Example: 192.168.1.7"), true};
    return start;
}

AfterCheck afterCheck(bool reachable)
{
    return reachable ? AfterCheck::Store : AfterCheck::AskKeep;
}

Status notSaved()
{
    return {QStringLiteral("Not saved"), true};
}

QString savedMessage(bool reachable)
{
    return reachable ? QStringLiteral("Server found. Address saved") : QStringLiteral("Address saved");
}

QString resetMessage()
{
    return QStringLiteral("Reset to the default address");
}

QString storeFailedMessage()
{
    return QStringLiteral("The address is in use now but could not be stored");
}

// toHome needs both flags: a stored phone without a token, (false, true), gives {false, false},
// and the screen just closes.
Leave planLeave(bool hasToken, bool hasPhone)
{
    return {hasToken, hasToken && hasPhone};
}

} // namespace server_settings
