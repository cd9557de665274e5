#pragma once
// Decisions of the one-time-code sign-in: number checks, reply records, texts.

#include "signin/phone_input_logic.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace login_page {

/// The reply's "error" when its body is a JSON object whose "error" is a text, else fallback.
QString errorText(const QByteArray &body, const QString &fallback);

struct NumberCheck {
    enum class Verdict { NoDigits, Incorrect, Ok };
    Verdict verdict = Verdict::NoDigits;
    QString code;     // the code field's digits
    QString full;     // PhoneInputController::full
    QString national; // full without the code's digits
    int entered = 0;  // national digits counted
    phone_input::NationalLength range;
};
NumberCheck checkNumber(const QString &codeText, const QString &numberText);
/// "Country code +91 needs a 10-digit mobile number (you entered 9 digits). ..."
QString incorrectNumberText(const NumberCheck &check);
/// "+91 9876543210", the line the confirmation dialog shows in larger type.
QString confirmNumberLine(const NumberCheck &check);

struct OtpRequestResult {
    QString phone;
    QString via;
    QString bot;
};
/// nullopt when the body is not a JSON object or "phone" is not a text.
std::optional<OtpRequestResult> parseOtpRequest(const QByteArray &body);

struct LoginResult {
    QString phone;
    QString name;
    QString token;
};
/// nullopt unless "phone", "name" and "token" are all texts.
std::optional<LoginResult> parseLogin(const QByteArray &body);

/// The message that stops a verification before it reaches the server, or nullopt.
std::optional<QString> verifyProblem(const QString &codeText, const QString &nameText);

/// The bot's short link, its name one escaped path segment.
QUrl telegramLink(const QString &bot);
/// The Telegram dialog's lines (each translated on its own, then joined by line breaks).
QStringList telegramDialogLines(const QString &bot);

} // namespace login_page
