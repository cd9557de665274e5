/*
 * Pure helpers behind the broadcast page: they turn typed text into recipients, decide on a
 * refusal, read the user lookup's reply and word the result.
 */
#include "home/broadcast_logic.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace broadcast {

namespace {

QString digitsOf(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Only ASCII digits count; "+", brackets, dashes and digits of other scripts are all
        // dropped.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

} // namespace

QStringList parseRecipients(const QString &text, const QString &me)
{
    static const QRegularExpression separators(QStringLiteral("[,\\n; ]+"));
    const QString own = digitsOf(me);
    QStringList out;
    // For example, text "+4915, (4915);42" with me "+42" splits into "+4915", "(4915)" and "42".
    // The second repeats the first and the third is my own number, so only "4915" is returned.
    // Blanks split too, so a number typed with spaces becomes several pieces.
    for (const auto &piece : text.split(separators)) {
        const QString digits = digitsOf(piece);
        if (digits.isEmpty() || digits == own || out.contains(digits))
            continue;
        out.append(digits);
    }
    return out;
}

std::optional<QString> refusal(const QStringList &recipients, const QString &message)
{
    if (recipients.isEmpty() || message.trimmed().isEmpty())
        return QStringLiteral("Enter at least one number and a message");
    if (recipients.size() > kMaxRecipients)
        return QStringLiteral("Maximum 50 recipients");
    return std::nullopt;
}

std::optional<QString> registeredPhone(const QByteArray &body)
{
    const auto doc = QJsonDocument::fromJson(body);
    // A body that cannot be parsed and a JSON value that is not an object both give nothing.
    if (!doc.isObject())
        return std::nullopt;
    const auto phone = doc.object().value(QLatin1String("phone"));
    if (!phone.isString())
        return std::nullopt;
    return phone.toString();
}

QString resultText(int sent, int notFound)
{
    if (notFound == 0)
        return sent == 1 ? QStringLiteral("Sent to 1 person") : QStringLiteral("Sent to %1 people").arg(sent);
    return QStringLiteral("Sent to %1. %2 numbers not found on Palvo").arg(sent).arg(notFound);
}

QString unconfirmedText(const QStringList &phones)
{
    if (phones.isEmpty())
        return {};
    QStringList shown;
    for (const QString &p : phones)
        shown << QStringLiteral("+") + p;
    return QStringLiteral("Not confirmed: %1").arg(shown.join(QStringLiteral(", ")));
}

} // namespace broadcast
