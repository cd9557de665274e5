#pragma once
// A total time limit for a network reply. QNetworkRequest::setTransferTimeout measures
// inactivity only: a host that trickles bytes, or a connection stuck before anything
// moves, can outlast it. This bounds the whole request.

class QNetworkReply;

namespace api {

/// Aborts reply once ms have passed from now, unless it finished first. The timer is a
/// child of the reply and goes with it. abort() finishes the reply (an error, no status),
/// which resumes whoever awaits it; never delete an awaited reply instead.
void withTimeout(QNetworkReply *reply, int ms);

} // namespace api
