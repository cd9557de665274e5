import { test } from 'node:test';
import assert from 'node:assert/strict';
import { settle, startServer } from './helpers.js';

// A long conversation is read in pages from its newest end: ?limit=N gives the newest N,
// ?before=<id> only what came before that message; without either, the whole history.
test('history pages, one-to-one and in groups', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510003001', 'Ann');
  const bob = await s.user('491510003002', 'Bob');
  for (let i = 0; i < 25; i++) ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: `m${i}` });
  const made = await s.post('/groups', ann.token, { name: 'Trek', creator: ann.phone, members: [bob.phone] });
  const groupId = made.body.id ?? made.body.groupId;
  for (let i = 0; i < 25; i++) ann.socket.emit('send_group_message', { from: ann.phone, groupId, text: `g${i}` });
  await settle(500);
  const texts = (reply) => reply.body.map((m) => m.text);
  const range = (from, to, prefix) => Array.from({ length: to - from }, (_, i) => `${prefix}${from + i}`);

  for (const [route, prefix] of [[`/messages/${bob.phone}/${ann.phone}`, 'm'], [`/group_messages/${groupId}/${bob.phone}`, 'g']]) {
    await t.test(`${prefix === 'm' ? 'one-to-one' : 'group'}: newest first, then older, oldest first within a page`, async () => {
      const whole = await s.get(route, bob.token);
      assert.deepEqual(texts(whole).filter((x) => x.startsWith(prefix)), range(0, 25, prefix));
      const newest = await s.get(`${route}?limit=10`, bob.token);
      assert.equal(newest.status, 200);
      assert.deepEqual(texts(newest), range(15, 25, prefix));
      const older = await s.get(`${route}?limit=10&before=${newest.body[0].id}`, bob.token);
      assert.deepEqual(texts(older), range(5, 15, prefix));
      const oldest = await s.get(`${route}?limit=10&before=${older.body[0].id}`, bob.token);
      assert.deepEqual(texts(oldest).filter((x) => x.startsWith(prefix)), range(0, 5, prefix));
      const beforeOnly = await s.get(`${route}?before=${older.body[0].id}`, bob.token);
      assert.deepEqual(texts(beforeOnly).filter((x) => x.startsWith(prefix)), range(0, 5, prefix));
      // Nothing is known before a message that does not exist.
      assert.deepEqual((await s.get(`${route}?limit=10&before=nosuchid`, bob.token)).body, []);
    });
  }

  await t.test('a page follows hides and clear marks as the whole history does', async () => {
    const route = `/messages/${bob.phone}/${ann.phone}`;
    const newest = (await s.get(`${route}?limit=3`, bob.token)).body;
    await s.post('/message/hide', bob.token, { id: newest[2].id });
    assert.deepEqual(texts(await s.get(`${route}?limit=3`, bob.token)), ['m21', 'm22', 'm23']);
    await s.post('/chat/clear', bob.token, { other: ann.phone });
    assert.deepEqual((await s.get(`${route}?limit=3`, bob.token)).body, []);
    assert.equal((await s.get(`/messages/${ann.phone}/${bob.phone}?limit=3`, ann.token)).body.length, 3);
  });

  await t.test('a page that is no page is refused', async () => {
    const route = `/messages/${bob.phone}/${ann.phone}`;
    for (const query of ['limit=0', 'limit=-1', 'limit=ten', 'limit=1001', 'limit=2&limit=3', 'before=a%2Fb'])
      assert.equal((await s.get(`${route}?${query}`, bob.token)).status, 400, query);
  });
});
