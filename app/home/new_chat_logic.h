#pragma once
// The new chat page's decisions: what a search shows, when a typed number is offered, and
// the rows of its list. Pure.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace new_chat {

struct Person {
    QString phone;
    QString name;
    QString photo;
};

/// The people of a GET /chats/ reply body (a JSON list; anything else gives none).
QList<Person> earlierOf(const QByteArray &body);

/// What the search text asks for: the text trimmed and lower-cased, and its digits.
struct Query {
    QString text;
    QString digits;
};
Query queryOf(const QString &searchText);
/// An empty query matches everyone; else the lower-cased name contains it, or the
/// query's digits (when there are any) are part of the phone.
bool matches(const Person &person, const Query &query);

struct Shown {
    QList<Person> registered;
    QList<Person> phoneContacts;
    QList<Person> earlier;
    /// The digits offered as "Chat with +…": 7 or more, and no known phone ends with them.
    std::optional<QString> typed;
    /// The offered number as it is looked up: the digits, behind the "+" when one was typed
    /// before them, so a number of another country keeps its own code.
    QString typedNumber;
};
/// The lists as a search shows them; a registered person is listed once, among the
/// registered contacts.
Shown filter(const QList<Person> &registered, const QList<Person> &phoneContacts, const QList<Person> &earlier,
             const QString &searchText);

/// The list's rows, each a record with "key" and "type" ("action", "header", "person",
/// "contact", "note", "loading"), and for rows that show them "title", "subtitle", "icon",
/// "phone", "name", "photo".
QList<QJsonObject> rowsOf(const Shown &shown, bool loading);

} // namespace new_chat
