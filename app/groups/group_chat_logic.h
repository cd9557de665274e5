#pragma once
// The group conversation's decisions, as values: which events are this group's, the call
// banner and the call buttons, hidden senders and how a report names the sender and the
// group. The rest is the conversations' own (conversation_logic). Pure: QtCore only.

#include <QJsonObject>
#include <QSet>
#include <QString>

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

/// A message of a number I blocked: kept in the list, drawn as nothing.
bool isHidden(const QJsonObject &message, const QSet<QString> &blockedPhones);

/// How a report or block names the sender: "senderName", else "from".
QString senderLabel(const QJsonObject &message);

/// The reason a member's report carries: reason + " (group <id>)".
QString memberReportReason(const QString &reason, const QString &groupId);

} // namespace group_chat
