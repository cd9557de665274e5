/*
 * Decides what the new-chat screen lists. It reads earlier chats from a reply body, and turns a
 * search text into a lower-cased query plus its digits. It splits the registered people, phone
 * contacts and earlier chats into what matches, and may offer a typed number nobody has. rowsOf
 * then turns that into keyed records with a "type" for the list: actions, section headers, people,
 * and a closing loading row or note.
 */
#include "home/new_chat_logic.h"

#include "core/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace new_chat {

// A body that is not a JSON array gives nobody, and an entry without a phone is skipped.
QList<Person> earlierOf(const QByteArray &body)
{
    QList<Person> out;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isArray())
        return out;
    for (const QJsonValue &entry : doc.array()) {
        const QJsonObject o = entry.toObject();
        const QString phone = json_body::asText(o.value(QStringLiteral("phone")));
        if (phone.isEmpty())
            continue;
        out << Person{phone, json_body::asText(o.value(QStringLiteral("name"))),
                      json_body::asText(o.value(QStringLiteral("photo")))};
    }
    return out;
}

// digits collects the ASCII digits of the text in order, e.g. "+44 20-7" gives text "+44 20-7" and
// digits "44207".
Query queryOf(const QString &searchText)
{
    Query q;
    q.text = searchText.trimmed().toLower();
    for (const QChar c : q.text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            q.digits += c;
    }
    return q;
}

// The name is matched on the whole text but the phone only on its digits. A query with no digits,
// such as "ann", therefore never matches by phone.
bool matches(const Person &person, const Query &query)
{
    if (query.text.isEmpty())
        return true;
    if (person.name.toLower().contains(query.text))
        return true;
    return !query.digits.isEmpty() && person.phone.contains(query.digits);
}

// A phone that is in the registered list shows only under registered. Phone contacts and earlier
// chats are not checked against each other, so one number can show in both.
Shown filter(const QList<Person> &registered, const QList<Person> &phoneContacts, const QList<Person> &earlier,
             const QString &searchText)
{
    const Query q = queryOf(searchText);
    Shown shown;
    QSet<QString> registeredPhones;
    for (const Person &p : registered) {
        registeredPhones.insert(p.phone);
        if (matches(p, q))
            shown.registered << p;
    }
    for (const Person &p : phoneContacts) {
        if (!registeredPhones.contains(p.phone) && matches(p, q))
            shown.phoneContacts << p;
    }
    for (const Person &p : earlier) {
        if (!registeredPhones.contains(p.phone) && matches(p, q))
            shown.earlier << p;
    }
    // A typed number is offered only from seven digits on, and only when no phone in any list,
    // matching or not, ends with those digits. For example, digits "1234567" against a registered
    // "441234567" count as known, so no typed row appears.
    if (q.digits.size() >= 7) {
        bool known = false;
        for (const QList<Person> *list : {&registered, &phoneContacts, &earlier}) {
            for (const Person &p : *list)
                known = known || p.phone.endsWith(q.digits);
        }
        if (!known) {
            shown.typed = q.digits;
            // Normalising a number without its "+" puts the user's own country code in front.
            shown.typedNumber = q.text.startsWith(QLatin1Char('+')) ? QStringLiteral("+") + q.digits : q.digits;
        }
    }
    return shown;
}

namespace {

// The key identifies the row in the list's model, so keys must differ across all rows.
QJsonObject row(const QString &key, const QString &type)
{
    return QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("type"), type}};
}

// The prefix keeps keys apart when one phone appears in two sections. A person without a name is
// titled "+" and their phone.
QJsonObject personRow(const QString &prefix, const QString &type, const Person &p)
{
    QJsonObject r = row(prefix + p.phone, type);
    r.insert(QStringLiteral("phone"), p.phone);
    r.insert(QStringLiteral("name"), p.name);
    r.insert(QStringLiteral("photo"), p.photo);
    r.insert(QStringLiteral("title"), p.name.isEmpty() ? QStringLiteral("+") + p.phone : p.name);
    r.insert(QStringLiteral("subtitle"), QStringLiteral("+") + p.phone);
    return r;
}

QJsonObject action(const QString &key, const QString &icon, const QString &title, const QString &subtitle)
{
    QJsonObject r = row(key, QStringLiteral("action"));
    r.insert(QStringLiteral("icon"), icon);
    r.insert(QStringLiteral("title"), title);
    r.insert(QStringLiteral("subtitle"), subtitle);
    return r;
}

QJsonObject header(const QString &key, const QString &title)
{
    QJsonObject r = row(key, QStringLiteral("header"));
    r.insert(QStringLiteral("title"), title);
    return r;
}

} // namespace

// Order: the two actions always, then the typed number, then each section with its header only
// when it has people, and last either the loading row or the note.
QList<QJsonObject> rowsOf(const Shown &shown, bool loading)
{
    QList<QJsonObject> rows;
    rows << action(QStringLiteral("group"), QStringLiteral("group_add"), QStringLiteral("New group"), {});
    rows << action(QStringLiteral("add"), QStringLiteral("person_add"), QStringLiteral("Add contact"),
                   QStringLiteral("Save a number, or search phone contacts"));
    if (shown.typed) {
        QJsonObject typed = action(QStringLiteral("typed"), QStringLiteral("dialpad"),
                                   QStringLiteral("Chat with +") + *shown.typed,
                                   QStringLiteral("Type the full number with country code"));
        // The number the typed row opens: with its "+" when the search began with one, otherwise
        // the bare digits.
        typed.insert(QStringLiteral("phone"), shown.typedNumber.isEmpty() ? *shown.typed : shown.typedNumber);
        rows << typed;
    }
    if (!shown.registered.isEmpty()) {
        rows << header(QStringLiteral("h_registered"), QStringLiteral("Your contacts on Palvo"));
        for (const Person &p : shown.registered)
            rows << personRow(QStringLiteral("r_"), QStringLiteral("person"), p);
    }
    if (!shown.phoneContacts.isEmpty()) {
        rows << header(QStringLiteral("h_phone"), QStringLiteral("Phone contacts"));
        for (const Person &p : shown.phoneContacts)
            rows << personRow(QStringLiteral("p_"), QStringLiteral("contact"), p);
    }
    if (!shown.earlier.isEmpty()) {
        rows << header(QStringLiteral("h_earlier"), QStringLiteral("Earlier chats"));
        for (const Person &p : shown.earlier)
            rows << personRow(QStringLiteral("e_"), QStringLiteral("person"), p);
    }
    if (loading) {
        rows << row(QStringLiteral("loading"), QStringLiteral("loading"));
    } else {
        QJsonObject note = row(QStringLiteral("note"), QStringLiteral("note"));
        note.insert(QStringLiteral("title"),
                    QStringLiteral("Phone contacts are available in the Android and iPhone app. Here you can "
                                   "search earlier chats or type a number."));
        rows << note;
    }
    return rows;
}

} // namespace new_chat
