/*
 * Builds the home screen's chat list. Server replies are parsed into ChatSummary and GroupSummary
 * lists. Live events (messages, presence, profile changes and reads) update those lists in place
 * through the apply and mark functions. allItems merges both lists into ChatListItem rows sorted
 * newest first, and withUnconfirmed lays my own outgoing messages over them. Rows reach the view
 * as JSON records through toRecord and fromRecord, and the filter chips, their counts and the
 * empty-list texts are all worked out from the same items.
 */
#include "home/chat_list_logic.h"

#include "core/i18n.h"
#include "core/json_body.h"
#include "widgets/message_bubble.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace chat_list {

namespace {

template <typename T> std::optional<QList<T>> parseList(const QByteArray &body)
{
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(body, &error);
    // A body that is not valid JSON, or not an array, gives nothing; an empty array gives an empty
    // list.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<T> out;
    for (const auto &element : doc.array()) {
        // Elements that fromJson rejects are dropped one by one, so a single bad entry does not
        // lose the rest.
        if (auto summary = T::fromJson(element))
            out.append(*summary);
    }
    return out;
}

} // namespace

std::optional<ChatSummary> ChatSummary::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const auto o = value.toObject();
    ChatSummary s;
    s.phone = json_body::idText(o.value(QLatin1String("phone")));
    // A chat without a phone has no key to be found by, so it is left out.
    if (s.phone.isEmpty())
        return std::nullopt;
    // A name that is not text falls back to the phone; an empty string is kept as it is.
    s.name = o.value(QLatin1String("name")).isString() ? o.value(QLatin1String("name")).toString() : s.phone;
    s.photo = o.value(QLatin1String("photo")).toString();
    s.lastMessage = o.value(QLatin1String("lastMessage")).toString();
    s.time = json_body::wholeNumber(o.value(QLatin1String("time")));
    s.unread = json_body::wholeNumber(o.value(QLatin1String("unread")));
    // Only a true JSON boolean marks a chat online. A missing value or the string "true" reads as
    // offline.
    s.online = o.value(QLatin1String("online")).isBool() && o.value(QLatin1String("online")).toBool();
    return s;
}

std::optional<GroupSummary> GroupSummary::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const auto o = value.toObject();
    GroupSummary s;
    s.id = json_body::idText(o.value(QLatin1String("id")));
    if (s.id.isEmpty())
        return std::nullopt;
    // Unlike a chat, a group keeps an empty name when the server gives none.
    s.name = o.value(QLatin1String("name")).toString();
    s.photo = o.value(QLatin1String("photo")).toString();
    s.lastMessage = o.value(QLatin1String("lastMessage")).toString();
    s.time = json_body::wholeNumber(o.value(QLatin1String("time")));
    s.unread = json_body::wholeNumber(o.value(QLatin1String("unread")));
    s.memberCount = json_body::wholeNumber(o.value(QLatin1String("memberCount")));
    return s;
}

std::optional<QList<ChatSummary>> parseChats(const QByteArray &body)
{
    return parseList<ChatSummary>(body);
}

std::optional<QList<GroupSummary>> parseGroups(const QByteArray &body)
{
    return parseList<GroupSummary>(body);
}

QString ChatListItem::subline() const
{
    if (kind == ItemKind::Chat)
        return last;
    // For example, 3 members and last "Hi" give "3 members · Hi".
    return QString::number(members) + QStringLiteral(" members · ") + last;
}

QString ChatListItem::sublineShown() const
{
    // My message on its way shows a clock; one that did not go says so.
    if (!sendState.isEmpty()) {
        // A failed message shows "Not sent · " before its preview; any other non-empty state shows
        // the clock mark.
        const QString mark = sendState == QLatin1String("failed") ? i18n::tr(QStringLiteral("Not sent")) + QStringLiteral(" · ")
                                                                   : QStringLiteral("🕓 ");
        if (kind == ItemKind::Chat)
            return mark + last;
        // The count and its dot are translated as one text, number included.
        return i18n::tr(QString::number(members) + QStringLiteral(" members ·")) + QLatin1Char(' ') + mark + last;
    }
    if (kind == ItemKind::Chat)
        return last;
    const QString count = i18n::tr(QString::number(members) + QStringLiteral(" members ·"));
    // In this case last holds the English placeholder set in allItems, so it goes through
    // translation instead of being shown as the server's text.
    if (noMessage)
        return count + QLatin1Char(' ') + i18n::tr(last);
    // The server's text keeps its own direction beside a count in another script: an
    // English question after an Arabic count keeps its question mark at its end.
    const bool sameDirection = count.isRightToLeft() == last.isRightToLeft();
    // U+2068 (first strong isolate) and U+2069 (pop directional isolate) wrap the message. Its
    // direction is then resolved on its own and does not mix with the count's.
    return sameDirection ? count + QLatin1Char(' ') + last
                         : count + QLatin1Char(' ') + QChar(0x2068) + last + QChar(0x2069);
}

