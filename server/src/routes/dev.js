// Development-mode routes for local tools and test suites: the latest
// one-time code of a number and emitting a socket event to an account. They
// are mounted only with --dev and answer loopback clients only.
import express from 'express';
import { bodyOf, handler, isPhone, refuse } from '../http_util.js';
import { isLoopback } from './auth.js';

// Names the socket layer keeps for itself; emitting them would throw or fake
// a connection change.
const kReservedEvents = new Set([
  'connect', 'connect_error', 'disconnect', 'disconnecting', 'newListener', 'removeListener',
]);
const kEventPattern = /^[A-Za-z][A-Za-z0-9_]{0,63}$/;

export function devRoutes(ctx) {
  const { db, now, hub } = ctx;
  const router = express.Router();
  const q = {
    otp: db.prepare('SELECT code, expires FROM otps WHERE phone = ?'),
  };

  router.use('/dev', (req, res, next) => {
    if (isLoopback(req.socket.remoteAddress)) next();
    else res.status(404).json({ error: 'Not found' });
  });

  router.get('/dev/otp/:phone', (req, res) => {
    const record = q.otp.get(req.params.phone);
    const code = ctx.otpCodes.get(req.params.phone);
    if (!record || record.expires <= now() || !code) {
      res.status(404).json({ error: 'Code not found or expired' });
      return;
    }
    res.json({ code });
  });

  // {"to": phone, "event", "payload"}: one event to every socket of that
  // account, with the payload as given (none when absent).
  router.post('/dev/emit', handler((req, res) => {
    const body = bodyOf(req);
    const { to, event } = body;
    if (!isPhone(to)) throw refuse(400, 'Invalid request: "to" must be a phone number');
    if (typeof event !== 'string' || !kEventPattern.test(event) || kReservedEvents.has(event)) {
      throw refuse(400, 'Invalid request: "event" must be an event name');
    }
    const sockets = hub.socketsOf(to);
    for (const socket of sockets) {
      if ('payload' in body) socket.emit(event, body.payload);
      else socket.emit(event);
    }
    res.json({ ok: true, sockets: sockets.length });
  }));

  return router;
}
