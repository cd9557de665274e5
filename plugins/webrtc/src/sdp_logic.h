#pragma once
// Decisions about SDP text and ICE candidates that need no GStreamer.

#include <palvo/rtc.h>

#include <QString>
#include <QStringList>
#include <optional>

namespace palvo::rtc::sdp {

/// The "a=mid:" of every m-line in order (an empty text where a section has none).
QStringList mediaMids(const QString &sdp);

/// The m-line a remote candidate belongs to: its sdpMLineIndex when given, else the
/// section whose mid equals its sdpMid. Nothing when neither names a known m-line.
std::optional<int> resolveMLine(const IceCandidate &candidate, const QStringList &remoteMids);

/// The one STUN server webrtcbin takes ("stun://host:port") from the configuration:
/// the first stun: address; empty without one. TURN addresses are not used.
QString stunServer(const Configuration &configuration);

/// "offer" / "answer" only; anything else is refused.
bool isKnownType(const QString &type);

/// The payload number a description gives our codec of a kind (Opus at 48 kHz for audio,
/// VP8 for video) in its first m-line of that kind that is not rejected; nothing when it
/// has none.
std::optional<int> offeredPayload(const QString &sdp, TrackKind kind);

/// What a remote candidate line is to this engine.
enum class CandidateUse {
    Usable,
    Unsupported, ///< well formed, of a kind we cannot use (TCP, an mDNS host name): skipped
    Malformed,   ///< not a candidate line
};
struct CandidateCheck {
    CandidateUse use = CandidateUse::Usable;
    QString reason; ///< why it is skipped or refused
};
/// Reads "candidate:<foundation> <component> <transport> <priority> <address> <port> typ
/// <type> ..." (with or without a leading "a=").
CandidateCheck checkCandidate(const QString &candidate);

} // namespace palvo::rtc::sdp
