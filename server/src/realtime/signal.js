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

/** Wraps a socket handler: object payloads only, errors logged, never thrown. */
export function guarded(log, who, name, fn) {
  return (payload) => {
    try {
      if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) return;
      fn(payload);
    } catch (err) {
      log.error(`event ${name} from ${who} failed: ${err.stack || err}`);
    }
  };
}
