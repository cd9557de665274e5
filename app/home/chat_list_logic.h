#pragma once
// The home screen's list model: the server's chat and group summaries, merged into rows,
// sorted newest first, filtered by the chosen chip, counted for the chips, and the texts a
// row shows. Pure: no widgets, no network.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace chat_list {

/// One element of GET /chats/<me>.
struct ChatSummary {
    QString phone;
    QString name;
    QString photo;       // storedName, empty for none
    QString lastMessage; // as the server gives it
    qint64 time = 0;     // ms since the epoch, 0 when absent
    qint64 unread = 0;
    bool online = false; // only the JSON value true counts

    /// Nothing when the value is not an object or has no phone.
    static std::optional<ChatSummary> fromJson(const QJsonValue &value);
};

/// One element of GET /groups/<me>.
struct GroupSummary {
    QString id;
    QString name;
    QString photo;
    QString lastMessage;
    qint64 time = 0;
    qint64 unread = 0;
    qint64 memberCount = 0;

    /// Nothing when the value is not an object or has no id.
    static std::optional<GroupSummary> fromJson(const QJsonValue &value);
};

/// The decoded list of a 200 reply; nothing when the body is not a JSON list (the caller
/// then keeps what it shows). Elements that are no summary are skipped.
std::optional<QList<ChatSummary>> parseChats(const QByteArray &body);
std::optional<QList<GroupSummary>> parseGroups(const QByteArray &body);

enum class ItemKind { Chat, Group };

/// One row of the list.
struct ChatListItem {
    ItemKind kind = ItemKind::Chat;
    QString key; // favourite key: "c:" + phone or "g:" + id
    QString id;  // phone or group id
    QString name;
    QString photo;
    QString last; // groups: lastMessage or "Group created"
    qint64 time = 0;
    qint64 unread = 0;
    bool online = false;   // chats only
    qint64 members = 0;    // groups only
    bool noMessage = false; // groups only: last is "Group created", not the server's text
    /// last is my message the server has not confirmed: "pending" or "failed"; else empty.
    QString sendState;

    /// The line under the name in English: a chat's last text as it came, a group's
    /// "N members · " + last.
    QString subline() const;
    /// The same line as shown: the server's text as it came, the rest in the language now
    /// in use ("N members ·" and the "Group created" that stands for no message).
    QString sublineShown() const;
    /// What a screen reader says for the row, all it shows: its name, the last message, its
    /// time and the unread count.
    QString accessibleText() const;

    bool operator==(const ChatListItem &other) const = default;

    /// The row as a record of the list model (the fields above by name, "kind" "chat" or
    /// "group", "fav" for a favourite), and back.
    QJsonObject toRecord(bool favourite) const;
    static ChatListItem fromRecord(const QJsonObject &record);
};

QString favKeyOfChat(const QString &phone);
QString favKeyOfGroup(const QString &id);

/// Chats, then groups, sorted by time, newest first.
QList<ChatListItem> allItems(const QList<ChatSummary> &chats, const QList<GroupSummary> &groups);

/// A message of mine the server has not confirmed, for the row of its conversation.
struct Unconfirmed {
    QString id; // the peer's phone or the group's id
    bool group = false;
    QString text;
    qint64 time = 0;
    bool failed = false;
};
/// The rows with my latest unconfirmed message standing for the last message where it is
/// the newer one (its preview, time and sendState), sorted again. A conversation without a
/// row gets none: its row comes with the first stored message.
QList<ChatListItem> withUnconfirmed(QList<ChatListItem> items, const QList<Unconfirmed> &unconfirmed);

enum class Filter { All, Unread, Fav, Groups };

/// "all", "unread", "fav", "groups".
QString filterKey(Filter filter);
std::optional<Filter> filterFromKey(const QString &key);

bool passes(const ChatListItem &item, Filter filter, const QSet<QString> &favourites);
QList<ChatListItem> filtered(const QList<ChatListItem> &items, Filter filter,
                             const QSet<QString> &favourites);

/// The chip counts, over every row whatever the filter. Favourite keys that match no row
/// are not counted.
struct ChipCounts {
    qint64 unread = 0; // sum of unread
    qint64 fav = 0;    // rows whose key is a favourite
    qint64 groups = 0; // group rows
};
ChipCounts chipCounts(const QList<ChatListItem> &items, const QSet<QString> &favourites);

/// The English label of a chip ("All", "Unread", "Favourites", "Groups").
QString chipLabel(Filter filter);
/// The count a chip shows after its label, empty when none is shown ("All" never).
QString chipCountText(Filter filter, const ChipCounts &counts);

/// The English text shown when no row passes the filter.
QString emptyText(Filter filter);

/// The unread badge: the count, "99+" above 99; empty for no unread.
QString unreadBadge(qint64 unread);

/// Local "HH:mm" of a time in ms since the epoch; empty for 0 (no message yet).
QString fmt(qint64 timeMs);

// What a socket event tells the list about a row it shows, put into the summaries as the
// server would report them on the next fetch. Each returns false when no row of the list
// is the event's (a new chat or group: only a fetch knows its name and photo).

/// A one-to-one message to me ("new_message": one more unread) or from me ("message_sent",
/// the echo): the chat with the other party shows its preview and time.
bool applyMessage(QList<ChatSummary> &chats, const QJsonObject &message, const QString &me);
/// A group message ("new_group_message"): its group shows "Sender: preview" and its time,
/// one more unread when someone else wrote it.
bool applyGroupMessage(QList<GroupSummary> &groups, const QJsonObject &message, const QString &me);
/// "presence" {phone, online}: the chat with phone shows the state.
bool applyPresence(QList<ChatSummary> &chats, const QJsonObject &payload);
/// The chat with phone / the group id was read (its screen was open): no unread left.
bool markChatRead(QList<ChatSummary> &chats, const QString &phone);
bool markGroupRead(QList<GroupSummary> &groups, const QString &id);
/// A person's name and photo ("/user/" + phone) into the chat with them.
bool applyProfile(QList<ChatSummary> &chats, const QString &phone, const QJsonObject &user);

} // namespace chat_list
