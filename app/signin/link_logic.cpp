/*
 * Stateless helpers for linking: parse the JSON bodies of the request and status replies, classify
 * a poll reply, and format a code for display, the QR code and typed approval.
 */
#include "signin/link_logic.h"

#include "core/json_body.h"
#include "signin/phone_input_logic.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace link_logic {

using json_body::objectOf;

std::optional<QString> parseLinkRequest(const QByteArray &body)
{
    const auto obj = objectOf(body);
    if (!obj)
        return std::nullopt;
    const QJsonValue code = obj->value(QStringLiteral("code"));
    if (!code.isString())
        return std::nullopt;
    return code.toString();
}

std::optional<LinkStatus> parseLinkStatus(const QByteArray &body)
{
    const auto obj = objectOf(body);
    if (!obj)
        return std::nullopt;
    LinkStatus s;
    s.status = obj->value(QStringLiteral("status")).toString();
    // A reply that is not approved returns just its status; an approved one must carry phone and
    // token as strings, while name may be a string, absent or null (then empty).
    if (!s.approved())
        return s;
    const QJsonValue phone = obj->value(QStringLiteral("phone"));
    const QJsonValue name = obj->value(QStringLiteral("name"));
    const QJsonValue token = obj->value(QStringLiteral("token"));
    if (!phone.isString() || !token.isString() || !(name.isString() || name.isUndefined() || name.isNull()))
        return std::nullopt;
    s.phone = phone.toString();
    s.name = name.toString();
    s.token = token.toString();
    return s;
}

PollOutcome pollOutcome(int httpStatus, const std::optional<LinkStatus> &status)
{
    // 404 means expired whatever the body.
    if (httpStatus == 404)
        return PollOutcome::Expired;
    if (httpStatus == 200 && status && status->approved())
        return PollOutcome::Approved;
    return PollOutcome::NoNews;
}

QString displayCode(const QString &code)
{
    // "12345678" becomes "1234 5678"; a code of "123" becomes "123 ".
    return code.left(4) + u' ' + code.mid(4);
}

QString qrText(const QString &code)
{
    return QStringLiteral("palvo-link:") + code;
}

std::optional<QString> approvalDigits(const QString &typed)
{
    const QString digits = phone_input::digitsOf(typed);
    // Accepted only when digitsOf yields exactly 8 characters, the length displayCode splits 4 +
    // 4.
    if (digits.size() != 8)
        return std::nullopt;
    return digits;
}

} // namespace link_logic
