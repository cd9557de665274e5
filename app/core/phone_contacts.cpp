#include "core/phone_contacts.h"

#include <QStringList>

QString PhoneContacts::normalize(const QString &typed, const QString &defaultCode)
{
    QString kept;
    for (const QChar c : typed) {
        // ASCII digits only: other scripts' digits are not dialable here.
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
            kept += c;
    }
    if (kept.isEmpty())
        return {};
    if (kept.startsWith(QLatin1Char('+'))) {
        kept.remove(0, 1);
    } else if (kept.startsWith(QLatin1String("00"))) {
        kept.remove(0, 2);
    } else {
        qsizetype zeros = 0;
        while (zeros < kept.size() && kept.at(zeros) == QLatin1Char('0'))
            ++zeros;
        kept.remove(0, zeros);
        // A national number that already begins with the default code is taken as
        // international.
        if (!kept.startsWith(defaultCode))
            kept.prepend(defaultCode);
    }
    kept.remove(QLatin1Char('+'));
    if (kept.size() < 8 || kept.size() > 15)
        return {};
    return kept;
}

QString PhoneContacts::countryCodeOf(const QString &phone)
{
    static const QStringList kCodes{
        QStringLiteral("971"), QStringLiteral("966"), QStringLiteral("974"), QStringLiteral("965"),
        QStringLiteral("968"), QStringLiteral("973"), QStringLiteral("962"), QStringLiteral("961"),
        QStringLiteral("880"), QStringLiteral("94"),  QStringLiteral("91"),  QStringLiteral("92"),
        QStringLiteral("86"),  QStringLiteral("81"),  QStringLiteral("63"),  QStringLiteral("60"),
        QStringLiteral("44"),  QStringLiteral("33"),  QStringLiteral("49"),  QStringLiteral("20"),
        QStringLiteral("1")};
    for (const auto &code : kCodes) {
        if (phone.startsWith(code))
            return code;
    }
    if (phone.size() <= 10)
        return {};
    return phone.left(phone.size() - 10);
}

QString PhoneContacts::shown(const QString &phone)
{
    if (phone.isEmpty() || phone.startsWith(QLatin1Char('+')))
        return phone;
    return QLatin1Char('+') + phone;
}

QString PhoneContacts::shownInText(const QString &phone)
{
    // A left-to-right isolate: inside it the "+" no longer takes the sentence's direction
    // (which put it after the digits), and outside it the sentence reads on undisturbed.
    const QString number = shown(phone);
    return number.isEmpty() ? number : QChar(0x2066) + number + QChar(0x2069);
}

QList<PhoneContact> PhoneContacts::all()
{
    return {};
}

QList<PhoneContact> PhoneContacts::registered(bool)
{
    return {};
}

bool PhoneContacts::save(const QString &, const QString &)
{
    return false;
}
