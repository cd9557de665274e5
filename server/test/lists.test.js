import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rebuildChatHeads } from '../src/store/chat_heads.js';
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

// Each case acts on a fresh Ann, Bob and Cat (all connected), then reads Ann's
// and Bob's chat lists as [name, lastMessage, unread, online] rows in their
// order. A peer shows online only once they have written to the reader, and
// never across a block.
const kChatCases = [
  {
    name: 'the newest message deleted by its sender shows as deleted and stops counting',
    act: async ({ ann, bob, send, post }) => {
      await send(bob, ann, 'b1');
      const b2 = await send(bob, ann, 'b2');
      await post(bob, '/message/delete', { me: bob.phone, id: b2.id });
    },
    ann: [['Bob', kDeleted, 1, true]],
    bob: [['Ann', kDeleted, 0, false]],
  },
  {
    name: 'an older unread message deleted lowers the count only',
    act: async ({ ann, bob, send, post }) => {
      const b1 = await send(bob, ann, 'b1');
      await send(bob, ann, 'b2');
      await post(bob, '/message/delete', { me: bob.phone, id: b1.id });
    },
    ann: [['Bob', 'b2', 1, true]],
    bob: [['Ann', 'b2', 0, false]],
  },
  {
    name: 'a read message deleted leaves the count',
    act: async ({ ann, bob, send, post }) => {
      const b1 = await send(bob, ann, 'b1');
      await post(ann, '/read', { me: ann.phone, other: bob.phone });
      await send(bob, ann, 'b2');
      await post(bob, '/message/delete', { me: bob.phone, id: b1.id });
    },
    ann: [['Bob', 'b2', 1, true]],
    bob: [['Ann', 'b2', 0, false]],
  },
  {
    name: 'a deleted newest message followed by a new one',
    act: async ({ ann, bob, send, post }) => {
      const b1 = await send(bob, ann, 'b1');
      await post(bob, '/message/delete', { me: bob.phone, id: b1.id });
      await send(bob, ann, 'b2');
    },
    ann: [['Bob', 'b2', 1, true]],
    bob: [['Ann', 'b2', 0, false]],
  },
  {
    name: 'hiding the newest message shows the one before, for the hider only',
    act: async ({ ann, bob, send, post }) => {
      await send(bob, ann, 'b1');
      const b2 = await send(bob, ann, 'b2');
      await post(ann, '/message/hide', { id: b2.id });
    },
    ann: [['Bob', 'b1', 1, true]],
    bob: [['Ann', 'b2', 0, false]],
  },
  {
    name: 'hiding an older unread message lowers the count',
    act: async ({ ann, bob, send, post }) => {
      const b1 = await send(bob, ann, 'b1');
      await send(bob, ann, 'b2');
      await post(ann, '/message/hide', { id: b1.id });
    },
    ann: [['Bob', 'b2', 1, true]],
    bob: [['Ann', 'b2', 0, false]],
  },
  {
    name: 'a message the reader hid, then deleted by its sender, is not taken off the count twice',
    act: async ({ ann, bob, send, post }) => {
      const b1 = await send(bob, ann, 'b1');
      await send(bob, ann, 'b2');
      await post(ann, '/message/hide', { id: b1.id });
      await post(bob, '/message/delete', { me: bob.phone, id: b1.id });
    },
    ann: [['Bob', 'b2', 1, true]],
    bob: [['Ann', 'b2', 0, false]],
  },
  {
    name: 'hiding my own message',
    act: async ({ ann, bob, send, post }) => {
      await send(bob, ann, 'b1');
      const a1 = await send(ann, bob, 'a1');
      await post(ann, '/message/hide', { id: a1.id });
    },
    ann: [['Bob', 'b1', 1, true]],
    bob: [['Ann', 'a1', 1, true]],
  },
  {
    name: 'hiding a chat\'s first message moves the chat to its next one',
    act: async ({ ann, bob, cat, send, post }) => {
      const a1 = await send(ann, bob, 'a1');
      await send(ann, cat, 'a2');
      await send(ann, bob, 'a3');
      await post(ann, '/message/hide', { id: a1.id });
    },
    ann: [['Cat', 'a2', 0, false], ['Bob', 'a3', 0, false]],
    bob: [['Ann', 'a3', 2, true]],
  },
  {
    name: 'hiding every message removes the chat for the hider',
    act: async ({ ann, bob, send, post }) => {
      const b1 = await send(bob, ann, 'b1');
      await post(ann, '/message/hide', { id: b1.id });
    },
    ann: [],
    bob: [['Ann', 'b1', 0, false]],
  },
  {
    name: 'a cleared message deleted by its sender is not taken off the count',
    act: async ({ ann, bob, send, post }) => {
      const b1 = await send(bob, ann, 'b1');
      await post(ann, '/chat/clear', { other: bob.phone });
      await send(bob, ann, 'b2');
      await post(bob, '/message/delete', { me: bob.phone, id: b1.id });
    },
    ann: [['Bob', 'b2', 1, true]],
    bob: [['Ann', 'b2', 0, false]],
  },
  {
    name: 'clearing hides the chat until a new message, which keeps its place and counts alone',
    act: async ({ ann, bob, cat, send, post }) => {
      await send(bob, ann, 'b1');
      await send(cat, ann, 'c1');
      await post(ann, '/chat/clear', { other: bob.phone });
      await send(cat, ann, 'c2');
      await send(bob, ann, 'b2');
    },
    ann: [['Bob', 'b2', 1, true], ['Cat', 'c2', 2, true]],
    bob: [['Ann', 'b2', 0, false]],
  },
  {
    name: 'clearing leaves the peer\'s list',
    act: async ({ ann, bob, send, post }) => {
      await send(bob, ann, 'b1');
      await send(ann, bob, 'a1');
      await post(ann, '/chat/clear', { other: bob.phone });
    },
    ann: [],
    bob: [['Ann', 'a1', 1, true]],
  },
  {
    name: 'reading counts only the messages after it, and only for the reader',
    act: async ({ ann, bob, send, post }) => {
      await send(ann, bob, 'a1');
      await send(bob, ann, 'b1');
      await send(bob, ann, 'b2');
      await post(ann, '/read', { me: ann.phone, other: bob.phone });
      await send(bob, ann, 'b3');
    },
    ann: [['Bob', 'b3', 1, true]],
    bob: [['Ann', 'b3', 1, true]],
  },
  {
    name: 'messages while blocked reach only their sender, later ones count again',
    act: async ({ ann, bob, send, post }) => {
      await send(bob, ann, 'b1');
      await post(ann, '/block', { phone: bob.phone });
      await send(bob, ann, 'b2');
      await post(ann, '/unblock', { phone: bob.phone });
      await send(bob, ann, 'b3');
    },
    ann: [['Bob', 'b3', 2, true]],
    bob: [['Ann', 'b3', 0, false]],
  },
  {
    name: 'a withheld message deleted by its sender stays away from the blocker',
    act: async ({ ann, bob, send, post }) => {
      await post(ann, '/block', { phone: bob.phone });
      const b1 = await send(bob, ann, 'b1');
      await post(bob, '/message/delete', { me: bob.phone, id: b1.id });
    },
    ann: [],
    bob: [['Ann', kDeleted, 0, false]],
  },
  {
    name: 'a block either way keeps the chat and hides presence both ways',
    act: async ({ ann, bob, send, post }) => {
      await send(bob, ann, 'b1');
      await send(ann, bob, 'a1');
      await post(bob, '/block', { phone: ann.phone });
    },
    ann: [['Bob', 'a1', 1, false]],
    bob: [['Ann', 'a1', 1, false]],
  },
  {
    name: 'a removed account takes its chats out of every list',
    act: async ({ ann, bob, cat, send, post }) => {
      await send(cat, ann, 'c1');
      await send(cat, bob, 'c2');
      await send(bob, ann, 'b1');
      await post(cat, '/account/delete', {});
    },
    ann: [['Bob', 'b1', 1, true]],
    bob: [['Ann', 'b1', 0, false]],
  },
];

