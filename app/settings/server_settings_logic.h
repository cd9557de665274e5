#pragma once
// The decisions of the server address screen, as values: what a "/ping" answer means,
// which status line, dialog and message follow, and how the screen leaves.

#include <QByteArray>
#include <QString>

#include <optional>

namespace server_settings {

/// A server of ours answers "/ping" with 401 and a JSON body holding the key "error".
/// Anything else (200, 401 without the key, no answer: status 0) is not reachable.
bool isReachable(int status, const QByteArray &body);

/// The status line under the field.
struct Status {
    QString text; // an English key, empty = not shown
    bool isError = false;

    bool operator==(const Status &) const = default;
};

/// What pressing "Check and save" starts with: the normalised address to check, or
/// nothing with the refusal shown as the status.
struct SaveStart {
    std::optional<QString> address;
    Status status;
};
SaveStart startSave(const QString &typed);

/// After the check: an unreachable address asks "Save anyway" first.
enum class AfterCheck { Store, AskKeep };
AfterCheck afterCheck(bool reachable);

/// The status after "No" (or the dialog dismissed): nothing changed.
Status notSaved();

/// The bottom message once the address is stored.
QString savedMessage(bool reachable);
QString resetMessage();
/// The bottom message when the address is in use but could not be stored (it is lost at
/// the next start), instead of a success message.
QString storeFailedMessage();

/// How the screen leaves once the address is in use. With a token the socket is
/// replaced (same token, new address); with a stored phone too the stack is replaced by
/// a new home screen. Otherwise the screen just closes.
struct Leave {
    bool reconnect = false;
    bool toHome = false;

    bool operator==(const Leave &) const = default;
};
Leave planLeave(bool hasToken, bool hasPhone);

} // namespace server_settings
