// Profiles, presence lookups, the own account, push settings, blocks and reports.
import express from 'express';
import { RateLimiter } from '../rate_limit.js';
import {
  bodyOf, checkMe, cleanName, handler, isId, isPhone, kCouldNotDo, kNoUser, phoneField, refuse, requireAuth,
} from '../http_util.js';
import { leaveGroup } from './group_actions.js';

const kReasonMax = 300;

export function userRoutes(ctx) {
  const { db, now, log, hub } = ctx;
  const { users, sessions, blocks, messages, groups, uploads } = ctx.stores;
  const router = express.Router();
  router.use(['/user', '/online', '/profile', '/account', '/push', '/blocks', '/block', '/unblock', '/report',
    '/report_group'], requireAuth(ctx));
  // Lookups answer for any number, so they are paced per caller.
  const lookups = new RateLimiter(now, 300, 60_000);
  const q = {
    mute: db.prepare(`INSERT INTO mute_settings (phone, key, muted, tone, channel) VALUES (?, ?, ?, ?, ?)
      ON CONFLICT (phone, key) DO UPDATE SET muted = excluded.muted, tone = excluded.tone,
      channel = excluded.channel`),
    removeMutes: db.prepare('DELETE FROM mute_settings WHERE phone = ?'),
    report: db.prepare('INSERT INTO reports (reporter, phone, group_id, reason, time) VALUES (?, ?, ?, ?, ?)'),
  };

  router.get('/user/:phone', handler((req, res) => {
    if (!lookups.hit(req.phone)) throw refuse(429, 'Please wait...');
    const user = isPhone(req.params.phone) ? users.get(req.params.phone) : null;
    if (!user) throw refuse(404, kNoUser);
    res.json(users.profileOf(user));
  }));

  router.get('/online/:phone', handler((req, res) => {
    if (!lookups.hit(req.phone)) throw refuse(429, 'Please wait...');
    const phone = req.params.phone;
    // Presence is for those phone has written to (and never across a block).
    const visible = hub.sees(req.phone, phone);
    res.json({ online: visible && hub.isOnline(phone) });
  }));

  router.post('/profile', handler((req, res) => {
    const body = bodyOf(req);
    checkMe(req, body.phone);
    const user = users.get(req.phone);
    if (!user) throw refuse(404, kNoUser);
    const name = cleanName(body.name);
    if (!name) throw refuse(400, 'Name cannot be empty');
    let photo = user.photo;
    if ('photo' in body) {
      if (body.photo === '' || body.photo === null) photo = null;
      else if (typeof body.photo === 'string' && uploads.isUsable(body.photo)) photo = body.photo;
      else throw refuse(400, 'Could not save');
    }
    users.update(req.phone, name, photo);
    const audience = new Set([...hub.partnersOf(req.phone), ...hub.coMembersOf(req.phone), req.phone]);
    hub.emitTo([...audience], 'profile_updated', { phone: req.phone });
    res.json({});
  }));

  router.post('/account/delete', handler((req, res) => {
    const phone = req.phone;
    const audience = hub.audienceOf(phone);
    for (const group of groups.groupsOf(phone)) leaveGroup(ctx, group.id, phone);
    ctx.calls.dropUser(phone);
    db.transaction(() => {
      ctx.stores.statuses.removeUser(phone);
      messages.removeUser(phone);
      blocks.removeUser(phone);
      groups.removeUserReads(phone);
      q.removeMutes.run(phone);
      sessions.revokeAll(phone);
      users.remove(phone);
    })();
    uploads.removeUnreferenced(phone);
    hub.dropSessions(phone, null);
    hub.emitTo(audience, 'presence', { phone, online: false });
    log.info(`account deleted: ${phone}`);
    res.json({});
  }));

  router.post('/push/mute', handler((req, res) => {
    const body = bodyOf(req);
    const key = body.key;
    const validKey = key === '*' || isPhone(key) || (typeof key === 'string' && key.startsWith('g:')
      && isId(key.slice(2)));
    if (!validKey) throw refuse(400, 'Invalid request');
    const tone = Number.isInteger(body.tone) ? body.tone : -1;
    const channel = typeof body.channel === 'string' ? body.channel.slice(0, 200) : '';
    const muted = typeof body.muted === 'boolean' ? (body.muted ? 1 : 0) : null;
    q.mute.run(req.phone, key, muted, tone, channel);
    res.json({});
  }));

  router.get('/blocks', (req, res) => {
    res.json(blocks.list(req.phone));
  });

  router.post('/block', handler((req, res) => {
    const phone = phoneField(bodyOf(req), 'phone');
    if (phone === req.phone) throw refuse(400, kCouldNotDo);
    blocks.block(req.phone, phone);
    // The pair no longer sees each other's presence: each shows the other offline.
    hub.emitTo(phone, 'presence', { phone: req.phone, online: false });
    hub.emitTo(req.phone, 'presence', { phone, online: false });
    ctx.statusEvents?.changedBetween(req.phone, phone);
    res.json({});
  }));

  router.post('/unblock', handler((req, res) => {
    const phone = phoneField(bodyOf(req), 'phone');
    blocks.unblock(req.phone, phone);
    if (hub.sees(phone, req.phone)) hub.emitTo(phone, 'presence', { phone: req.phone, online: hub.isOnline(req.phone) });
    if (hub.sees(req.phone, phone)) hub.emitTo(req.phone, 'presence', { phone, online: hub.isOnline(phone) });
    ctx.statusEvents?.changedBetween(req.phone, phone);
    res.json({});
  }));

  // Reasons are stored as data; whoever reads them must escape them.
  router.post('/report', handler((req, res) => {
    const body = bodyOf(req);
    const phone = phoneField(body, 'phone');
    const reason = reasonOf(body.reason);
    q.report.run(req.phone, phone, null, reason, now());
    res.json({});
  }));

  router.post('/report_group', handler((req, res) => {
    const body = bodyOf(req);
    const groupId = body.groupId;
    if (!isId(groupId) || !groups.get(groupId)) throw refuse(404, 'Could not send the report');
    if (!groups.isMember(groupId, req.phone)) throw refuse(403, 'Could not send the report');
    q.report.run(req.phone, null, groupId, reasonOf(body.reason), now());
    res.json({});
  }));

  return router;
}

function reasonOf(value) {
  if (typeof value !== 'string' || !value.trim()) throw refuse(400, 'Could not send the report');
  return value.trim().slice(0, kReasonMax);
}
