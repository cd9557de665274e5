/*
 * Turns the payloads of the one-to-one and group call events into typed structs, builds the
 * payloads the client sends, and supplies the peer-connection and media settings. Every event
 * reader first checks that the payload is an object and returns nothing otherwise. Inside an
 * object, fields go through asText, flag and truncated, so a wrong type falls back to a default
 * instead of failing. readSignal is stricter: it reports Malformed for a wrong-typed field and
 * Ignored for an unknown "type". CallSignal is both the parsed form of incoming "data" and,
 * through toJson, the outgoing form, and the shared key constants keep both directions on the same
 * wire names.
 */
#include "calls/call_protocol.h"

#include "core/json_body.h"

#include <cmath>
#include <limits>

namespace call_protocol {

namespace {

const QString kType = QStringLiteral("type");
const QString kSdp = QStringLiteral("sdp");
const QString kCandidate = QStringLiteral("candidate");
const QString kSdpMid = QStringLiteral("sdpMid");
const QString kSdpMLineIndex = QStringLiteral("sdpMLineIndex");
const QString kFrom = QStringLiteral("from");
const QString kName = QStringLiteral("name");
const QString kVideo = QStringLiteral("video");
const QString kGroupId = QStringLiteral("groupId");
const QString kPhone = QStringLiteral("phone");
const QString kTo = QStringLiteral("to");
const QString kData = QStringLiteral("data");

// QJsonObject::value gives undefined for a missing key, and null is an explicit null; every
// optional field here treats the two alike.
bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

/// A text value that may be null: nothing for null or absent, false for any other type.
bool optionalText(const QJsonValue &value, std::optional<QString> &out)
{
    // Returns true with out cleared, so the caller tells "absent, accepted" from "wrong type" by
    // the bool rather than by out.
    if (absent(value)) {
        out.reset();
        return true;
    }
    // For example, "sdp": 5 returns false, and readSignal marks the whole message Malformed.
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

/// "name" as text, or fallback when the name is missing or null.
QString nameOr(const QJsonObject &object, const QString &fallback)
{
    const auto name = object.value(kName);
    // Only a missing or null name picks the fallback; a present empty string stays an empty name.
    return absent(name) ? fallback : json_body::asText(name);
}

/// A number truncated toward zero into int range; nothing for anything else.
std::optional<int> truncated(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Truncates before the range check, so 2147483647.9 becomes 2147483647 and fits, and -3.7
    // becomes -3.
    const double d = std::trunc(value.toDouble());
    // isfinite rejects infinity and NaN. NaN compares false with both bounds, so the range test
    // alone would let it through.
    if (!std::isfinite(d) || d < double(std::numeric_limits<int>::min()) ||
        d > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    // The cast is defined only because d has already been checked to lie within int range.
    return int(d);
}

} // namespace

bool flag(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// --- CallSignal ----------------------------------------------------------------------

CallSignal CallSignal::offer(const QString &sdp)
{
    CallSignal s;
    s.type = Type::Offer;
    s.sdp = sdp;
    return s;
}

CallSignal CallSignal::answer(const QString &sdp)
{
    CallSignal s;
    s.type = Type::Answer;
    s.sdp = sdp;
    return s;
}

CallSignal CallSignal::fromCandidate(const palvo::rtc::IceCandidate &candidate)
{
    CallSignal s;
    s.type = Type::Candidate;
    s.candidate = candidate;
    return s;
}

QJsonObject CallSignal::toJson() const
{
    // Offer and answer return inside the switch. Candidate breaks out to the object built below.
    switch (type) {
    case Type::Offer: return {{kType, QStringLiteral("offer")}, {kSdp, sdp}};
    case Type::Answer: return {{kType, QStringLiteral("answer")}, {kSdp, sdp}};
    case Type::Candidate: break;
    }
    // An absent mid or index is written as JSON null, which readSignal reads back as absent, so a
    // candidate survives toJson followed by readSignal.
    return {{kType, QStringLiteral("candidate")},
            {kCandidate, candidate.candidate},
            {kSdpMid, candidate.sdpMid ? QJsonValue(*candidate.sdpMid) : QJsonValue(QJsonValue::Null)},
            {kSdpMLineIndex,
             candidate.sdpMLineIndex ? QJsonValue(*candidate.sdpMLineIndex) : QJsonValue(QJsonValue::Null)}};
}

palvo::rtc::SessionDescription CallSignal::description() const
{
    // Any type but Answer, Candidate included, gives "offer"; callers use this only for offers and
    // answers.
    return {type == Type::Answer ? QStringLiteral("answer") : QStringLiteral("offer"), sdp};
}

SignalRead readSignal(const QJsonObject &data)
{
    // status starts as Ignored, the SignalRead default, so the early return for an unknown type
    // needs no assignment.
    SignalRead read;
    const QJsonValue type = data.value(kType);
    // A non-string "type", such as 3, becomes empty text and is therefore Ignored, not Malformed.
    const QString typeText = type.isString() ? type.toString() : QString();
    if (typeText == QLatin1String("offer") || typeText == QLatin1String("answer")) {
        std::optional<QString> sdp;
        if (!optionalText(data.value(kSdp), sdp)) {
            read.status = SignalRead::Status::Malformed;
            return read;
        }
        // A null or missing sdp yields an offer or answer with empty sdp text.
        read.signal = typeText == QLatin1String("offer") ? CallSignal::offer(sdp.value_or(QString()))
                                                         : CallSignal::answer(sdp.value_or(QString()));
        read.status = SignalRead::Status::Ok;
        return read;
    }
    if (typeText != QLatin1String("candidate"))
        return read; // unknown: ignored

    palvo::rtc::IceCandidate candidate;
    std::optional<QString> line;
    const QJsonValue index = data.value(kSdpMLineIndex);
    // The index must be a number or absent. For example, "0" given as a string makes the message
    // Malformed.
    if (!optionalText(data.value(kCandidate), line) || !optionalText(data.value(kSdpMid), candidate.sdpMid) ||
        !(absent(index) || index.isDouble())) {
        read.status = SignalRead::Status::Malformed;
        return read;
    }
    if (!absent(index)) {
        // For example, 1.9 becomes index 1, while 1e12 is outside int range, so truncated gives
        // nothing and the next check rejects it.
        candidate.sdpMLineIndex = truncated(index);
        if (!candidate.sdpMLineIndex) {
            read.status = SignalRead::Status::Malformed; // a number no m-line can have
            return read;
        }
    }
    // A missing or null candidate line becomes empty text.
    candidate.candidate = line.value_or(QString());
    read.signal = CallSignal::fromCandidate(candidate);
    read.status = SignalRead::Status::Ok;
    return read;
}

// --- incoming events --------------------------------------------------------------------

std::optional<Incoming> readIncoming(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    const QJsonObject o = payload.toObject();
    Incoming in;
    in.from = json_body::asText(o.value(kFrom));
    // The display name falls back to the caller's "from" text.
    in.name = nameOr(o, in.from);
    in.video = flag(o.value(kVideo));
    return in;
}

std::optional<QString> senderOf(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    return json_body::asText(payload.toObject().value(kFrom));
}

bool isBusy(const QJsonValue &payload)
{
    // An exact comparison with the string "busy": "Busy", or a reason of any other type, reads as
    // offline.
    return payload.isObject() &&
           payload.toObject().value(QStringLiteral("reason")) == QJsonValue(QStringLiteral("busy"));
}

std::optional<GroupState> readGroupState(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    const QJsonObject o = payload.toObject();
    GroupState s;
    s.groupId = json_body::asText(o.value(kGroupId));
    s.active = flag(o.value(QStringLiteral("active")));
    s.video = flag(o.value(kVideo));
    // For example, 2.8 gives 2 and "3" as text gives 0. A negative number passes through truncated
    // unchanged, e.g. -1 stays -1.
    s.count = truncated(o.value(QStringLiteral("count"))).value_or(0);
    return s;
}

std::optional<GroupJoined> readGroupJoined(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    const QJsonObject o = payload.toObject();
    GroupJoined joined;
    joined.groupId = json_body::asText(o.value(kGroupId));
    joined.video = flag(o.value(kVideo));
    const QJsonValue peers = o.value(QStringLiteral("peers"));
    // Peers are appended in list order. Each object entry is added even without a "phone", with
    // the phone as asText gives it.
    if (peers.isArray()) {
        for (const auto &entry : peers.toArray()) {
            if (!entry.isObject())
                continue;
            const QJsonObject p = entry.toObject();
            const QString phone = json_body::asText(p.value(kPhone));
            joined.peers.append({phone, nameOr(p, phone)});
        }
    }
    return joined;
}

std::optional<GroupPeerEvent> readGroupPeer(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    const QJsonObject o = payload.toObject();
    GroupPeerEvent e;
    e.groupId = json_body::asText(o.value(kGroupId));
    e.peer.phone = json_body::asText(o.value(kPhone));
    e.peer.name = nameOr(o, e.peer.phone);
    return e;
}

std::optional<GroupSignal> readGroupSignal(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    const QJsonObject o = payload.toObject();
    const QJsonValue data = o.value(kData);
    // A missing or non-object "data" drops the whole event, unlike readGroupPeer, which keeps an
    // event with missing fields.
    if (!data.isObject())
        return std::nullopt;
    return GroupSignal{json_body::asText(o.value(kGroupId)), json_body::asText(o.value(kFrom)),
                       data.toObject()};
}

QString readGroupError(const QJsonValue &payload)
{
    if (!payload.isObject())
        return {};
    return json_body::asText(payload.toObject().value(QStringLiteral("message")));
}

// --- outgoing ------------------------------------------------------------------------------

QJsonValue payloadOf(const QJsonArray &args)
{
    // With no arguments, the payload is undefined, so every reader's isObject check fails and it
    // returns nothing. Arguments after the first are ignored.
    return args.isEmpty() ? QJsonValue(QJsonValue::Undefined) : args.first();
}

QJsonObject invite(const QString &to, bool video)
{
    return {{kTo, to}, {kVideo, video}};
}

QJsonObject addressed(const QString &to)
{
    return {{kTo, to}};
}

QJsonObject signal(const QString &to, const CallSignal &data)
{
    return {{kTo, to}, {kData, data.toJson()}};
}

QJsonObject group(const QString &groupId)
{
    return {{kGroupId, groupId}};
}

QJsonObject groupStart(const QString &groupId, bool video)
{
    return {{kGroupId, groupId}, {kVideo, video}};
}

QJsonObject groupSignal(const QString &groupId, const QString &to, const CallSignal &data)
{
    return {{kGroupId, groupId}, {kTo, to}, {kData, data.toJson()}};
}

// --- media ------------------------------------------------------------------------------------

palvo::rtc::Configuration iceConfiguration()
{
    palvo::rtc::Configuration c;
    // Both STUN addresses go into a single appended server entry.
    c.iceServers.append(
        {{QStringLiteral("stun:stun.l.google.com:19302"), QStringLiteral("stun:stun1.l.google.com:19302")}});
    // Under unified plan, each sent track gets its own transceiver in the SDP.
    c.sdpSemantics = QStringLiteral("unified-plan");
    return c;
}

palvo::rtc::MediaConstraints mediaConstraints(bool video)
{
    return {true, video};
}

} // namespace call_protocol
