/*
 * Pure decisions for the member picker, with no widget state: which people are offered, how a
 * search text becomes a query and matches, which text shows when nothing does, and how the
 * selection and typed numbers become Done's result. The picker widget calls queryOf and matches
 * per row, and mergeResult and select for its selection.
 */
#include "home/contact_picker_logic.h"

#include "core/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace contact_picker {

// Chat entries come first, then phone contacts whose number is not yet seen, so a chat entry wins
// over a contact with the same number; contacts carry no photo. Exclusion is applied after
// merging. The stable sort keeps this order among equal lower-cased names.
QList<Candidate> buildCandidates(const std::optional<QByteArray> &chatsBody,
                                 const QList<PhoneContact> &contacts, const QSet<QString> &exclude,
                                 const QString &me)
{
    QList<Candidate> list;
    QSet<QString> seen;
    // A body that is not a JSON array gives no chat entries. A non-object element reads as an
    // empty object, and its empty phone makes it skipped.
    if (chatsBody) {
        const auto doc = QJsonDocument::fromJson(*chatsBody);
        if (doc.isArray()) {
            for (const auto &element : doc.array()) {
                const auto o = element.toObject();
                Candidate c{json_body::idText(o.value(QLatin1String("phone"))),
                            o.value(QLatin1String("name")).toString(),
                            o.value(QLatin1String("photo")).toString()};
                if (c.phone.isEmpty())
                    continue;
                seen.insert(c.phone);
                list.append(c);
            }
        }
    }
    for (const auto &contact : contacts) {
        if (contact.phone.isEmpty() || seen.contains(contact.phone))
            continue;
        seen.insert(contact.phone);
        list.append({contact.phone, contact.name, {}});
    }
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Candidate &c) { return exclude.contains(c.phone) || c.phone == me; }),
               list.end());
    std::stable_sort(list.begin(), list.end(), [](const Candidate &a, const Candidate &b) {
        return a.name.toLower() < b.name.toLower(); // QString compares by UTF-16 code units
    });
    return list;
}

QString queryOf(const QString &searchText)
{
    return searchText.trimmed().toLower();
}

bool matches(const QString &name, const QString &phone, const QString &query)
{
    // The phone is searched with the query as given and the name lower-cased, e.g. query "ann"
    // matches the name "Joanna".
    return query.isEmpty() || phone.contains(query) || name.toLower().contains(query);
}

QList<Candidate> filterCandidates(const QList<Candidate> &candidates, const QString &query)
{
    const QString q = queryOf(query);
    if (q.isEmpty())
        return candidates;
    QList<Candidate> out;
    for (const auto &c : candidates) {
        if (matches(c.name, c.phone, q))
            out.append(c);
    }
    return out;
}

QString emptyText(bool anyCandidates)
{
    return anyCandidates ? QStringLiteral("No match")
                         : QStringLiteral("No earlier chats. Type numbers below");
}

// Selected numbers keep their order without repeats. Typed pieces are then trimmed with every "+"
// removed. For example, selected ["1", "2"] with typed " +3 , 2,," gives ["1", "2", "3"]: "2" is
// already present and the empty pieces drop.
QStringList mergeResult(const QStringList &selected, const QString &typed)
{
    QStringList result;
    for (const auto &phone : selected) {
        if (!result.contains(phone))
            result.append(phone);
    }
    for (QString piece : typed.split(QLatin1Char(','))) {
        piece = piece.trimmed().remove(QLatin1Char('+')).trimmed();
        if (!piece.isEmpty() && !result.contains(piece))
            result.append(piece);
    }
    return result;
}

void select(QStringList &selected, const QString &phone, bool on)
{
    if (on) {
        if (!selected.contains(phone))
            selected.append(phone);
    } else {
        selected.removeAll(phone);
    }
}

} // namespace contact_picker
