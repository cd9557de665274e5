#include "signin/country_table.h"

#include <QLocale>

#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

QList<Country> buildTable()
{
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    std::set<std::string> regions;
    util->GetSupportedRegions(&regions);

    struct Row {
        Country country;
        int callingCode = 0;
        bool main = false;
    };
    std::vector<Row> rows;
    rows.reserve(regions.size());
    for (const std::string &region : regions) {
        const int callingCode = util->GetCountryCodeForRegion(region);
        if (callingCode <= 0)
            continue;
        std::string mainRegion;
        util->GetRegionCodeForCountryCode(callingCode, &mainRegion);

        Row row;
        row.callingCode = callingCode;
        row.main = mainRegion == region;
        Country &c = row.country;
        c.iso = QString::fromStdString(region).toUpper();
        c.code = QString::number(callingCode);
        const QLocale::Territory territory = QLocale::codeToTerritory(c.iso);
        c.name = territory == QLocale::AnyTerritory ? c.iso : QLocale::territoryToString(territory);
        if (c.name.isEmpty())
            c.name = c.iso;
        c.flag = country_table::flagFor(c.iso);
        PhoneNumber example;
        if (util->GetExampleNumberForType(region, PhoneNumberUtil::MOBILE, &example)) {
            std::string national;
            util->GetNationalSignificantNumber(example, &national);
            c.example = QString::fromStdString(national);
        }
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.callingCode != b.callingCode)
            return a.callingCode < b.callingCode;
        if (a.main != b.main)
            return a.main;
        return a.country.iso < b.country.iso;
    });
    QList<Country> table;
    table.reserve(qsizetype(rows.size()));
    for (Row &row : rows)
        table.append(std::move(row.country));
    return table;
}

} // namespace

namespace country_table {

const QList<Country> &all()
{
    static const QList<Country> table = buildTable();
    return table;
}

QString flagFor(const QString &iso)
{
    if (iso.size() != 2)
        return {};
    QString flag;
    for (const QChar ch : iso) {
        const char16_t up = ch.toUpper().unicode();
        if (up < u'A' || up > u'Z')
            return {};
        const char32_t indicator = 0x1F1E6 + (up - u'A');
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

const Country *byIso(const QList<Country> &table, const QString &iso)
{
    for (const Country &c : table) {
        if (c.iso == iso)
            return &c;
    }
    return nullptr;
}

} // namespace country_table
