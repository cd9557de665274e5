import { test } from 'node:test';
import assert from 'node:assert/strict';
import { next, startServer } from './helpers.js';
import { isLoopback } from '../src/routes/auth.js';

test('socket handshake and revocation', async (t) => {
  const s = await startServer();
  t.after(() => s.close());

  await t.test('missing and unknown tokens are refused with "unauthorized"', async () => {
    for (const token of [undefined, '', 'bogus']) {
      await assert.rejects(s.connect(token), (err) => String(err.message).includes('unauthorized'));
    }
  });

  await t.test('logout closes that token\'s sockets and refuses it afterwards', async () => {
    const ann = await s.user('491510007001', 'Ann');
    const other = await s.signIn(ann.phone, 'Ann');
    const otherSocket = await s.connect(other.token);
    const dropped = new Promise((resolve) => ann.socket.once('disconnect', resolve));
    await s.request('POST', '/logout', { token: ann.token });
    await dropped;
    assert.equal(otherSocket.connected, true);
    await assert.rejects(s.connect(ann.token), (err) => String(err.message).includes('unauthorized'));
  });
});

test('device linking', async (t) => {
  const s = await startServer({ exemptLoopback: false });
  t.after(() => s.close());
  const ann = await s.signIn('491510007101', 'Ann');

  await t.test('pending, approved with a fresh token, then gone after the grace period', async () => {
    const asked = await s.request('POST', '/link/request');
    assert.equal(asked.status, 200);
    const { code } = asked.body;
    assert.match(code, /^[0-9]{8}$/);
    assert.deepEqual((await s.get(`/link/status/${code}`)).body, { status: 'pending' });
    assert.equal((await s.post('/link/approve', ann.token, { code: '00000000' === code ? '11111111' : '00000000' })).status, 404);
    const approved = await s.post('/link/approve', ann.token, { code: `${code.slice(0, 4)} ${code.slice(4)}` });
    assert.equal(approved.status, 200);
    const status = (await s.get(`/link/status/${code}`)).body;
    assert.equal(status.status, 'approved');
    assert.equal(status.phone, ann.phone);
    assert.equal(status.name, 'Ann');
    assert.notEqual(status.token, ann.token);
    assert.equal((await s.get('/blocks', status.token)).status, 200);
    // Overlapping polls get the same answer; then it is gone.
    assert.equal((await s.get(`/link/status/${code}`)).body.token, status.token);
    assert.equal((await s.post('/link/approve', ann.token, { code })).status, 404);
    s.advance(60_000);
    assert.equal((await s.get(`/link/status/${code}`)).status, 404);
    assert.equal((await s.get('/blocks', status.token)).status, 200, 'a delivered token stays valid');
  });

  await t.test('codes expire; approval needs a token; undelivered tokens are revoked', async () => {
    const { body: { code } } = await s.request('POST', '/link/request');
    s.advance(5 * 60_000);
    assert.equal((await s.get(`/link/status/${code}`)).status, 404);
    assert.equal((await s.post('/link/approve', ann.token, { code })).status, 404);
    const { body: { code: second } } = await s.request('POST', '/link/request');
    assert.equal((await s.post('/link/approve', null, { code: second })).status, 401);
    await s.post('/link/approve', ann.token, { code: second });
    const record = s.ctx.links.records.get(second);
    s.advance(60_000);
    s.ctx.links.prune(s.ctx.now());
    assert.equal(s.ctx.stores.sessions.lookup(record.token), null);
  });

  await t.test('status polling is rate-limited per address', async () => {
    const { body: { code } } = await s.request('POST', '/link/request');
    let limited = false;
    for (let i = 0; i < 130 && !limited; i++) limited = (await s.get(`/link/status/${code}`)).status === 429;
    assert.ok(limited);
  });
});

test('account deletion', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510007201', 'Ann');
  const bob = await s.user('491510007202', 'Bob');
  const cat = await s.user('491510007203', 'Cat');
  const sent = next(ann.socket, 'message_sent');
  ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: 'bye' });
  await sent;
  const group = await s.post('/groups', ann.token, { name: 'G', creator: ann.phone, members: [bob.phone, cat.phone] });

  const offline = next(bob.socket, 'presence', { where: (p) => p.phone === ann.phone && !p.online });
  const updated = next(cat.socket, 'group_updated');
  assert.equal((await s.request('POST', '/account/delete', { token: ann.token })).status, 200);
  await offline;
  assert.deepEqual(await updated, { id: group.body.id });
  assert.equal((await s.get('/blocks', ann.token)).status, 401);
  assert.equal((await s.get(`/user/${ann.phone}`, bob.token)).status, 404);
  assert.deepEqual((await s.get(`/chats/${bob.phone}`, bob.token)).body, []);
  const detail = (await s.get(`/group/${group.body.id}/${bob.phone}`, bob.token)).body;
  assert.deepEqual(detail.members.map((m) => m.phone), [bob.phone, cat.phone]);
  assert.equal(detail.myRole, 'admin');
});

test('loopback addresses', () => {
  for (const a of ['127.0.0.1', '127.1.2.3', '::1', '::ffff:127.0.0.1']) assert.equal(isLoopback(a), true, a);
  for (const a of ['10.0.0.1', '192.168.1.7', '::ffff:10.0.0.1', '::', '1.2.3.4', '', undefined, '127.0.0.1.evil']) {
    assert.equal(isLoopback(a), false, String(a));
  }
});

test('development mode exempts loopback from the per-address limits only', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  for (let i = 0; i < 40; i++) {
    assert.equal((await s.post('/otp/request', null, { phone: `4915100777${String(i).padStart(2, '0')}` })).status, 200);
  }
  const strict = await startServer({ exemptLoopback: false });
  t.after(() => strict.close());
  const codes = [];
  for (let i = 0; i < 25; i++) codes.push((await strict.post('/otp/request', null, { phone: `4915100888${String(i).padStart(2, '0')}` })).status);
  assert.ok(codes.includes(429));
});
