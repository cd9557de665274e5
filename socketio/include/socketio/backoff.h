#pragma once
// Reconnection delays, computed the way the reference Socket.IO client does, so servers
// tuned for it see the same spread of reconnecting clients.

namespace sio {

/// Delay before reconnection attempt number `attempt` (0 for the first):
/// base = minMs * 2^attempt; the deviation floor(random * factor * base) is subtracted when
/// floor(random * 10) is even and added when it is odd; the result is capped at maxMs.
/// `random` is in [0, 1). Never negative; stays at maxMs for any number of attempts.
int backoffDelayMs(int attempt, int minMs, int maxMs, double randomizationFactor, double random);

} // namespace sio
