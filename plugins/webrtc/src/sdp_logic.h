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

} // namespace palvo::rtc::sdp
