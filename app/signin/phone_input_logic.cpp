/*
 * Holds the widget-free rules of the phone input: digit ranges per calling code, the joined full
 * number, which country a typed code selects, and the country sheet's sort and search. Detection
 * asks simQuery for a SIM country and falls back to the locale's territory through isoFromSources.
 * The testing setters overwrite function-local statics that detectCountryIso reads when its reply
 * arrives.
 */
#include "signin/phone_input_logic.h"

#include "core/app_host.h"

#include <palvo/host.h>
#include <palvo/messenger.h>

#include <QHash>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace phone_input {

namespace {

const QHash<QString, NationalLength> &lengthTable()
{
    // Built once, on the first call; if a code were named in two put calls, the later range would
    // replace the earlier one.
    static const QHash<QString, NationalLength> table = [] {
        QHash<QString, NationalLength> t;
        const auto put = [&t](NationalLength range, std::initializer_list<const char *> codes) {
            for (const char *c : codes)
                t.insert(QString::fromLatin1(c), range);
        };
        put({7, 7}, {"960"});
        put({7, 8}, {"961"});
        put({8, 8}, {"45", "47", "65", "216", "965", "968", "973", "974"});
        put({9, 9}, {"27",  "31",  "33",  "34",  "41",  "46",  "61",  "66",  "84",  "93",  "94",  "212",
                     "213", "233", "249", "251", "254", "255", "256", "351", "962", "966", "967", "971"});
        put({9, 10}, {"39", "60", "82"});
        put({9, 12}, {"62"});
        put({10, 10}, {"1", "7", "20", "44", "52", "63", "81", "90", "91", "92", "98", "234", "880", "964", "977"});
        put({10, 11}, {"49", "55"});
        put({11, 11}, {"86"});
        return t;
    }();
    return table;
}

// setSimQueryForTesting overwrites this same static, so every later detection uses the replacement
// instead of the messenger.
SimQuery &simQuery()
{
    static SimQuery query = [](std::function<void(std::optional<QString>)> reply) {
        // No native side answers this channel on the desktop, so the call fails at once;
        // it is asked all the same so a platform that answers is used.
        PalvoHost *host = appHost();
        palvo::Messenger *messenger = host ? host->messenger() : nullptr;
        // Without a host or messenger the reply runs at once, before detectCountryIso returns.
        if (!messenger) {
            reply(std::nullopt);
            return;
        }
        messenger->invokeMethod(QStringLiteral("palvo/sim"), QStringLiteral("country"), QVariant(),
                                [reply](const palvo::MethodResult &result) {
                                    // Only a successful answer that converts to text is passed on;
                                    // its length is checked later, in isoFromSources.
                                    if (result.ok && result.value.canConvert<QString>())
                                        reply(result.value.toString());
                                    else
                                        reply(std::nullopt);
                                });
    };
    return query;
}

std::optional<QString> &localeOverride()
{
    static std::optional<QString> code;
    return code;
}

} // namespace

NationalLength nationalLengthFor(const QString &code)
{
    const auto it = lengthTable().constFind(code);
    if (it != lengthTable().constEnd())
        return *it;
    // Fallback from the code's length l: min is 8 - l and max is 15 - l, each kept within 4..15,
    // with max never below min. "091" (l = 3) gives {5, 12}; an empty code gives {8, 15}.
    const int l = int(code.size());
    const int min = std::clamp(8 - l, 4, 15);
    const int max = std::clamp(15 - l, min, 15);
    return {min, max};
}

int numberMaxLength(const QString &code)
{
    // Example: "91" is in the table as {10, 10}, so the field takes 11 characters.
    return nationalLengthFor(code).max + 1;
}

QString digitsOf(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9')
            out += ch;
    }
    return out;
}

QString fullNumber(const QString &codeText, const QString &numberText)
{
    QString national = digitsOf(numberText);
    // Zeros are stripped only after non-digits are gone, so "0 012" gives "12"; a number of only
    // zeros adds nothing after the code digits.
    qsizetype zeros = 0;
    while (zeros < national.size() && national.at(zeros) == u'0')
        ++zeros;
    return digitsOf(codeText) + national.mid(zeros);
}

int selectionForCode(const QList<Country> &table, int selected, const QString &codeText)
{
    const QString digits = digitsOf(codeText);
    // Trying the current index first keeps the user's choice when several entries share the code
    // digits.
    if (selected >= 0 && selected < table.size() && table.at(selected).code == digits)
        return selected;
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).code == digits)
            return i;
    }
    return -1;
}

QList<Country> sortedByName(QList<Country> table)
{
    // Stable, so equal names keep their input order; the parameter is a copy, so the caller's list
    // is untouched.
    std::stable_sort(table.begin(), table.end(),
                     [](const Country &a, const Country &b) { return a.name < b.name; });
    return table;
}

bool matchesQuery(const Country &country, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    if (country.name.toLower().contains(q))
        return true;
    // Substring test after removing "+": "9" matches every code containing a 9, and a query of
    // only "+" matches every code. The ISO code must match whole.
    if (country.code.contains(QString(q).remove(u'+')))
        return true;
    return country.iso.toLower() == q;
}

QList<Country> filtered(const QList<Country> &sorted, const QString &query)
{
    QList<Country> out;
    for (const Country &c : sorted) {
        if (matchesQuery(c, query))
            out.append(c);
    }
    return out;
}

bool detectionApplies(bool shown, bool hasSelection, const QString &codeText)
{
    return shown && !hasSelection && codeText.isEmpty();
}

QString isoFromSources(const std::optional<QString> &simAnswer, const QString &localeCode)
{
    // A SIM answer of exactly two characters wins. Otherwise retired locale codes are looked up
    // uppercased, so "bu" becomes "MM", and a code that is not two characters, such as an empty
    // one, gives "IN".
    if (simAnswer && simAnswer->size() == 2)
        return simAnswer->toUpper();
    static const QHash<QString, QString> retired = {{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"},
                                                    {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}};
    const QString code = retired.value(localeCode.toUpper(), localeCode);
    if (code.size() != 2)
        return QStringLiteral("IN");
    return code.toUpper();
}

void detectCountryIso(QObject *context, std::function<void(QString)> done)
{
    // The reply can come after context is destroyed; the guard then drops it. The locale is read
    // at reply time, so an override set meanwhile applies.
    QPointer<QObject> guard(context);
    simQuery()([guard, done = std::move(done)](std::optional<QString> answer) {
        if (!guard)
            return;
        const QString locale = localeOverride().value_or(QLocale::territoryToCode(QLocale::system().territory()));
        done(isoFromSources(answer, locale));
    });
}

void setSimQueryForTesting(SimQuery query)
{
    simQuery() = std::move(query);
}

void setLocaleCodeForTesting(std::optional<QString> code)
{
    localeOverride() = std::move(code);
}

} // namespace phone_input