QString ChatListItem::accessibleText() const
{
    // What the row shows, in its order: the name, the last message, its time, the count.
    QStringList parts{i18n::tr(name)};
    if (const QString line = sublineShown(); !line.isEmpty())
        parts.append(line);
    // A row without a message has time 0, which fmt turns into empty text, so no time is
    // announced.
    if (const QString at = i18n::tr(fmt(time)); !at.isEmpty())
        parts.append(at);
    // For example, unread 1 reads "1 unread message" and 4 reads "4 unread messages"; zero or less
    // adds nothing.
    if (unread > 0)
        parts.append(unread == 1 ? i18n::tr(QStringLiteral("1 unread message"))
                                 : i18n::tr(QString::number(unread) + QStringLiteral(" unread messages")));
    return parts.join(QStringLiteral(", "));
}

QJsonObject ChatListItem::toRecord(bool favourite) const
{
    // JSON numbers are doubles, so times and counts are stored as double; millisecond times stay
    // exact below 2^53.
    QJsonObject r{{QStringLiteral("kind"), kind == ItemKind::Group ? QStringLiteral("group") : QStringLiteral("chat")},
                  {QStringLiteral("key"), key},
                  {QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("photo"), photo},
                  {QStringLiteral("last"), last},
                  {QStringLiteral("time"), double(time)},
                  {QStringLiteral("unread"), double(unread)}};
    // Each kind gets only its own fields: groups carry the member count and placeholder flag,
    // chats their presence.
    if (kind == ItemKind::Group) {
        r.insert(QStringLiteral("members"), double(members));
        r.insert(QStringLiteral("noMessage"), noMessage);
    } else {
        r.insert(QStringLiteral("online"), online);
    }
    r.insert(QStringLiteral("fav"), favourite);
    // The key is left out when nothing is pending or failed, and fromRecord reads its absence back
    // as an empty state.
    if (!sendState.isEmpty())
        r.insert(QStringLiteral("sendState"), sendState);
    return r;
}

ChatListItem ChatListItem::fromRecord(const QJsonObject &r)
{
    ChatListItem item;
    item.kind = r.value(QLatin1String("kind")).toString() == QLatin1String("group") ? ItemKind::Group : ItemKind::Chat;
    item.key = r.value(QLatin1String("key")).toString();
    item.id = r.value(QLatin1String("id")).toString();
    item.name = r.value(QLatin1String("name")).toString();
    item.photo = r.value(QLatin1String("photo")).toString();
    item.last = r.value(QLatin1String("last")).toString();
    // Fields a record lacks come back as defaults: a group's online reads false and a chat's
    // noMessage false.
    item.time = json_body::wholeNumber(r.value(QLatin1String("time")));
    item.unread = json_body::wholeNumber(r.value(QLatin1String("unread")));
    item.online = r.value(QLatin1String("online")).toBool();
    item.members = json_body::wholeNumber(r.value(QLatin1String("members")));
    item.noMessage = r.value(QLatin1String("noMessage")).toBool();
    item.sendState = r.value(QLatin1String("sendState")).toString();
    return item;
}

QString favKeyOfChat(const QString &phone)
{
    // The prefixes keep chat and group keys apart: phone "491" and group id "491" give "c:491" and
    // "g:491".
    return QStringLiteral("c:") + phone;
}

QString favKeyOfGroup(const QString &id)
{
    return QStringLiteral("g:") + id;
}

QList<ChatListItem> allItems(const QList<ChatSummary> &chats, const QList<GroupSummary> &groups)
{
    QList<ChatListItem> items;
    items.reserve(chats.size() + groups.size());
    for (const auto &c : chats) {
        ChatListItem item;
        item.kind = ItemKind::Chat;
        item.key = favKeyOfChat(c.phone);
        item.id = c.phone;
        item.name = c.name;
        item.photo = c.photo;
        item.last = c.lastMessage;
        item.time = c.time;
        item.unread = c.unread;
        item.online = c.online;
        items.append(item);
    }
    for (const auto &g : groups) {
        ChatListItem item;
        item.kind = ItemKind::Group;
        item.key = favKeyOfGroup(g.id);
        item.id = g.id;
        item.name = g.name;
        item.photo = g.photo;
        item.noMessage = g.lastMessage.isEmpty();
        // A group without any message gets the English placeholder and the noMessage flag, which
        // tells sublineShown to translate it.
        item.last = item.noMessage ? QStringLiteral("Group created") : g.lastMessage;
        item.time = g.time;
        item.unread = g.unread;
        item.members = g.memberCount;
        items.append(item);
    }
    // Stable, so rows of equal time keep chats-then-groups order from one draw to the next.
    std::stable_sort(items.begin(), items.end(),
                     [](const ChatListItem &a, const ChatListItem &b) { return a.time > b.time; });
    return items;
}