test('chat list after deleting, hiding, clearing, reading, blocking and leaving', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const post = async (who, route, body) => {
    const r = await s.post(route, who.token, body);
    assert.equal(r.status, 200, `${route}: ${JSON.stringify(r.body)}`);
  };
  const listOf = async (who) =>
    (await s.get(`/chats/${who.phone}`, who.token)).body.map((c) => [c.name, c.lastMessage, c.unread, c.online]);
  let number = 0;
  for (const c of kChatCases) {
    await t.test(c.name, async () => {
      const [ann, bob, cat] = await Promise.all(
        ['Ann', 'Bob', 'Cat'].map((name) => s.user(`4915100140${String(number++).padStart(2, '0')}`, name)));
      await c.act({ ann, bob, cat, send: say, post });
      assert.deepEqual(await listOf(ann), c.ann, 'Ann');
      assert.deepEqual(await listOf(bob), c.bob, 'Bob');
    });
  }
});

// The rows the chat list reads are kept by every write; after any mix of
// changes they must equal rows rebuilt from the messages alone.
test('kept chat rows equal a rebuild after every change', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const { db } = s.ctx;
  const people = await Promise.all(['Ann', 'Bob', 'Cat', 'Dan'].map((name, i) => s.user(`49151001500${i}`, name)));
  const rowsNow = () => db.prepare('SELECT * FROM chat_heads ORDER BY phone, peer').all();
  const rebuilt = () => {
    const undo = new Error('undo');
    let rows;
    try {
      db.transaction(() => {
        rebuildChatHeads(db);
        rows = rowsNow();
        throw undo;
      })();
    } catch (e) {
      if (e !== undo) throw e;
    }
    return rows;
  };
  let state = 7;
  const pick = (list) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return list[(state >>> 8) % list.length];
  };
  const sent = [];
  const actions = {
    send: async (a, b) => sent.push({ ...(await say(a, b, `${a.name} ${sent.length}`)), by: a }),
    delete: async () => {
      const m = sent.length ? pick(sent) : null;
      if (m) await s.post('/message/delete', m.by.token, { me: m.by.phone, id: m.id });
    },
    hide: async (a) => {
      const m = sent.length ? pick(sent) : null;
      if (m) await s.post('/message/hide', a.token, { id: m.id });
    },
    read: (a, b) => s.post('/read', a.token, { me: a.phone, other: b.phone }),
    clear: (a, b) => s.post('/chat/clear', a.token, { other: b.phone }),
    block: (a, b) => s.post('/block', a.token, { phone: b.phone }),
    unblock: (a, b) => s.post('/unblock', a.token, { phone: b.phone }),
  };
  const weighted = ['send', 'send', 'send', 'send', 'send', 'delete', 'hide', 'hide', 'read', 'read', 'clear', 'block',
    'unblock'];
  const ran = new Set();
  for (let step = 0; step < 240; step++) {
    const a = pick(people);
    const b = pick(people.filter((p) => p !== a));
    const action = pick(weighted);
    await actions[action](a, b);
    ran.add(action);
    assert.deepEqual(rowsNow(), rebuilt(), `step ${step}: ${action} ${a.name} ${b.name}`);
  }
  // Every kind of change ran, and the rows are not trivially empty.
  assert.deepEqual([...ran].sort(), Object.keys(actions).sort());
  assert.ok(rowsNow().some((r) => r.unread > 0) && rowsNow().length >= 8);
  // Rows stay right whoever writes: messages changed, added and removed straight in the table.
  const raw = [
    ...sent.filter((_, i) => i % 5 === 2)
      .map((m) => ['UPDATE messages SET withheld = 1 - withheld WHERE id = ?', m.id]),
    [`INSERT INTO messages (id, sender, recipient, text, time, status) VALUES ('self1', ?, ?, 'note', 1, 'sent')`,
      people[1].phone, people[1].phone],
    [`INSERT INTO messages (id, sender, recipient, text, time, status) VALUES ('self2', ?, ?, 'note', 1, 'sent')`,
      people[1].phone, people[1].phone],
    ["DELETE FROM messages WHERE id = 'self1'"],
    ...sent.filter((_, i) => i % 3 === 1).map((m) => ['DELETE FROM messages WHERE id = ?', m.id]),
  ];
  for (const [sql, ...params] of raw) {
    db.prepare(sql).run(...params);
    assert.deepEqual(rowsNow(), rebuilt(), `${sql} ${params}`);
  }
  await s.post('/account/delete', people[0].token, {});
  assert.deepEqual(rowsNow(), rebuilt(), 'after an account is removed');
  assert.ok(!rowsNow().some((r) => r.phone === people[0].phone || r.peer === people[0].phone));
});
