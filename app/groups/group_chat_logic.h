#pragma once
// The group conversation's decisions, as values: which events are this group's, the call
// banner and the call buttons, the deletion of a message, hidden senders, the reply bar's
// author, report texts and which deletion a selection may offer. Pure: QtCore only.

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace group_chat {

/// A group call holds at most this many people.
inline constexpr int kMaxCallPeople = 4;

/// Whether an event belongs to groupId: its field (the "groupId" of a message or deletion,
/// the "id" of "group_updated" and "group_removed") compared as text.
bool isForGroup(const QJsonObject &payload, const QString &field, const QString &groupId);

/// The running call of a group as the group call service reports it.
struct CallInfo {
    bool active = false;
    bool video = false;
    int count = 0;
};

/// The strip above the messages that tells of a running call.
struct Banner {
    bool shown = false;
    bool video = false;
    int count = 0;
    /// "Join" (tappable) below the limit, else "Full".
    bool joinable = false;

    /// "Group video call in progress · 3 people" (English, filled in; translate it whole).
    QString text() const;
    /// "Join" or "Full" (English).
    QString action() const;
};
/// Hidden when no call runs, or while the user is starting, in or leaving this group's
/// call (the service is not idle and on this group); a call of another group hides nothing.
Banner bannerOf(const CallInfo &info, bool serviceIdle, const QString &serviceGroupId, const QString &groupId);

/// What a call button does.
enum class CallStep { Start, Join, Refuse };
struct CallDecision {
    CallStep step = CallStep::Refuse;
    /// Start: the button's kind; Join: the running call's kind, whatever was pressed.
    bool video = false;
};
CallDecision callDecision(const CallInfo &info, bool pressedVideo);
/// The refusal of a full call.
QString fullCallMessage();

/// The text a reply shows for a deleted message.
QString deletedReplyText();
/// Marks the message with this id deleted for everyone ("deleted" 1, "text" empty, no
/// "replyTo") and gives every answer to it the deleted reply text. Returns the indices
/// that changed.
QList<int> applyDeletion(QList<QJsonObject> &messages, const QString &id);
/// Removes every message with this id (deleted for me); false when there was none.
bool removeMessage(QList<QJsonObject> &messages, const QString &id);

/// A message of a number I blocked: kept in the list, drawn as nothing.
bool isHidden(const QJsonObject &message, const QSet<QString> &blockedPhones);

/// The reply bar's author: "You" for my message, else its "senderName", else its "from".
QString replyAuthor(const QJsonObject &message, const QString &me);
/// How a report or block names the sender: "senderName", else "from".
QString senderLabel(const QJsonObject &message);

/// The report reasons, in their order (English: shown translated, sent as they are).
const QStringList &reportReasons();
/// The reason a member's report carries: reason + " (group <id>)".
QString memberReportReason(const QString &reason, const QString &groupId);

/// The selected messages (id as text in ids), in list order.
QList<QJsonObject> selectedOf(const QList<QJsonObject> &messages, const QSet<QString> &ids);
/// "Delete for everyone" is offered for a selection only when every message is mine and
/// none is deleted already (the number 1 only).
bool everyoneAllowed(const QList<QJsonObject> &selected, const QString &me);

} // namespace group_chat
