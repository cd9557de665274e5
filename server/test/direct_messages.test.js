import { test } from 'node:test';
import assert from 'node:assert/strict';
import { next, received, settle, startServer } from './helpers.js';

test('one-to-one messages over the socket', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510001001', 'Ann');
  const bob = await s.user('491510001002', 'Bob');

  await t.test('echo first, then delivered; "from" is taken from the token', async () => {
    const incoming = next(bob.socket, 'new_message');
    const order = [];
    ann.socket.once('message_sent', () => order.push('message_sent'));
    ann.socket.once('messages_status', () => order.push('messages_status'));
    const status = next(ann.socket, 'messages_status');
    ann.socket.emit('send_message', { from: bob.phone, to: bob.phone, text: 'hello' });
    const msg = await incoming;
    assert.equal(msg.from, ann.phone, 'a spoofed "from" is ignored');
    assert.equal(msg.to, bob.phone);
    assert.equal(msg.text, 'hello');
    assert.equal(typeof msg.time, 'number');
    assert.match(msg.id, /^[A-Za-z0-9_-]+$/);
    assert.deepEqual(await status, { by: bob.phone, status: 'delivered' });
    assert.deepEqual(order, ['message_sent', 'messages_status']);
  });

  await t.test('history and chat list with previews and unread counts', async () => {
    ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: '[img]abc.jpg' });
    await settle();
    // A media text must name an existing upload: this one was dropped.
    let history = await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token);
    assert.equal(history.status, 200);
    assert.deepEqual(history.body.map((m) => m.text), ['hello']);
    const up = await s.request('POST', '/upload_raw?ext=JPG', { token: ann.token, raw: Buffer.from('jpegdata') });
    assert.equal(up.status, 200);
    assert.match(up.body.name, /^[A-Za-z0-9_-]{43}\.jpg$/);
    ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: `[img]${up.body.name}` });
    await next(bob.socket, 'new_message');
    history = await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token);
    assert.equal(history.body.length, 2);
    const chats = await s.get(`/chats/${bob.phone}`, bob.token);
    assert.equal(chats.status, 200);
    assert.deepEqual(chats.body, [{
      phone: ann.phone, name: 'Ann', photo: null, lastMessage: '📷 Photo', time: history.body[1].time,
      unread: 2, online: true,
    }]);
  });

  await t.test('read marks reach the author and reset unread', async () => {
    const status = next(ann.socket, 'messages_status');
    const r = await s.post('/read', bob.token, { me: bob.phone, other: ann.phone });
    assert.equal(r.status, 200);
    assert.deepEqual(await status, { by: bob.phone, status: 'read' });
    const chats = await s.get(`/chats/${bob.phone}`, bob.token);
    assert.equal(chats.body[0].unread, 0);
    const mine = await s.get(`/messages/${ann.phone}/${bob.phone}`, ann.token);
    assert.ok(mine.body.every((m) => m.status === 'read'));
  });

  await t.test('replies carry the answered sender, name and preview', async () => {
    const history = await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token);
    const target = history.body[1];
    const got = next(ann.socket, 'new_message');
    bob.socket.emit('send_message', { from: bob.phone, to: ann.phone, text: 'nice', replyTo: target.id });
    const reply = await got;
    assert.equal(reply.replyTo, target.id);
    assert.equal(reply.replyFrom, ann.phone);
    assert.equal(reply.replyName, 'Ann');
    assert.equal(reply.replyText, '📷 Photo');
    // A reply to a message of another conversation is dropped to a plain message.
    const carl = await s.user('491510001003', 'Carl');
    const plain = next(carl.socket, 'new_message');
    bob.socket.emit('send_message', { from: bob.phone, to: carl.phone, text: 'hi', replyTo: target.id });
    const m = await plain;
    assert.equal(m.replyTo, undefined);
  });

  await t.test('delivered on connect for messages that waited', async () => {
    const dan = await s.signIn('491510001004', 'Dan');
    const sent = next(ann.socket, 'message_sent');
    ann.socket.emit('send_message', { from: ann.phone, to: dan.phone, text: 'are you there?' });
    assert.equal((await sent).status, 'sent');
    const delivered = next(ann.socket, 'messages_status', { where: (p) => p.by === dan.phone });
    await s.connect(dan.token);
    assert.deepEqual(await delivered, { by: dan.phone, status: 'delivered' });
  });

  await t.test('refused texts: system lines, empty, unknown peers, oneself', async () => {
    const before = received(bob.socket, 'new_message').length;
    for (const payload of [
      { to: bob.phone, text: '[sys]Group created' },
      { to: bob.phone, text: '' },
      { to: bob.phone, text: 42 },
      { to: '491599999999', text: 'nobody' },
      { to: ann.phone, text: 'myself' },
      { to: '../../etc', text: 'x' },
    ]) ann.socket.emit('send_message', { from: ann.phone, ...payload });
    await settle(150);
    assert.equal(received(bob.socket, 'new_message').length, before);
  });
});

test('message and typing floods are cut per socket', async (t) => {
  const s = await startServer({ exemptLoopback: false });
  t.after(() => s.close());
  const ann = await s.user('491510001101', 'Ann');
  const bob = await s.user('491510001102', 'Bob');
  for (let i = 0; i < 40; i++) ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: `m${i}` });
  for (let i = 0; i < 20; i++) ann.socket.emit('typing', { from: ann.phone, to: bob.phone });
  await settle(500);
  assert.equal(received(bob.socket, 'new_message').length, 30);
  assert.equal(received(bob.socket, 'typing').length, 10);
});

test('development mode lets loopback sockets fill a chat quickly', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510001201', 'Ann');
  const bob = await s.user('491510001202', 'Bob');
  for (let i = 0; i < 60; i++) ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: `m${i}` });
  await settle(500);
  const history = (await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token)).body;
  assert.deepEqual(history.map((m) => m.text), Array.from({ length: 60 }, (_, i) => `m${i}`));
});