QList<ChatListItem> withUnconfirmed(QList<ChatListItem> items, const QList<Unconfirmed> &unconfirmed)
{
    bool changed = false;
    for (const Unconfirmed &u : unconfirmed) {
        const ItemKind kind = u.group ? ItemKind::Group : ItemKind::Chat;
        for (ChatListItem &item : items) {
            // Only an item of the same kind and id is touched, and only when the unconfirmed
            // message is at least as new. With an item at time 1000, one at 900 leaves it alone,
            // while one at 1200 replaces its preview and time. Each applied message raises the
            // item's time, so of several for one chat the newest wins, and a tie goes to the later
            // one in the list.
            if (item.kind != kind || item.id != u.id || u.time < item.time)
                continue;
            item.last = message_bubble::previewOf(u.text);
            item.time = u.time;
            item.noMessage = false;
            item.sendState = u.failed ? QStringLiteral("failed") : QStringLiteral("pending");
            changed = true;
        }
    }
    // The list is sorted again only when a time moved; the sort is stable, as in allItems.
    if (changed)
        std::stable_sort(items.begin(), items.end(),
                         [](const ChatListItem &a, const ChatListItem &b) { return a.time > b.time; });
    return items;
}

QString filterKey(Filter filter)
{
    switch (filter) {
    case Filter::All: return QStringLiteral("all");
    case Filter::Unread: return QStringLiteral("unread");
    case Filter::Fav: return QStringLiteral("fav");
    case Filter::Groups: return QStringLiteral("groups");
    }
    // Reached only for a value outside the four enumerators.
    return QStringLiteral("all");
}

std::optional<Filter> filterFromKey(const QString &key)
{
    // Tries every filter's key, so filterKey and filterFromKey round-trip, and a key that matches
    // none gives nothing.
    for (const auto f : {Filter::All, Filter::Unread, Filter::Fav, Filter::Groups}) {
        if (filterKey(f) == key)
            return f;
    }
    return std::nullopt;
}

bool passes(const ChatListItem &item, Filter filter, const QSet<QString> &favourites)
{
    switch (filter) {
    case Filter::All: return true;
    case Filter::Unread: return item.unread >= 1;
    case Filter::Fav: return favourites.contains(item.key);
    case Filter::Groups: return item.kind == ItemKind::Group;
    }
    // A value outside the enumerators takes the same fallback and passes everything.
    return true;
}

QList<ChatListItem> filtered(const QList<ChatListItem> &items, Filter filter, const QSet<QString> &favourites)
{
    QList<ChatListItem> out;
    for (const auto &item : items) {
        if (passes(item, filter, favourites))
            out.append(item);
    }
    return out;
}

ChipCounts chipCounts(const QList<ChatListItem> &items, const QSet<QString> &favourites)
{
    ChipCounts counts;
    // For example, with counts.unread at the largest qint64 minus 5, an item with 10 unread sets
    // it to the largest value instead of overflowing.
    for (const auto &item : items) {
        // Counts come from the server: a negative one adds nothing, and the sum stops at
        // the largest count instead of wrapping.
        if (item.unread > 0)
            counts.unread = item.unread > std::numeric_limits<qint64>::max() - counts.unread
                                ? std::numeric_limits<qint64>::max()
                                : counts.unread + item.unread;
        if (favourites.contains(item.key))
            ++counts.fav;
        if (item.kind == ItemKind::Group)
            ++counts.groups;
    }
    return counts;
}

QString chipLabel(Filter filter)
{
    switch (filter) {
    case Filter::All: return QStringLiteral("All");
    case Filter::Unread: return QStringLiteral("Unread");
    case Filter::Fav: return QStringLiteral("Favourites");
    case Filter::Groups: return QStringLiteral("Groups");
    }
    return {};
}

QString chipCountText(Filter filter, const ChipCounts &counts)
{
    qint64 n = 0;
    switch (filter) {
    // The All chip never shows a count; the other chips show none at zero.
    case Filter::All: return {};
    case Filter::Unread: n = counts.unread; break;
    case Filter::Fav: n = counts.fav; break;
    case Filter::Groups: n = counts.groups; break;
    }
    return n > 0 ? QString::number(n) : QString();
}

QString emptyText(Filter filter)
{
    switch (filter) {
    case Filter::Unread: return QStringLiteral("No unread messages");
    case Filter::Fav: return QStringLiteral("No favourites yet. Long-press a chat to add it");
    case Filter::Groups: return QStringLiteral("No groups yet. Use the menu above to create one");
    case Filter::All: break;
    }
    // Filter::All and any out-of-range value share the general empty text.
    return QStringLiteral("No chats yet. Tap the button below to start one");
}

