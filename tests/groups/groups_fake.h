/*
 * Builds a group detail as compact JSON: a fixed group name, the viewer's role as given, and a
 * generated member list whose creator is its first entry.
 */
#pragma once
// A group detail as the server answers it, of any size, for the shots and the benchmark.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

inline QByteArray fakeGroupDetail(int members, const QString &myRole, const QString &me)
{
    static const QStringList names{QStringLiteral("Anita Menon"), QStringLiteral("Bilal Haddad"),
                                   QStringLiteral("ചന്ദ്രൻ"), QStringLiteral("Deepa Iyer"),
                                   QStringLiteral("فاطمة الزهراء"), QStringLiteral("Gopal Krishnan Nair Parameswaran"),
                                   QStringLiteral("हर्ष"), QStringLiteral("Ishaan")};
    QJsonArray list;
    for (int i = 0; i < members; ++i) {
        // Index 1 is the user; every other entry gets 91987650 plus its index padded to four
        // digits, e.g. i=7 gives 919876500007.
        const QString phone = i == 1 ? me : QStringLiteral("91987650%1").arg(i, 4, 10, QLatin1Char('0'));
        // Names cycle through the eight sample names (i=9 takes the second). The first three
        // entries are admins whatever myRole says, so only myRole carries the viewer's role.
        list.append(QJsonObject{{"phone", phone},
                                {"name", i == 1 ? QStringLiteral("Me") : names[i % names.size()]},
                                {"role", i < 3 ? "admin" : "member"},
                                {"photo", QJsonValue(QJsonValue::Null)}});
    }
    const QJsonObject detail{{"name", "Weekend trekking club"},
                             {"photo", QJsonValue(QJsonValue::Null)},
                             {"myRole", myRole},
                             {"creator", list.first().toObject().value("phone")},
                             {"members", list}};
    return QJsonDocument(detail).toJson(QJsonDocument::Compact);
}
