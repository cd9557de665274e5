import { test } from 'node:test';
import assert from 'node:assert/strict';
import { next, received, settle, startServer } from './helpers.js';

async function exchange(s, from, to, text) {
  const got = next(from.socket, 'message_sent', { where: (m) => m.text === text });
  from.socket.emit('send_message', { from: from.phone, to: to.phone, text });
  return got;
}

test('deleting, hiding and clearing', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510003001', 'Ann');
  const bob = await s.user('491510003002', 'Bob');
  const first = await exchange(s, ann, bob, 'first');
  const answer = await exchange(s, bob, ann, 'answer');

  await t.test('delete for everyone clears the text and the answers\' reply text', async () => {
    const quoting = next(ann.socket, 'new_message');
    bob.socket.emit('send_message', { from: bob.phone, to: ann.phone, text: 'quoting', replyTo: first.id });
    const quote = await quoting;
    assert.equal(quote.replyText, 'first');
    const toPeer = next(bob.socket, 'message_deleted');
    const toMe = next(ann.socket, 'message_deleted');
    const r = await s.post('/message/delete', ann.token, { me: ann.phone, id: first.id });
    assert.equal(r.status, 200);
    assert.deepEqual(r.body, { kept: false });
    assert.deepEqual(await toPeer, { id: first.id, kept: false });
    assert.deepEqual(await toMe, { id: first.id, kept: false });
    const history = (await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token)).body;
    const deleted = history.find((m) => m.id === first.id);
    assert.equal(deleted.deleted, 1);
    assert.equal(deleted.text, '');
    assert.equal(history.find((m) => m.id === quote.id).replyText, '🚫 This message was deleted');
    const chats = (await s.get(`/chats/${ann.phone}`, ann.token)).body;
    assert.equal(chats[0].lastMessage, 'quoting');
  });

  await t.test('only the sender deletes for everyone; "me" must be the caller', async () => {
    const byPeer = await s.post('/message/delete', bob.token, { me: bob.phone, id: first.id });
    assert.equal(byPeer.status, 403);
    const spoofed = await s.post('/message/delete', bob.token, { me: ann.phone, id: first.id });
    assert.equal(spoofed.status, 403);
    const missing = await s.post('/message/delete', ann.token, { me: ann.phone });
    assert.equal(missing.status, 400);
  });

  await t.test('hide removes a message for the caller only', async () => {
    const r = await s.post('/message/hide', ann.token, { id: answer.id });
    assert.equal(r.status, 200);
    const mine = (await s.get(`/messages/${ann.phone}/${bob.phone}`, ann.token)).body;
    assert.ok(!mine.some((m) => m.id === answer.id));
    const theirs = (await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token)).body;
    assert.ok(theirs.some((m) => m.id === answer.id));
    const carl = await s.signIn('491510003003', 'Carl');
    assert.equal((await s.post('/message/hide', carl.token, { id: answer.id })).status, 404);
  });

  await t.test('clearing empties the chat for the caller until a new message', async () => {
    assert.equal((await s.post('/chat/clear', bob.token, { other: ann.phone })).status, 200);
    assert.deepEqual((await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token)).body, []);
    assert.deepEqual((await s.get(`/chats/${bob.phone}`, bob.token)).body, []);
    assert.ok((await s.get(`/messages/${ann.phone}/${bob.phone}`, ann.token)).body.length > 0);
    await exchange(s, ann, bob, 'after clear');
    const chats = (await s.get(`/chats/${bob.phone}`, bob.token)).body;
    assert.equal(chats.length, 1);
    assert.equal(chats[0].lastMessage, 'after clear');
    assert.equal(chats[0].unread, 1);
  });
});

