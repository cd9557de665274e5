// Status posts: the feed, one user's posts, posting, views and deleting.
// Posts are shared for 24 hours with those the poster has sent a one-to-one message to
// (minus blocks).
import express from 'express';
import { bodyOf, handler, isId, isPhone, refuse, requireAuth } from '../http_util.js';

const kCouldNotPost = 'Could not post the status';
const kMaxText = 700;
const kMaxCaption = 1024;

// The first kMaxCaption UTF-16 units, one fewer when the cut would halve a surrogate
// pair (a lone half would be stored as a replacement character).
function cutCaption(text) {
  const cut = text.slice(0, kMaxCaption);
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
}

export function statusRoutes(ctx) {
  const { hub } = ctx;
  const { users, statuses, uploads } = ctx.stores;
  const router = express.Router();
  router.use('/status', requireAuth(ctx));

  const item = (row, viewer) => {
    const out = { id: row.id, kind: row.kind, content: row.content, time: row.time };
    if (row.kind === 'text') {
      if (row.bg) out.bg = row.bg;
      if (row.style !== null) out.style = row.style;
    } else if (row.caption) {
      out.caption = row.caption;
    }
    if (viewer === row.phone) out.views = statuses.views(row.id);
    else out.seen = statuses.seen(row.id, viewer);
    return out;
  };

  const canSee = (viewer, owner) => hub.sees(viewer, owner);

  const userStatuses = (owner, viewer) => {
    const user = users.get(owner);
    return {
      phone: owner,
      name: user ? user.name : owner,
      photo: user?.photo || null,
      items: canSee(viewer, owner) ? statuses.liveOf(owner).map((r) => item(r, viewer)) : [],
    };
  };

  router.get('/status/feed', handler((req, res) => {
    const me = req.phone;
    const others = hub.watchedBy(me).map((p) => userStatuses(p, me)).filter((u) => u.items.length > 0);
    const unseen = (u) => u.items.some((i) => !i.seen);
    const latest = (u) => u.items[u.items.length - 1].time;
    others.sort((a, b) => (unseen(b) - unseen(a)) || (latest(b) - latest(a)));
    res.json({ mine: statuses.liveOf(me).map((r) => item(r, me)), others });
  }));

  router.get('/status/user/:phone', handler((req, res) => {
    const phone = req.params.phone;
    if (!isPhone(phone)) {
      res.json({ phone, items: [] });
      return;
    }
    res.json(userStatuses(phone, req.phone));
  }));

  router.post('/status', handler((req, res) => {
    const body = bodyOf(req);
    const fields = { phone: req.phone, kind: body.kind };
    if (body.kind === 'text') {
      const text = typeof body.content === 'string' ? body.content : '';
      if (!text.trim() || [...text].length > kMaxText) throw refuse(400, kCouldNotPost);
      if (body.bg !== undefined && !(typeof body.bg === 'string' && /^#[0-9A-Fa-f]{6}$/.test(body.bg))) {
        throw refuse(400, kCouldNotPost);
      }
      if (body.style !== undefined && (typeof body.style !== 'string' || body.style.length > 500)) {
        throw refuse(400, kCouldNotPost);
      }
      Object.assign(fields, { content: text, bg: body.bg ?? null, style: body.style ?? null });
    } else if (body.kind === 'img' || body.kind === 'vid') {
      if (typeof body.content !== 'string' || !uploads.isUsable(body.content)) throw refuse(400, kCouldNotPost);
      const caption = typeof body.caption === 'string' ? cutCaption(body.caption) : '';
      Object.assign(fields, { content: body.content, caption });
    } else {
      throw refuse(400, kCouldNotPost);
    }
    const row = statuses.create(fields);
    ctx.statusEvents.postsChanged(req.phone);
    res.json({ id: row.id });
  }));

  const liveStatus = (id) => {
    const row = isId(id) ? statuses.get(id) : null;
    if (!row) throw refuse(404, 'Could not do this');
    return row;
  };

  router.post('/status/:id/seen', handler((req, res) => {
    const row = liveStatus(req.params.id);
    if (row.phone !== req.phone && statuses.isLive(row) && canSee(req.phone, row.phone)) {
      if (statuses.addView(row.id, req.phone)) ctx.statusEvents.viewed(row.phone);
    }
    res.json({});
  }));

  router.post('/status/:id/delete', handler((req, res) => {
    const row = liveStatus(req.params.id);
    if (row.phone !== req.phone) throw refuse(403, 'Could not delete');
    statuses.remove(row.id);
    ctx.statusEvents.postsChanged(req.phone);
    res.json({});
  }));

  router.get('/status/:id/viewers', handler((req, res) => {
    const row = liveStatus(req.params.id);
    if (row.phone !== req.phone) throw refuse(403, 'Could not do this');
    res.json(statuses.viewers(row.id).map((v) => ({ name: users.nameOf(v.viewer), time: v.time })));
  }));

  return router;
}
