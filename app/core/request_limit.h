#pragma once
// Limits of a network reply. A total time limit: QNetworkRequest::setTransferTimeout
// measures inactivity only, and a host that trickles bytes, or a connection stuck before
// anything moves, can outlast it. A byte limit: a body too large to use is refused while
// it downloads, never read whole first.

#include <QtGlobal>

class QNetworkReply;

namespace api {

/// Aborts reply once ms have passed from now, unless it finished first. The timer is a
/// child of the reply and goes with it. abort() finishes the reply (an error, no status),
/// which resumes whoever awaits it; never delete an awaited reply instead.
void withTimeout(QNetworkReply *reply, int ms);

/// Aborts reply as soon as its body is known to pass bytes: a declared length over it
/// refuses it before any byte of the body, a body without one once it grows past it.
/// Like the time limit, the abort reads as a failure to whoever awaits the reply.
void withByteLimit(QNetworkReply *reply, qint64 bytes);
/// True when withByteLimit aborted reply.
bool wasOverByteLimit(const QNetworkReply *reply);

} // namespace api
