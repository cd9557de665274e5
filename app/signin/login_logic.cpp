/*
 * Holds the widget-free decisions of one-time-code sign-in, which the pages call with field texts
 * and reply bodies. checkNumber turns the code and number fields into a NumberCheck, whose verdict
 * and lengths feed incorrectNumberText and confirmNumberLine. The parse functions turn JSON reply
 * bodies, through json_body::objectOf, into records or nullopt. verifyProblem screens the code
 * form before any request is sent, and the Telegram helpers build the bot link and the dialog's
 * text.
 */
#include "signin/login_logic.h"

#include "core/json_body.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace login_page {

namespace {

using json_body::objectOf;

// Prefix of the bot link; the escaped bot name is appended as its single path segment.
constexpr auto kTelegramHost = "https://t.me/";

} // namespace

// A body that is not an object, or an "error" that is a number or is missing, yields fallback, so
// callers always get a text to show.
QString errorText(const QByteArray &body, const QString &fallback)
{
    const auto obj = objectOf(body);
    if (!obj)
        return fallback;
    const QJsonValue error = obj->value(QStringLiteral("error"));
    return error.isString() ? error.toString() : fallback;
}

NumberCheck checkNumber(const QString &codeText, const QString &numberText)
{
    NumberCheck check;
    check.code = phone_input::digitsOf(codeText);
    check.full = phone_input::fullNumber(codeText, numberText);
    // Drops as many leading characters as the code has digits: code "91" with full "919876543210"
    // gives "9876543210", so entered is 10.
    check.national = check.full.mid(check.code.size());
    check.entered = int(check.national.size());
    check.range = phone_input::nationalLengthFor(check.code);
    // NoDigits looks at the number field alone and is tested first, so an empty number wins over a
    // missing code. Otherwise an empty code, or a count outside range.min..range.max, is
    // Incorrect: with a range of 10..10 and 9 digits entered, the verdict is Incorrect.
    if (phone_input::digitsOf(numberText).isEmpty())
        check.verdict = NumberCheck::Verdict::NoDigits;
    else if (check.code.isEmpty() || check.entered < check.range.min || check.entered > check.range.max)
        check.verdict = NumberCheck::Verdict::Incorrect;
    else
        check.verdict = NumberCheck::Verdict::Ok;
    return check;
}

QString incorrectNumberText(const NumberCheck &check)
{
    // A single allowed length prints as one number ("10"), a range as "7 to 9"; the first arg call
    // fills %1 and %2, and the second fills %3.
    const QString lengths = check.range.min == check.range.max
                                ? QString::number(check.range.min)
                                : QStringLiteral("%1 to %2").arg(check.range.min).arg(check.range.max);
    return QStringLiteral("Country code +%1 needs a %2-digit mobile number (you entered %3 digits). "
                          "Please check and enter the number again.")
        .arg(check.code, lengths)
        .arg(check.entered);
}

QString confirmNumberLine(const NumberCheck &check)
{
    return QStringLiteral("+%1 %2").arg(check.code, check.national);
}

std::optional<OtpRequestResult> parseOtpRequest(const QByteArray &body)
{
    const auto obj = objectOf(body);
    if (!obj || !obj->value(QStringLiteral("phone")).isString())
        return std::nullopt;
    OtpRequestResult r;
    r.phone = obj->value(QStringLiteral("phone")).toString();
    r.via = obj->value(QStringLiteral("via")).toString();
    // The bot is written as text whatever its JSON type.
    const QJsonValue bot = obj->value(QStringLiteral("bot"));
    // A numeric bot such as 12345 becomes "12345", and a missing bot becomes an empty text.
    r.bot = bot.isString() ? bot.toString() : bot.toVariant().toString();
    return r;
}

std::optional<LoginResult> parseLogin(const QByteArray &body)
{
    const auto obj = objectOf(body);
    if (!obj)
        return std::nullopt;
    const QJsonValue phone = obj->value(QStringLiteral("phone"));
    const QJsonValue name = obj->value(QStringLiteral("name"));
    const QJsonValue token = obj->value(QStringLiteral("token"));
    // All three must be texts; an empty text still passes.
    if (!phone.isString() || !name.isString() || !token.isString())
        return std::nullopt;
    return LoginResult{phone.toString(), name.toString(), token.toString()};
}

std::optional<QString> verifyProblem(const QString &codeText, const QString &nameText)
{
    // Checks length only, after trimming. The code is checked first, so when both fields are wrong
    // only the OTP message is shown.
    if (codeText.trimmed().size() != 6)
        return QStringLiteral("Enter the 6-digit OTP");
    if (nameText.trimmed().isEmpty())
        return QStringLiteral("Enter your name");
    return std::nullopt;
}

QUrl telegramLink(const QString &bot)
{
    // toPercentEncoding escapes everything except unreserved characters, so a slash or question
    // mark in the name cannot start a new segment or a query; in StrictMode a malformed result
    // gives an invalid QUrl.
    return QUrl(QString::fromLatin1(kTelegramHost) +
                    QString::fromLatin1(QUrl::toPercentEncoding(bot)),
                QUrl::StrictMode);
}

QStringList telegramDialogLines(const QString &bot)
{
    // Empty entries are blank lines between paragraphs. The last line must end with " You only do
    // this once." so that the page can translate its two sentences separately.
    return QStringList{QStringLiteral("Your login code is sent through Telegram (free)."),
                       QString(),
                       QStringLiteral("1. Tap Open Telegram"),
                       QStringLiteral("2. Press Start in @") + bot,
                       QStringLiteral("3. Tap \"Share my number\""),
                       QString(),
                       QStringLiteral("Your code will appear in that chat. Then come back here and enter it. "
                                      "You only do this once.")};
}

} // namespace login_page
