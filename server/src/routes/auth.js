// Sign-in with a one-time code, logout, the reachability probe and device
// linking.
import crypto from 'node:crypto';
import express from 'express';
import { hashCode, newDigits } from '../ids.js';
import { RateLimiter } from '../rate_limit.js';
import { bodyOf, cleanName, handler, refuse, requireAuth, bearerOf } from '../http_util.js';
import { hashToken } from '../ids.js';

const kOtpLifetimeMs = 5 * 60_000;
const kOtpAttempts = 5;
const kLinkLifetimeMs = 5 * 60_000;
const kLinkGraceMs = 45_000;

export function isLoopback(address) {
  if (!address) return false;
  const a = address.startsWith('::ffff:') ? address.slice(7) : address;
  return a === '::1' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(a);
}

// Both are hex SHA-256 digests: equal lengths, compared in constant time.
function sameHash(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

export function authRoutes(ctx) {
  const { db, now, log, options } = ctx;
  const { users, sessions } = ctx.stores;
  const router = express.Router();
  const auth = requireAuth(ctx);
  const q = {
    get: db.prepare('SELECT phone, code, created, expires, attempts FROM otps WHERE phone = ?'),
    put: db.prepare(`INSERT INTO otps (phone, code, created, expires, attempts) VALUES (?, ?, ?, ?, 0)
      ON CONFLICT (phone) DO UPDATE SET code = excluded.code, created = excluded.created,
      expires = excluded.expires, attempts = 0`),
    attempt: db.prepare('UPDATE otps SET attempts = attempts + 1 WHERE phone = ?'),
    remove: db.prepare('DELETE FROM otps WHERE phone = ?'),
  };
  // Per client address, on top of the per-phone pacing of codes.
  const otpByAddress = new RateLimiter(now, 20, 60_000);
  const verifyByAddress = new RateLimiter(now, 30, 60_000);
  const linkRequests = new RateLimiter(now, 10, 60_000);
  const linkPolls = new RateLimiter(now, 120, 60_000);
  // Pending device links live in memory only: the plaintext token they carry
  // after approval must never reach the disk.
  const links = ctx.links;
  // In development mode local tools and test suites sign in many accounts
  // quickly from loopback; they are exempt from the per-address limits.
  const exemptLoopback = options.exemptLoopback ?? options.dev;
  const allowed = (limiter, req) => (exemptLoopback && isLoopback(req.socket.remoteAddress)) || limiter.hit(req.ip);

  router.post('/otp/request', handler(async (req, res) => {
    const body = bodyOf(req);
    const phone = typeof body.phone === 'string' ? body.phone.replace(/\D/g, '') : '';
    if (phone.length < 8 || phone.length > 15) throw refuse(400, 'Could not send the OTP');
    if (!allowed(otpByAddress, req)) throw refuse(429, 'Please wait...');
    const at = now();
    const earlier = q.get.get(phone);
    if (earlier && at - earlier.created < options.otpIntervalMs) throw refuse(429, 'Please wait...');
    const code = newDigits(6);
    // Only the hash reaches the disk; the plaintext stays in memory for the bot's
    // late delivery and the development route.
    q.put.run(phone, hashCode(phone, code), at, at + kOtpLifetimeMs);
    ctx.otpCodes.set(phone, code);
    if (options.dev) log.info(`OTP for ${phone}: ${code}`);
    else log.info(`OTP requested for ${phone}`);
    const reply = { phone };
    if (ctx.telegram?.configured) {
      const delivery = await ctx.telegram.deliverCode(phone, code);
      Object.assign(reply, delivery);
    }
    res.json(reply);
  }));

  router.post('/otp/verify', handler((req, res) => {
    const body = bodyOf(req);
    const phone = typeof body.phone === 'string' ? body.phone : '';
    const code = typeof body.code === 'string' ? body.code.trim() : '';
    if (!/^[0-9]{8,15}$/.test(phone)) throw refuse(400, 'Could not verify');
    if (!/^[0-9]{6}$/.test(code)) throw refuse(400, 'Enter the 6-digit OTP');
    if (!allowed(verifyByAddress, req)) throw refuse(429, 'Please wait...');
    const existing = users.get(phone);
    // A new account needs its name before the code is spent.
    const name = existing ? existing.name : cleanName(body.name);
    if (!name) throw refuse(400, 'Enter your name');
    const record = q.get.get(phone);
    const forget = () => {
      q.remove.run(phone);
      ctx.otpCodes.delete(phone);
    };
    if (!record || record.expires <= now()) {
      if (record) forget();
      throw refuse(410, 'Code not found or expired');
    }
    if (record.attempts >= kOtpAttempts) {
      forget();
      throw refuse(429, 'Code not found or expired');
    }
    if (!sameHash(record.code, hashCode(phone, code))) {
      q.attempt.run(phone);
      if (record.attempts + 1 >= kOtpAttempts) forget();
      throw refuse(400, 'Could not verify');
    }
    forget();
    const user = existing || users.create(phone, name);
    const token = sessions.issue(phone);
    log.info(`signed in ${phone}${existing ? '' : ' (new account)'}`);
    res.json({ phone: user.phone, name: user.name, token });
  }));

  // The old token itself is the only credential; unknown tokens are fine.
  router.post('/logout', handler((req, res) => {
    const token = bearerOf(req);
    if (token) {
      const session = sessions.lookup(token);
      if (session) {
        sessions.revokeHash(session.tokenHash);
        ctx.hub.dropSessions(session.phone, session.tokenHash);
      }
    }
    res.json({});
  }));

  // "Is this our server?": by design always a 401 with an "error" key.
  router.get('/ping', (req, res) => {
    res.status(401).json({ error: 'unauthorized' });
  });

  router.post('/link/request', handler((req, res) => {
    if (!allowed(linkRequests, req)) throw refuse(429, 'Please wait...');
    links.prune(now());
    let code;
    do code = newDigits(8); while (links.records.has(code));
    links.records.set(code, { code, created: now(), status: 'pending' });
    if (options.dev) log.info(`device link code: ${code}`);
    res.json({ code });
  }));

  router.get('/link/status/:code', handler((req, res) => {
    if (!allowed(linkPolls, req)) throw refuse(429, 'Please wait...');
    links.prune(now());
    const record = /^[0-9]{8}$/.test(req.params.code) ? links.records.get(req.params.code) : null;
    if (!record) throw refuse(404, 'Code expired. Tap Get new code.');
    if (record.status !== 'approved') {
      res.json({ status: 'pending' });
      return;
    }
    // Delivered to every poll within the grace period (polls overlap), then gone.
    record.delivered = true;
    res.json({ status: 'approved', phone: record.phone, name: record.name, token: record.token });
  }));

  router.post('/link/approve', auth, handler((req, res) => {
    const body = bodyOf(req);
    const code = typeof body.code === 'string' ? body.code.replace(/\D/g, '') : '';
    links.prune(now());
    const record = /^[0-9]{8}$/.test(code) ? links.records.get(code) : null;
    if (!record || record.status !== 'pending') throw refuse(404, 'Code not found or expired');
    const user = users.get(req.phone);
    record.status = 'approved';
    record.phone = req.phone;
    record.name = user ? user.name : '';
    record.token = sessions.issue(req.phone);
    record.tokenHash = hashToken(record.token);
    record.approvedAt = now();
    log.info(`companion device linked to ${req.phone}`);
    res.json({});
  }));

  return router;
}

/** The in-memory device-link records with their expiry rules. */
export class LinkRecords {
  /** onUndelivered(record): an approved token nobody fetched, to be revoked. */
  constructor(onUndelivered) {
    this.records = new Map();
    this.onUndelivered = onUndelivered;
  }

  prune(at) {
    for (const [code, record] of this.records) {
      const gone = record.status === 'approved'
        ? at - record.approvedAt >= kLinkGraceMs
        : at - record.created >= kLinkLifetimeMs;
      if (!gone) continue;
      this.records.delete(code);
      if (record.status === 'approved' && !record.delivered) this.onUndelivered(record);
    }
  }
}
