// Groups over REST: lists, details, history, reads, deleting, clearing and
// administration. The client only hides controls; every right is checked here.
import express from 'express';
import {
  bodyOf, checkMe, cleanName, handler, historyPageOf, idField, isId, isPhone, kCouldNotDo, kNoUser, refuse,
  requireAuth,
} from '../http_util.js';
import { kDeletedText, previewOf } from '../message_kinds.js';
import { leaveGroup } from './group_actions.js';

const kAdminOnly = 'Only admins can change the group name and photo or add members.';

export function groupRoutes(ctx) {
  const { hub } = ctx;
  const { users, messages, groups, uploads, lists } = ctx.stores;
  const router = express.Router();
  router.use(['/groups', '/group', '/group_messages', '/group_read', '/group_message'], requireAuth(ctx));

  /** The group when the caller is a member; 404/403 otherwise. */
  const memberGroup = (groupId, phone) => {
    const group = isId(groupId) ? groups.get(groupId) : null;
    if (!group) throw refuse(404, kCouldNotDo);
    if (!groups.isMember(groupId, phone)) throw refuse(403, kCouldNotDo);
    return group;
  };

  /** Typed numbers from a member picker: digits only, registered, no duplicates, not excluded. */
  const registeredPhones = (list, exclude) => {
    if (!Array.isArray(list)) return [];
    const out = new Set();
    for (const item of list.slice(0, 1000)) {
      const phone = typeof item === 'string' ? item.replace(/\D/g, '') : '';
      if (isPhone(phone) && !exclude(phone) && users.exists(phone)) out.add(phone);
    }
    return [...out];
  };

  router.get('/groups/:me', handler((req, res) => {
    checkMe(req, req.params.me);
    res.json(lists.groupsOf(req.phone).map((row) => {
      const hasLast = row.time !== null;
      return {
        id: row.id,
        name: row.name,
        photo: row.photo || null,
        lastMessage: hasLast
          ? (row.deleted ? kDeletedText : `${row.senderName || row.sender}: ${previewOf(row.text)}`) : '',
        time: hasLast ? row.time : row.created,
        unread: row.unread,
        memberCount: row.memberCount,
      };
    }));
  }));

  router.post('/groups', handler((req, res) => {
    const body = bodyOf(req);
    checkMe(req, body.creator);
    const name = cleanName(body.name);
    if (!name) throw refuse(400, 'Enter a name and member numbers');
    const members = registeredPhones(body.members, (p) => p === req.phone);
    if (members.length === 0) throw refuse(400, kNoUser);
    const group = groups.create(name, req.phone, members);
    hub.emitTo([req.phone, ...members], 'group_created', { id: group.id });
    res.json({ id: group.id });
  }));

  router.get('/group/:groupId/:me', handler((req, res) => {
    checkMe(req, req.params.me);
    const group = memberGroup(req.params.groupId, req.phone);
    const members = groups.members(group.id).map((m) => {
      const user = users.get(m.phone);
      return { phone: m.phone, name: user ? user.name : m.phone, role: m.role, photo: user?.photo || null };
    });
    res.json({
      name: group.name,
      photo: group.photo || null,
      myRole: groups.member(group.id, req.phone).role,
      creator: group.creator,
      members,
    });
  }));

  router.get('/group_messages/:groupId/:me', handler((req, res) => {
    checkMe(req, req.params.me);
    const group = memberGroup(req.params.groupId, req.phone);
    const page = historyPageOf(req);
    res.json(messages.groupHistory(req.phone, group.id, page).map((r) => messages.toJson(r)));
  }));

  router.post('/group_read', handler((req, res) => {
    const group = memberGroup(bodyOf(req).groupId, req.phone);
    groups.markRead(req.phone, group.id);
    res.json({});
  }));

  router.post('/group_message/delete', handler((req, res) => {
    const row = messages.get(idField(bodyOf(req), 'id'));
    if (!row || !row.group_id || row.sender !== req.phone || !groups.isMember(row.group_id, req.phone)) {
      throw refuse(403, 'Could not delete');
    }
    if (!row.deleted) messages.deleteForEveryone(row.id);
    hub.emitTo(groups.memberPhones(row.group_id), 'group_message_deleted', { groupId: row.group_id, id: row.id });
    res.json({});
  }));

  router.post('/group/clear', handler((req, res) => {
    const group = memberGroup(bodyOf(req).groupId, req.phone);
    messages.clear(req.phone, `g:${group.id}`);
    res.json({});
  }));

  /** Common part of the administration calls: "me" is the caller, a member. */
  const adminCall = (req, { adminOnly }) => {
    const body = bodyOf(req);
    checkMe(req, body.me);
    const group = memberGroup(body.groupId, req.phone);
    if (adminOnly && !groups.isAdmin(group.id, req.phone)) throw refuse(403, kAdminOnly);
    return { body, group };
  };

  /** Members an admin may act on: not themselves, not the creator. */
  const targetOf = (body, group, me) => {
    const phone = body.phone;
    if (!isPhone(phone) || phone === me || phone === group.creator) throw refuse(403, kCouldNotDo);
    if (!groups.isMember(group.id, phone)) throw refuse(404, kCouldNotDo);
    return phone;
  };

  const updated = (groupId) => hub.emitTo(groups.memberPhones(groupId), 'group_updated', { id: groupId });

  router.post('/group/leave', handler((req, res) => {
    const { group } = adminCall(req, { adminOnly: false });
    leaveGroup(ctx, group.id, req.phone);
    res.json({});
  }));

  router.post('/group/remove', handler((req, res) => {
    const { body, group } = adminCall(req, { adminOnly: true });
    const phone = targetOf(body, group, req.phone);
    leaveGroup(ctx, group.id, phone);
    res.json({});
  }));

  router.post('/group/role', handler((req, res) => {
    const { body, group } = adminCall(req, { adminOnly: true });
    const phone = targetOf(body, group, req.phone);
    if (body.role !== 'admin' && body.role !== 'member') throw refuse(400, kCouldNotDo);
    groups.setRole(group.id, phone, body.role);
    updated(group.id);
    res.json({});
  }));

  router.post('/group/add', handler((req, res) => {
    const { body, group } = adminCall(req, { adminOnly: true });
    if (!Array.isArray(body.phones) || body.phones.length === 0) throw refuse(400, 'Choose or type at least one number');
    const phones = registeredPhones(body.phones, (p) => groups.isMember(group.id, p));
    if (phones.length === 0) throw refuse(400, kNoUser);
    const existing = groups.memberPhones(group.id);
    groups.addMembers(group.id, phones);
    hub.emitTo(phones, 'group_created', { id: group.id });
    hub.emitTo(existing, 'group_updated', { id: group.id });
    res.json({});
  }));

  router.post('/group/update', handler((req, res) => {
    const { body, group } = adminCall(req, { adminOnly: true });
    const hasName = 'name' in body;
    const hasPhoto = 'photo' in body;
    if (!hasName && !hasPhoto) throw refuse(400, kCouldNotDo);
    let name = null;
    if (hasName) {
      name = cleanName(body.name);
      if (!name) throw refuse(400, 'Name cannot be empty');
    }
    let photo;
    if (hasPhoto) {
      // "" removes the photo, stored (and answered) as null.
      if (body.photo === '' || body.photo === null) photo = null;
      else if (typeof body.photo === 'string' && uploads.isUsable(body.photo)) photo = body.photo;
      else throw refuse(400, kCouldNotDo);
    }
    if (hasName) groups.setName(group.id, name);
    if (hasPhoto) groups.setPhoto(group.id, photo);
    updated(group.id);
    res.json({});
  }));

  return router;
}
