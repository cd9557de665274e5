#pragma once
// Decisions of companion-device linking: reply records, the shown code, the approval input.

#include <QByteArray>
#include <QString>
#include <optional>

namespace link_logic {

/// The "code" of a 200 reply to "/link/request"; nullopt when it is not a text.
std::optional<QString> parseLinkRequest(const QByteArray &body);

struct LinkStatus {
    QString status;
    QString phone;
    QString name;
    QString token;
    bool approved() const { return status == QLatin1String("approved"); }
};
/// A 200 reply to "/link/status/<code>". nullopt when the body is not an object, or when it
/// says "approved" without a text phone and token (a missing name is an empty one).
std::optional<LinkStatus> parseLinkStatus(const QByteArray &body);

enum class PollOutcome { NoNews, Expired, Approved };
/// What one status reply means: 404 expires the code, an approved 200 signs in, all else
/// (other statuses, waiting, an unreadable body) is no news.
PollOutcome pollOutcome(int httpStatus, const std::optional<LinkStatus> &status);

/// "1234 5678"; a code of another length is split after its first four characters all the same.
QString displayCode(const QString &code);
/// The text the QR code holds.
QString qrText(const QString &code);
/// The eight digits of what the approving user typed or pasted ("1234-5678",
/// "palvo-link:12345678"), or nullopt for any other digit count.
std::optional<QString> approvalDigits(const QString &typed);

} // namespace link_logic