test('identity: paths and bodies naming another user are refused with 403', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.signIn('491510003101', 'Ann');
  const bob = await s.signIn('491510003102', 'Bob');
  const checks = [
    ['GET', `/chats/${bob.phone}`],
    ['GET', `/messages/${bob.phone}/${ann.phone}`],
    ['GET', `/groups/${bob.phone}`],
    ['POST', '/read', { me: bob.phone, other: ann.phone }],
    ['POST', '/profile', { phone: bob.phone, name: 'Hacked' }],
    ['POST', '/groups', { name: 'G', creator: bob.phone, members: [ann.phone] }],
  ];
  for (const [method, route, json] of checks) {
    const r = await s.request(method, route, { token: ann.token, json });
    assert.equal(r.status, 403, `${method} ${route}`);
    assert.equal(typeof r.body.error, 'string');
  }
  assert.equal((await s.get(`/user/${bob.phone}`, ann.token)).body.name, 'Bob');
});

test('blocks', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510003201', 'Ann');
  const bob = await s.user('491510003202', 'Bob');
  await exchange(s, ann, bob, 'hi');

  await t.test('block list in blocking order, idempotent, not oneself', async () => {
    assert.equal((await s.post('/block', ann.token, { phone: bob.phone })).status, 200);
    assert.equal((await s.post('/block', ann.token, { phone: bob.phone })).status, 200);
    assert.equal((await s.post('/block', ann.token, { phone: '491510003299' })).status, 200);
    assert.deepEqual((await s.get('/blocks', ann.token)).body, [bob.phone, '491510003299']);
    assert.equal((await s.post('/block', ann.token, { phone: ann.phone })).status, 400);
    assert.equal((await s.post('/block', ann.token, { phone: 'abc' })).status, 400);
  });

  await t.test('messages and typing do not reach the blocker; the sender keeps the echo', async () => {
    const echo = next(bob.socket, 'message_sent');
    bob.socket.emit('send_message', { from: bob.phone, to: ann.phone, text: 'let me in' });
    bob.socket.emit('typing', { from: bob.phone, to: ann.phone });
    const mine = await echo;
    assert.equal(mine.status, 'sent');
    await settle(100);
    assert.equal(received(ann.socket, 'new_message').length, 0);
    assert.equal(received(ann.socket, 'typing').length, 0);
    const annHistory = (await s.get(`/messages/${ann.phone}/${bob.phone}`, ann.token)).body;
    assert.ok(!annHistory.some((m) => m.text === 'let me in'));
    const bobHistory = (await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token)).body;
    assert.ok(bobHistory.some((m) => m.text === 'let me in'));
    assert.equal((await s.get(`/online/${ann.phone}`, bob.token)).body.online, false);
  });

  await t.test('unblocking restores delivery from then on', async () => {
    assert.equal((await s.post('/unblock', ann.token, { phone: bob.phone })).status, 200);
    assert.equal((await s.post('/unblock', ann.token, { phone: bob.phone })).status, 200);
    const got = next(ann.socket, 'new_message');
    bob.socket.emit('send_message', { from: bob.phone, to: ann.phone, text: 'friends again' });
    assert.equal((await got).text, 'friends again');
    const typing = next(ann.socket, 'typing');
    bob.socket.emit('typing', { from: '491510003299', to: ann.phone });
    assert.deepEqual(await typing, { from: bob.phone });
  });
});

