// One-to-one conversations over REST: chat list, history, read marks,
// deleting, hiding, clearing and opening one-time media.
import express from 'express';
import {
  checkMe, bodyOf, handler, historyPageOf, idField, isPhone, kCouldNotDo, refuse, requireAuth,
} from '../http_util.js';
import { kDeletedText, onceKindOf, previewOf, storedNameOf } from '../message_kinds.js';

export function messageRoutes(ctx) {
  const { hub } = ctx;
  const { messages, groups, lists } = ctx.stores;
  const router = express.Router();
  router.use(['/chats', '/messages', '/read', '/message', '/chat'], requireAuth(ctx));

  router.get('/chats/:me', handler((req, res) => {
    checkMe(req, req.params.me);
    const me = req.phone;
    const list = lists.chatsOf(me).map((row) => ({
      phone: row.phone,
      name: row.name ?? row.phone,
      photo: row.photo || null,
      lastMessage: row.deleted ? kDeletedText : previewOf(row.text),
      time: row.time,
      unread: row.unread,
      online: !row.blocked && hub.isOnline(row.phone) && hub.sees(me, row.phone),
    }));
    res.json(list);
  }));

  router.get('/messages/:me/:phone', handler((req, res) => {
    checkMe(req, req.params.me);
    if (!isPhone(req.params.phone)) throw refuse(400, 'Invalid request');
    const page = historyPageOf(req);
    res.json(messages.conversation(req.phone, req.params.phone, page).map((r) => messages.toJson(r)));
  }));

  router.post('/read', handler((req, res) => {
    const body = bodyOf(req);
    checkMe(req, body.me);
    if (!isPhone(body.other)) throw refuse(400, 'Invalid request');
    if (messages.markRead(req.phone, body.other) > 0) {
      hub.emitTo(body.other, 'messages_status', { by: req.phone, status: 'read' });
    }
    res.json({});
  }));

  router.post('/message/delete', handler((req, res) => {
    const body = bodyOf(req);
    checkMe(req, body.me);
    const row = messages.get(idField(body, 'id'));
    if (!row || row.group_id || row.sender !== req.phone) throw refuse(403, 'Could not delete');
    // Deleting for everyone is a real delete: nothing is retained ("kept" is never used).
    if (!row.deleted) {
      messages.deleteForEveryone(row.id);
      const once = onceKindOf(row.text) ? storedNameOf(row.text) : null;
      if (once) ctx.stores.uploads.remove(once);
    }
    const event = { id: row.id, kept: false };
    hub.emitTo(row.withheld ? [row.sender] : [row.sender, row.recipient], 'message_deleted', event);
    res.json({ kept: false });
  }));

  // Delete for me: one-to-one and group messages alike.
  router.post('/message/hide', handler((req, res) => {
    const row = messages.get(idField(bodyOf(req), 'id'));
    if (!row || !messages.isParty(row, req.phone, (g, p) => groups.isMember(g, p))) {
      throw refuse(404, 'Could not delete');
    }
    messages.hide(req.phone, row.id);
    res.json({});
  }));

  router.post('/message/open_once', handler((req, res) => {
    const row = messages.get(idField(bodyOf(req), 'id'));
    const kind = row ? onceKindOf(row.text) : null;
    if (!row || row.group_id || !kind || row.withheld) throw refuse(404, 'Could not open');
    if (row.recipient !== req.phone) throw refuse(403, 'Could not open');
    if (row.deleted || row.once_opened || !messages.setOnceOpened(row.id)) throw refuse(410, 'Opened');
    const file = storedNameOf(row.text);
    if (!ctx.stores.uploads.get(file)) throw refuse(410, 'Opened');
    const url = ctx.onceLinks.create(file);
    hub.emitTo([row.sender, row.recipient], 'once_opened', { id: row.id });
    res.json({ url, kind });
  }));

  router.post('/chat/clear', handler((req, res) => {
    const other = bodyOf(req).other;
    if (!isPhone(other)) throw refuse(400, kCouldNotDo);
    messages.clear(req.phone, other);
    res.json({});
  }));

  return router;
}
