#pragma once
// The wire format of calls: the payloads of every "call_*" and "gcall_*" event, the
// offer/answer/candidate data both kinds carry, the peer-connection configuration and
// the media request. Readers accept any JSON shape: a value of the wrong type reads as
// the documented fallback, never as a crash.

#include <palvo/rtc.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace call_protocol {

/// True only for the JSON boolean true ("true" as a string, 1 and absent are false).
bool flag(const QJsonValue &value);

/// The "data" of "call_signal" and "gcall_signal": an offer, an answer or a candidate.
struct CallSignal {
    enum class Type { Offer, Answer, Candidate };
    Type type = Type::Offer;
    /// Offer and answer: the session description (empty when the sender gave null).
    QString sdp;
    /// Candidate: the candidate line, mid and m-line index (each may be absent).
    palvo::rtc::IceCandidate candidate;

    static CallSignal offer(const QString &sdp);
    static CallSignal answer(const QString &sdp);
    static CallSignal fromCandidate(const palvo::rtc::IceCandidate &candidate);

    /// {"type","sdp"} or {"type","candidate","sdpMid","sdpMLineIndex"} (null for absent).
    QJsonObject toJson() const;
    /// The description to hand to the peer connection (offer and answer only).
    palvo::rtc::SessionDescription description() const;
};

/// What reading a received signal gave.
struct SignalRead {
    enum class Status {
        Ok,        ///< signal holds it
        Ignored,   ///< an unknown "type": nothing to do
        Malformed, ///< a value of the wrong type: an error of this message
    };
    Status status = Status::Ignored;
    CallSignal signal;
};

/// Reads "sdp" (string or null), "candidate" and "sdpMid" (string or null) and
/// "sdpMLineIndex" (number or null, truncated toward zero).
SignalRead readSignal(const QJsonObject &data);

// --- incoming events ------------------------------------------------------------

/// "call_incoming": the caller and how to show them.
struct Incoming {
    QString from;
    QString name; ///< "name" as text, or the caller's phone when it is missing or null
    bool video = false;
};
/// Nothing for a payload that is not an object.
std::optional<Incoming> readIncoming(const QJsonValue &payload);

/// "from" as text of an object payload; nothing for any other payload.
std::optional<QString> senderOf(const QJsonValue &payload);

/// "call_unavailable": busy only for an object whose "reason" is "busy"; anything else,
/// a missing reason or a payload that is not an object, reads as offline.
bool isBusy(const QJsonValue &payload);

/// "gcall_state". count: a number truncated toward zero; 0 when missing or null, and
/// also for any other type (text, bool, object), so a malformed count never reads as
/// people in the call.
struct GroupState {
    QString groupId;
    bool active = false;
    bool video = false;
    int count = 0;
};
std::optional<GroupState> readGroupState(const QJsonValue &payload);

/// A member named by "gcall_joined" or "gcall_peer_joined".
struct GroupPeer {
    QString phone;
    QString name; ///< "name" as text, or the phone when it is missing or null
};
/// "gcall_joined": "peers" that is not a list adds nobody; entries that are not objects
/// are skipped.
struct GroupJoined {
    QString groupId;
    bool video = false;
    QList<GroupPeer> peers;
};
std::optional<GroupJoined> readGroupJoined(const QJsonValue &payload);
/// "gcall_peer_joined" {groupId, phone, name} and "gcall_peer_left" {groupId, phone}.
struct GroupPeerEvent {
    QString groupId;
    GroupPeer peer;
};
std::optional<GroupPeerEvent> readGroupPeer(const QJsonValue &payload);
/// "gcall_signal" {groupId, from, data}; data must be an object (else nothing).
struct GroupSignal {
    QString groupId;
    QString from;
    QJsonObject data;
};
std::optional<GroupSignal> readGroupSignal(const QJsonValue &payload);
/// "gcall_error": "message" as text; "" when missing, null, or the payload is no object.
QString readGroupError(const QJsonValue &payload);

/// An event's payload: its first argument (undefined when there is none).
QJsonValue payloadOf(const QJsonArray &args);
/// A socket event's name (socket_events) as the client takes it.
inline QString eventName(const char *name)
{
    return QString::fromLatin1(name);
}

// --- outgoing payloads (keys in wire order) ---------------------------------------

/// "call_invite" {"to","video"}.
QJsonObject invite(const QString &to, bool video);
/// "call_accept", "call_reject", "call_end" {"to"}.
QJsonObject addressed(const QString &to);
/// "call_signal" {"to","data"}.
QJsonObject signal(const QString &to, const CallSignal &data);
/// "gcall_status", "gcall_join", "gcall_leave" {"groupId"}.
QJsonObject group(const QString &groupId);
/// "gcall_start" {"groupId","video"}.
QJsonObject groupStart(const QString &groupId, bool video);
/// "gcall_signal" {"groupId","to","data"}.
QJsonObject groupSignal(const QString &groupId, const QString &to, const CallSignal &data);

// --- media ------------------------------------------------------------------------

/// Every connection of both kinds of call: two public STUN servers, unified plan, no TURN.
palvo::rtc::Configuration iceConfiguration();
/// The one-to-one request: audio, and video for a video call.
palvo::rtc::MediaConstraints mediaConstraints(bool video);

} // namespace call_protocol
