import { test } from 'node:test';
import assert from 'node:assert/strict';
import { next, startServer } from './helpers.js';

const kDeleted = '🚫 This message was deleted';

async function say(from, to, text) {
  const echo = next(from.socket, 'message_sent', { where: (m) => m.text === text });
  from.socket.emit('send_message', { from: from.phone, to: to.phone, text });
  return echo;
}

async function sayInGroup(from, groupId, text) {
  const echo = next(from.socket, 'new_group_message', { where: (m) => m.text === text });
  from.socket.emit('send_group_message', { from: from.phone, groupId, text });
  return echo;
}

// What each list answers where hiding, clearing, reading, deleting and
// blocking meet: the last visible message, the unread count, the order.
test('chat list: last visible message, unread count and order', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const [ann, bob, cat, dan, eve] = await Promise.all(
    ['Ann', 'Bob', 'Cat', 'Dan', 'Eve'].map((name, i) => s.user(`49151001300${i}`, name)));
  const photo = await s.post('/upload', bob.token, { data: Buffer.from('png').toString('base64'), ext: 'png' });
  await s.post('/profile', bob.token, { phone: bob.phone, name: 'Bob', photo: photo.body.name });

  // Eve: the first chat; Ann clears it later.
  await say(ann, eve, 'e1');
  // Bob: the newest message is hidden by Ann.
  await say(ann, bob, 'a1');
  const b1 = await say(bob, ann, 'b1');
  const b2 = await say(bob, ann, 'b2');
  await s.post('/message/hide', ann.token, { id: b2.id });
  // Cat: read, then a photo that Cat deletes for everyone.
  await say(cat, ann, 'c1');
  await s.post('/read', ann.token, { me: ann.phone, other: cat.phone });
  const upload = await s.request('POST', '/upload_raw?ext=jpg', { token: cat.token, raw: Buffer.from('jpg') });
  const c2 = await say(cat, ann, `[img]${upload.body.name}`);
  await s.post('/message/delete', cat.token, { me: cat.phone, id: c2.id });
  // Dan: blocked by Ann before writing, so Ann never sees him.
  await s.post('/block', ann.token, { phone: dan.phone });
  const d1 = await say(dan, ann, 'd1');
  // Eve: cleared by Ann, then new messages; the row keeps its place (first message first).
  await s.post('/chat/clear', ann.token, { other: eve.phone });
  await say(eve, ann, '[loc]1,2');
  const e3 = await say(eve, ann, 'e3');

  const row = (who, last, unread, extra = {}) => ({
    phone: who.phone, name: who.name, photo: null, lastMessage: last.deleted ? kDeleted : last.text,
    time: last.time, unread, online: true, ...extra,
  });
  assert.deepEqual((await s.get(`/chats/${ann.phone}`, ann.token)).body, [
    row(eve, e3, 2),
    row(bob, b1, 1, { photo: photo.body.name }),
    row(cat, { time: c2.time, deleted: 1 }, 0),
  ]);
  assert.deepEqual((await s.get(`/chats/${dan.phone}`, dan.token)).body,
    [row(ann, d1, 0, { online: false })]);
  assert.deepEqual((await s.get(`/chats/${eve.phone}`, eve.token)).body, [row(ann, e3, 1)]);

  // Clearing every chat empties the list; a chat with only hidden messages shows nothing.
  for (const other of [bob, cat, eve]) await s.post('/chat/clear', ann.token, { other: other.phone });
  assert.deepEqual((await s.get(`/chats/${ann.phone}`, ann.token)).body, []);
  const fay = await s.user('491510013009', 'Fay');
  const f1 = await say(fay, ann, 'f1');
  await s.post('/message/hide', ann.token, { id: f1.id });
  assert.deepEqual((await s.get(`/chats/${ann.phone}`, ann.token)).body, []);
});

test('group list: previews skip hidden and blocked, unread after the read and clear marks', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const [ann, bob, cat, dan] = await Promise.all(
    ['Ann', 'Bob', 'Cat', 'Dan'].map((name, i) => s.user(`49151001310${i}`, name)));
  const create = async (creator, name, members) =>
    (await s.post('/groups', creator.token, { name, creator: creator.phone, members: members.map((m) => m.phone) })).body.id;

  const team = await create(ann, 'Team', [bob, cat, dan]);
  const quiet = await create(bob, 'Quiet', [ann]);
  const busy = await create(cat, 'Busy', [ann, bob]);
  await s.post('/block', ann.token, { phone: dan.phone });

  await sayInGroup(bob, team, 'one');
  await sayInGroup(ann, team, 'mine');
  const sticker = await s.request('POST', '/upload_raw?ext=webp', { token: cat.token, raw: Buffer.from('webp') });
  const two = await sayInGroup(cat, team, `[stk]${sticker.body.name}`);
  await sayInGroup(dan, team, 'from the blocked');
  const hidden = await sayInGroup(bob, team, 'hidden');
  await s.post('/message/hide', ann.token, { id: hidden.id });

  await sayInGroup(bob, busy, 'before the clear');
  await s.post('/group/clear', ann.token, { groupId: busy });
  await sayInGroup(bob, busy, 'read');
  await s.post('/group_read', ann.token, { groupId: busy });
  await sayInGroup(cat, busy, 'after the read');
  const gone = await sayInGroup(bob, busy, 'gone');
  await s.post('/group_message/delete', bob.token, { id: gone.id });

  const created = (id) => s.ctx.stores.groups.get(id).created;
  assert.deepEqual((await s.get(`/groups/${ann.phone}`, ann.token)).body, [
    { id: team, name: 'Team', photo: null, lastMessage: 'Cat: 🏷 Sticker', time: two.time, unread: 2, memberCount: 4 },
    { id: quiet, name: 'Quiet', photo: null, lastMessage: '', time: created(quiet), unread: 0, memberCount: 2 },
    { id: busy, name: 'Busy', photo: null, lastMessage: kDeleted, time: gone.time, unread: 1, memberCount: 3 },
  ]);
  // Bob blocked nobody and hid nothing.
  const forBob = (await s.get(`/groups/${bob.phone}`, bob.token)).body;
  assert.deepEqual(forBob.map((g) => [g.name, g.lastMessage, g.unread]),
    [['Team', 'Bob: hidden', 3], ['Quiet', '', 0], ['Busy', kDeleted, 1]]);
});