test('profile, presence and reports', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510003301', 'Ann');
  const bob = await s.user('491510003302', 'Bob');
  await exchange(s, ann, bob, 'hi');

  await t.test('profile changes reach conversation partners', async () => {
    const photo = await s.post('/upload', ann.token, { data: Buffer.from('png').toString('base64'), ext: 'png' });
    const notice = next(bob.socket, 'profile_updated');
    const r = await s.post('/profile', ann.token, { phone: ann.phone, name: ' Annie ', photo: photo.body.name });
    assert.equal(r.status, 200);
    assert.deepEqual(await notice, { phone: ann.phone });
    assert.deepEqual((await s.get(`/user/${ann.phone}`, bob.token)).body,
      { phone: ann.phone, name: 'Annie', photo: photo.body.name });
    await s.post('/profile', ann.token, { phone: ann.phone, name: 'Annie', photo: '' });
    assert.equal((await s.get(`/user/${ann.phone}`, bob.token)).body.photo, null);
    await s.post('/profile', ann.token, { phone: ann.phone, name: 'Annie' });
    const empty = await s.post('/profile', ann.token, { phone: ann.phone, name: '   ' });
    assert.equal(empty.status, 400);
    assert.equal(empty.body.error, 'Name cannot be empty');
    const longName = await s.post('/profile', ann.token, { phone: ann.phone, name: 'x'.repeat(41) });
    assert.equal(longName.status, 400);
    const badPhoto = await s.post('/profile', ann.token, { phone: ann.phone, name: 'A', photo: '../x.png' });
    assert.equal(badPhoto.status, 400);
  });

  await t.test('presence goes to partners only; unknown users are 404', async () => {
    const stranger = await s.user('491510003303', 'Stranger');
    // Bob's presence reaches Ann once Bob has written to her.
    await exchange(s, bob, ann, 'hello');
    assert.equal((await s.get(`/online/${bob.phone}`, ann.token)).body.online, true);
    assert.equal((await s.get(`/online/${bob.phone}`, stranger.token)).body.online, false);
    const offline = next(ann.socket, 'presence', { where: (p) => p.phone === bob.phone });
    bob.socket.disconnect();
    assert.deepEqual(await offline, { phone: bob.phone, online: false });
    await settle(50);
    assert.equal(received(stranger.socket, 'presence').length, 0);
    const unknown = await s.get('/user/491599999999', ann.token);
    assert.equal(unknown.status, 404);
    assert.equal(unknown.body.error, 'No Palvo user with this number');
  });

  await t.test('reports are stored, their reason bounded', async () => {
    assert.equal((await s.post('/report', ann.token, { phone: bob.phone, reason: 'Spam' })).status, 200);
    assert.equal((await s.post('/report', ann.token, { phone: bob.phone, reason: '' })).status, 400);
    const rows = s.ctx.db.prepare('SELECT reporter, phone, reason FROM reports').all();
    assert.deepEqual(rows, [{ reporter: ann.phone, phone: bob.phone, reason: 'Spam' }]);
  });

  await t.test('mute settings are accepted and stored', async () => {
    assert.equal((await s.post('/push/mute', ann.token, { key: bob.phone, muted: true, tone: 2, channel: '' })).status, 200);
    assert.equal((await s.post('/push/mute', ann.token, { key: '*', tone: -1, channel: 'ct_5' })).status, 200);
    assert.equal((await s.post('/push/mute', ann.token, { key: '../x', tone: 1 })).status, 400);
  });
});

test('typing reaches only someone who shares a conversation with the sender', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const [ann, bob, cat, dan, eve] = await Promise.all(
    ['Ann', 'Bob', 'Cat', 'Dan', 'Eve'].map((name, i) => s.user(`49151000340${i}`, name)));
  await exchange(s, ann, bob, 'hi');
  // Eve's group makes Ann and Dan co-members without a one-to-one chat.
  assert.equal((await s.post('/groups', eve.token, { name: 'Club', creator: eve.phone,
    members: [ann.phone, dan.phone] })).status, 200);
  const cases = [
    [ann, bob, true], // the sender wrote first
    [bob, ann, true], // the other way round
    [ann, dan, true], // a common group
    [ann, cat, false], // strangers
    [cat, ann, false],
  ];
  for (const [from, to] of cases) from.socket.emit('typing', { from: from.phone, to: to.phone });
  await settle(150);
  for (const who of [ann, bob, cat, dan]) {
    const expected = cases.filter(([, to, reaches]) => reaches && to === who).map(([from]) => ({ from: from.phone }));
    assert.deepEqual(received(who.socket, 'typing'), expected, who.name);
  }
});
