// Checks on relayed signalling data: it is passed on verbatim, but it must be
// an object of bounded size.
export const kMaxSignalBytes = 64 * 1024;

export function isRelayableSignal(data) {
  if (data === null || typeof data !== 'object' || Array.isArray(data)) return false;
  try {
    return Buffer.byteLength(JSON.stringify(data), 'utf8') <= kMaxSignalBytes;
  } catch {
    return false;
  }
}

/**
 * Wraps a socket handler: object payloads only, errors logged, never thrown. The
 * handler gets the payload and the sender's acknowledgement callback, or null when the
 * emit asked for none. A payload that is no object, or a handler that fails, answers an
 * acknowledgement that was asked for with {"error"}, so the sender is never left waiting.
 */
export function guarded(log, who, name, fn) {
  return (payload, ack) => {
    const reply = typeof ack === 'function' ? ack : null;
    try {
      if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) {
        reply?.({ error: 'invalid payload' });
        return;
      }
      fn(payload, reply);
    } catch (err) {
      log.error(`event ${name} from ${who} failed: ${err.stack || err}`);
      reply?.({ error: 'server error' });
    }
  };
}
