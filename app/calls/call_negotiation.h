#pragma once
// The steps of the offer/answer exchange that the one-to-one and the group call services
// take alike. Each step waits on the engine; after every wait the caller's still() says
// whether its call and its connection still stand, and the step goes no further if not.

#include <palvo/rtc.h>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

namespace call_negotiation {

/// The caller's call and connection still stand.
using Still = std::function<bool()>;

/// What describeLocally came to.
struct Described {
    enum class Outcome { Done, Failed, Gone };
    Outcome outcome = Outcome::Gone;
    palvo::rtc::SessionDescription description; ///< Done: what was applied (to send on)
    QString error;                              ///< Failed: the step and the engine's text
};

/// Creates an offer (answer: after a remote offer, an answer) and applies it as pc's
/// local description.
QCoro::Task<Described> describeLocally(QPointer<palvo::rtc::PeerConnection> pc, bool offer, Still still);

/// Adds candidates that waited for the remote description, in their order; one the
/// connection refuses is skipped.
QCoro::Task<> addQueued(QPointer<palvo::rtc::PeerConnection> pc, QList<palvo::rtc::IceCandidate> queued,
                        Still still);

} // namespace call_negotiation
