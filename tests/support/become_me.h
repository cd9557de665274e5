#pragma once
// Signing the client in as an account of the development server, the way a stored session
// starts: for suites and benchmarks of the app library that need a connected socket.

#include "dev_server.h"

#include <QString>

namespace palvo::test {

/// Signs the client in as who: who's phone in the preferences, REST and the socket at
/// serverUrl, the session's token (with no rejection handled yet) and a socket of a new
/// session (the last one is dropped first). Waits until the socket can send; false after
/// timeoutMs. restUrl, when given, is where REST goes once the socket is up (a relay).
bool becomeMe(const SignedIn &who, const QString &serverUrl, const QString &restUrl = {}, int timeoutMs = 5000);

} // namespace palvo::test
