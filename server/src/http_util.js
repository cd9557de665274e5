// Shared helpers of the REST routes: refusals, authentication and input checks.
import { hashToken } from './ids.js';

/** A refusal carried to the error handler: status + the "error" text. */
export class HttpError extends Error {
  constructor(status, text) {
    super(text);
    this.status = status;
  }
}

export const refuse = (status, text) => new HttpError(status, text);

// Texts the client shows translated (they are keys of its table).
export const kCouldNotDo = 'Could not do this';
export const kNoUser = 'No Palvo user with this number';

/** Wraps a handler so thrown HttpErrors (and bugs) become JSON replies. */
export function handler(fn) {
  return (req, res, next) => {
    try {
      const out = fn(req, res);
      if (out && typeof out.then === 'function') out.catch(next);
    } catch (err) {
      next(err);
    }
  };
}

/** The body as a plain object; an empty or absent body reads as {}. */
export function bodyOf(req) {
  const body = req.body;
  if (body === undefined || body === null) return {};
  if (Buffer.isBuffer(body) && body.length === 0) return {};
  if (typeof body !== 'object' || Array.isArray(body) || Buffer.isBuffer(body)) {
    throw refuse(400, 'Invalid request');
  }
  return body;
}

/**
 * Middleware: the caller is the account of the bearer token, nothing else.
 * Answers 401 only when the token is missing, unknown or revoked.
 */
export function requireAuth(ctx) {
  return (req, res, next) => {
    const token = bearerOf(req);
    const session = token ? ctx.stores.sessions.lookup(token) : null;
    if (!session) {
      res.status(401).json({ error: 'unauthorized' });
      return;
    }
    req.phone = session.phone;
    req.tokenHash = session.tokenHash;
    next();
  };
}

export function bearerOf(req) {
  const header = req.get('authorization') || '';
  const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
  return match ? match[1] : '';
}

export { hashToken };

export const kPhonePattern = /^[0-9]{8,15}$/;

export function isPhone(value) {
  return typeof value === 'string' && kPhonePattern.test(value);
}

export const kIdPattern = /^[A-Za-z0-9_-]{1,64}$/;

export function isId(value) {
  return typeof value === 'string' && kIdPattern.test(value);
}

/** Requires a string id field, else 400. */
export function idField(body, key) {
  const value = body[key];
  if (!isId(value)) throw refuse(400, 'Invalid request');
  return value;
}

/** Requires a phone field, else 400. */
export function phoneField(body, key) {
  const value = body[key];
  if (!isPhone(value)) throw refuse(400, kNoUser);
  return value;
}

/** "me" in a path or body must name the caller; 403 otherwise (never 401). */
export const kMaxPage = 1000;

/**
 * The optional page of a history request: ?limit=N (1..kMaxPage, the newest N) and
 * ?before=<message id> (only older ones). null without either: the whole history.
 */
export function historyPageOf(req) {
  const { before, limit } = req.query;
  if (before === undefined && limit === undefined) return null;
  if (before !== undefined && !isId(before)) throw refuse(400, 'Invalid request');
  let count = null;
  if (limit !== undefined) {
    count = typeof limit === 'string' && /^[0-9]{1,4}$/.test(limit) ? Number(limit) : 0;
    if (count < 1 || count > kMaxPage) throw refuse(400, 'Invalid request');
  }
  return { before: before ?? null, limit: count };
}

export function checkMe(req, me) {
  if (me !== req.phone) throw refuse(403, kCouldNotDo);
}

/** A display name: trimmed, 1..40 characters (code points), no control characters. */
export function cleanName(value) {
  if (typeof value !== 'string') return null;
  const name = value.replace(/[\u0000-\u001f\u007f]/g, ' ').trim();
  const length = [...name].length;
  if (length < 1 || length > 40) return null;
  return name;
}

/** A byte count as the limits are written: "12 MB", "512 KB". */
export function sizeText(bytes) {
  const n = Number(bytes);
  if (!Number.isFinite(n) || n <= 0) return 'the limit';
  const mb = n / (1024 * 1024);
  if (mb >= 1) return `${Number.isInteger(mb) ? mb : mb.toFixed(1)} MB`;
  return `${Math.max(1, Math.round(n / 1024))} KB`;
}

/** Express error handler: every refusal is JSON {"error"}. */
export function errorHandler(log) {
  // eslint-disable-next-line no-unused-vars
  return (err, req, res, next) => {
    if (err instanceof HttpError) {
      res.status(err.status).json({ error: err.message });
      return;
    }
    if (err && err.type === 'entity.too.large') {
      // The parser's own limit (in bytes), not the raw upload's: a 12 MB JSON body is
      // not "under 60 MB".
      res.status(413).json({ error: `File is too large (must be under ${sizeText(err.limit)})` });
      return;
    }
    // A body in a charset or content encoding the parser does not read.
    if (err && (err.type === 'charset.unsupported' || err.type === 'encoding.unsupported')) {
      res.status(415).json({ error: 'Unsupported charset or content encoding' });
      return;
    }
    if (err && (err.type === 'entity.parse.failed' || err.status === 400)) {
      res.status(400).json({ error: 'Invalid request' });
      return;
    }
    log.error(`request ${req.method} ${req.path} failed: ${err && err.stack ? err.stack : err}`);
    if (!res.headersSent) res.status(500).json({ error: 'Failed' });
  };
}