QString unreadBadge(qint64 unread)
{
    if (unread <= 0)
        return {};
    // For example, 7 shows "7" and 100 shows "99+".
    return unread > 99 ? QStringLiteral("99+") : QString::number(unread);
}

QString fmt(qint64 timeMs)
{
    // A row without any message carries time 0: the epoch's clock time would be noise.
    if (timeMs <= 0)
        return {};
    // The time is shown in local time as a 24-hour "HH:mm" with no date, so a message from another
    // day shows only its clock time.
    return QDateTime::fromMSecsSinceEpoch(timeMs).toLocalTime().toString(QStringLiteral("HH:mm"));
}

namespace {

ChatSummary *chatOf(QList<ChatSummary> &chats, const QString &phone)
{
    // Returns the first match. The pointer points into the list and holds only until the list
    // changes.
    for (auto &chat : chats)
        if (chat.phone == phone)
            return &chat;
    return nullptr;
}

GroupSummary *groupOf(QList<GroupSummary> &groups, const QString &id)
{
    for (auto &group : groups)
        if (group.id == id)
            return &group;
    return nullptr;
}

QString previewOfMessage(const QJsonObject &message)
{
    // A deleted message shows the deleted notice, whatever its text holds.
    if (message.value(QLatin1String("deleted")).toBool())
        return QStringLiteral("🚫 This message was deleted");
    return message_bubble::previewOf(json_body::asText(message.value(QLatin1String("text"))));
}

} // namespace

bool applyMessage(QList<ChatSummary> &chats, const QJsonObject &message, const QString &me)
{
    const QString from = json_body::idText(message.value(QLatin1String("from")));
    const QString to = json_body::idText(message.value(QLatin1String("to")));
    const bool incoming = from != me;
    // The chat belongs to the other party: the sender for an incoming message, the receiver for my
    // own. A chat not in the list is left unchanged, and the function returns false.
    ChatSummary *chat = chatOf(chats, incoming ? from : to);
    if (!chat)
        return false;
    chat->lastMessage = previewOfMessage(message);
    // max keeps the time from going back when an older message arrives late.
    chat->time = std::max(chat->time, json_body::wholeNumber(message.value(QLatin1String("time"))));
    // Only messages from others raise the unread count.
    if (incoming)
        ++chat->unread;
    return true;
}

bool applyGroupMessage(QList<GroupSummary> &groups, const QJsonObject &message, const QString &me)
{
    GroupSummary *group = groupOf(groups, json_body::idText(message.value(QLatin1String("groupId"))));
    if (!group)
        return false;
    const QString from = json_body::idText(message.value(QLatin1String("from")));
    const QJsonValue name = message.value(QLatin1String("senderName"));
    // The sender name falls back to the sender's id when it is missing, not text, or empty.
    const QString sender = name.isString() && !name.toString().isEmpty() ? name.toString() : from;
    // A deleted message is shown without the sender prefix.
    group->lastMessage = message.value(QLatin1String("deleted")).toBool()
                             ? previewOfMessage(message)
                             : sender + QStringLiteral(": ") + previewOfMessage(message);
    group->time = std::max(group->time, json_body::wholeNumber(message.value(QLatin1String("time"))));
    if (from != me)
        ++group->unread;
    return true;
}

bool applyPresence(QList<ChatSummary> &chats, const QJsonObject &payload)
{
    ChatSummary *chat = chatOf(chats, json_body::idText(payload.value(QLatin1String("phone"))));
    if (!chat)
        return false;
    const QJsonValue online = payload.value(QLatin1String("online"));
    // A missing or non-boolean "online" reads as offline.
    chat->online = online.isBool() && online.toBool();
    return true;
}

bool markChatRead(QList<ChatSummary> &chats, const QString &phone)
{
    ChatSummary *chat = chatOf(chats, phone);
    if (!chat)
        return false;
    chat->unread = 0;
    return true;
}

bool markGroupRead(QList<GroupSummary> &groups, const QString &id)
{
    GroupSummary *group = groupOf(groups, id);
    if (!group)
        return false;
    group->unread = 0;
    return true;
}

bool applyProfile(QList<ChatSummary> &chats, const QString &phone, const QJsonObject &user)
{
    ChatSummary *chat = chatOf(chats, phone);
    if (!chat)
        return false;
    const QJsonValue name = user.value(QLatin1String("name"));
    // An empty or missing name falls back to the phone, and a photo that is not text becomes
    // empty.
    chat->name = name.isString() && !name.toString().isEmpty() ? name.toString() : phone;
    chat->photo = user.value(QLatin1String("photo")).toString();
    return true;
}

} // namespace chat_list
