/*
 * Builds the phone input's country list from the generated kRegions rows: each code gets a Qt
 * territory name (or the code itself), a flag and its example number, then rows are sorted by
 * calling code with each code's main region first. all() caches the result in a function-local
 * static; flagFor and byIso work on any table.
 */
#include "signin/country_table.h"

#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

struct Region {
    const char *iso;
    int callingCode;
    bool main;
    const char *example;
};

// Written at build time from libphonenumber (signin/phone_regions/gen_phone_regions.cpp).
constexpr Region kRegions[] = {
#include "phone_regions_table.inc"
};

QList<Country> buildTable()
{
    struct Row {
        Country country;
        int callingCode = 0;
        bool main = false;
    };
    std::vector<Row> rows;
    rows.reserve(std::size(kRegions));
    for (const Region &region : kRegions) {
        Row row;
        row.callingCode = region.callingCode;
        row.main = region.main;
        Country &c = row.country;
        // Upper-cased so the QLocale lookup and byIso comparisons use the "IN" form.
        c.iso = QString::fromLatin1(region.iso).toUpper();
        c.code = QString::number(region.callingCode);
        const QLocale::Territory territory = QLocale::codeToTerritory(c.iso);
        // Codes Qt does not know, or names it leaves empty, fall back to the code itself.
        c.name = territory == QLocale::AnyTerritory ? c.iso : QLocale::territoryToString(territory);
        if (c.name.isEmpty())
            c.name = c.iso;
        c.flag = country_table::flagFor(c.iso);
        c.example = QString::fromLatin1(region.example);
        rows.push_back(std::move(row));
    }
    // For regions AG, US and CA on code 1 with US marked main, the order is US, AG, CA.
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
    // Built on first call only; C++ makes this static's initialisation happen once even across
    // threads.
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

// Linear, case-sensitive search, so pass upper-case codes; the pointer is valid as long as the
// table is.
const Country *byIso(const QList<Country> &table, const QString &iso)
{
    for (const Country &c : table) {
        if (c.iso == iso)
            return &c;
    }
    return nullptr;
}

} // namespace country_table
