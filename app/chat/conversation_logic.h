#pragma once
// The decisions both conversation screens make over their messages, without widgets: the
// history merged with what arrived live, the search filter, the selection rules, the
// report reasons, the delivery state raised by the peer, deletes for everyone, one-time
// media opened, the gallery's three lists and the wallpaper's names. Messages are the
// server's records as received (every key kept), oldest first. QtCore only.

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace conversation_logic {

/// The reply box of an answer whose message was deleted for everyone.
QString deletedReplyText();

/// The longest text a message from the server is shown with; a longer one (the contract
/// allows 65,536 characters) is cut and ends in "…", so no screen lays out more.
inline constexpr int kMaxShownText = 65536;
/// message with its "text" cut to kMaxShownText characters (the last one "…"), never
/// splitting a surrogate pair; unchanged when it is shorter or not a text.
QJsonObject boundedMessage(QJsonObject message);

/// The messages of a history reply's body (a JSON list; anything but objects is skipped),
/// each bounded (boundedMessage).
QList<QJsonObject> historyOf(const QByteArray &body);
/// A history loaded again (after a reconnection) merged into what the list shows. A shown
/// message that the history holds (by "id", or by "cid" for one shown before the server
/// confirmed it) takes the history's version; the history's new messages come in the
/// history's order. What the list shows before the first message the two share (older
/// pages) stays ahead; what the history lacks after it (live or pending messages) follows.
QList<QJsonObject> caughtUp(const QList<QJsonObject> &shown, const QList<QJsonObject> &history);
/// The history first, then the messages that arrived live meanwhile and it lacks (by id).
/// A message without an id is kept where it stands. A message of mine still waiting for
/// the server ("sendState") goes when the history holds its "cid": it was stored.
QList<QJsonObject> mergeHistory(const QList<QJsonObject> &history, const QList<QJsonObject> &live);

/// How many messages a history page brings: the newest ones when a conversation opens,
/// older ones as the reader scrolls up.
inline constexpr int kHistoryPage = 100;
/// The history request for the newest page (before empty) or the page before that id.
QString pagePath(const QString &path, const QString &before = QString());
/// What the list holds once a page of the history (oldest first) is put into it: the rows
/// held before the page's first one stay above it, the page and what came after it merge
/// as mergeHistory() does. A page that shares nothing with the rows held replaces them,
/// but for those as new as its newest message or newer (they arrived live meanwhile): a
/// gap between them is never shown as one conversation.
QList<QJsonObject> mergePage(const QList<QJsonObject> &page, const QList<QJsonObject> &held);
/// An older page put above the rows held (the ones they hold already skipped).
QList<QJsonObject> prependPage(const QList<QJsonObject> &older, const QList<QJsonObject> &held);
/// The row key of my message cid while the server has not confirmed it.
QString pendingKey(const QString &cid);
/// What the list becomes when the server's record of my own message arrives (its
/// acknowledgement, "message_sent", my "new_group_message"): the waiting row of its "cid"
/// is replaced by it where it stands (and only dropped when the record is there already);
/// a record the list holds already changes nothing; any other is appended. Nothing when
/// the list stays as it is.
std::optional<QList<QJsonObject>> withOwnRecord(const QList<QJsonObject> &messages, const QJsonObject &record);

/// The search text as matched: trimmed and lower-cased.
QString searchQuery(const QString &typed);
/// Whether message shows for query (already searchQuery()'d; empty shows everything). A
/// document matches by its display name; any other text beginning with "[" never matches.
bool matchesSearch(const QJsonObject &message, const QString &query);
/// The lower-cased text a query is looked for in (a document's display name, a message's
/// text); null for a message no query finds.
QString searchText(const QJsonObject &message);
/// The messages to show: all of them when not searching or the query is blank.
QList<QJsonObject> visible(const QList<QJsonObject> &messages, bool searching, const QString &typed);

/// The set after toggling id (removed when present, else added).
QSet<QString> toggled(const QSet<QString> &selected, const QString &id);
/// The messages whose id is in selected, in list order.
QList<QJsonObject> selectedInOrder(const QList<QJsonObject> &messages, const QSet<QString> &selected);
/// Whether "Delete for everyone" may be offered for these messages: every one mine and not
/// deleted, and (when checkDelMark) none carries the delete mark. False for none.
bool canDeleteForEveryone(const QList<QJsonObject> &selected, const QString &me, bool checkDelMark);
/// "Delete 3 messages?" / "Delete 1 message?" (English; passed through the translation).
QString deleteTitle(int count);

/// The reasons a report offers, in their order (English: shown translated, sent as they are).
const QStringList &reportReasons();

/// Records changed by the peer's "messages_status": every message of mine whose status
/// ranks below status gets it. Nothing changes for an unknown status.
QList<QJsonObject> raisedStatus(const QList<QJsonObject> &messages, const QString &me, const QString &status);
/// Records changed by a delete for everyone of id: the message loses its text and its
/// reply link and reads as deleted; the answers to it show deletedReplyText().
QList<QJsonObject> afterDelete(const QList<QJsonObject> &messages, const QString &id);
/// Records changed when id was kept by the server: the message carries the delete mark.
QList<QJsonObject> afterKept(const QList<QJsonObject> &messages, const QString &id);
/// Records changed when the one-time media id was opened.
QList<QJsonObject> afterOnceOpened(const QList<QJsonObject> &messages, const QString &id);
/// The messages without id (a delete for me).
QList<QJsonObject> without(const QList<QJsonObject> &messages, const QString &id);

/// What the gallery lists, newest first in each.
struct Gallery {
    QList<QJsonObject> media; ///< photos and videos
    QList<QJsonObject> docs;
    QStringList links;
};
Gallery sortGallery(const QList<QJsonObject> &messages);
/// The web addresses in a plain text, left to right.
QStringList linksIn(const QString &text);

/// The wallpaper key of a one-to-one chat ("c_" + phone) or a group ("g_" + its id), both
/// kept to letters, digits, "-" and "_" (they come from the server) so the key is safe in
/// a file name.
QString wallpaperKeyOfChat(const QString &phone);
QString wallpaperKeyOfGroup(const QString &groupId);
/// The preference holding a chat's wallpaper path (profile prefix first: "work_wp_c_N").
QString wallpaperPrefKey(const QString &key);
/// The wallpaper's file name (profile prefix after "wp_": "wp_work_c_N_T.png").
QString wallpaperFileName(const QString &key, qint64 msSinceEpoch);

} // namespace conversation_logic
