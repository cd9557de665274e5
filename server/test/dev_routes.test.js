import { test } from 'node:test';
import assert from 'node:assert/strict';
import os from 'node:os';
import { received, settle, startServer } from './helpers.js';

/** An IPv4 address of this machine that is not loopback, or null. */
function outsideAddress() {
  for (const list of Object.values(os.networkInterfaces())) {
    for (const entry of list || []) {
      if (entry.family === 'IPv4' && !entry.internal) return entry.address;
    }
  }
  return null;
}

test('development event route', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510012001', 'Ann');
  const annSecond = await s.connect(ann.token);
  const bob = await s.user('491510012002', 'Bob');

  await t.test('emits one event, payload as given, to every socket of the account only', async () => {
    const payloads = [{ id: 'g1', nested: { n: 1 } }, [1, 'two'], 'text', 7, null];
    for (const payload of payloads) {
      const r = await s.post('/dev/emit', null, { to: ann.phone, event: 'group_updated', payload });
      assert.equal(r.status, 200, JSON.stringify(payload));
      assert.deepEqual(r.body, { ok: true, sockets: 2 });
    }
    await settle(50);
    assert.deepEqual(received(ann.socket, 'group_updated'), payloads);
    assert.deepEqual(received(annSecond, 'group_updated'), payloads);
    assert.deepEqual(received(bob.socket, 'group_updated'), []);
  });

  await t.test('an account without sockets is answered with none reached', async () => {
    const cat = await s.signIn('491510012003', 'Cat');
    const r = await s.post('/dev/emit', null, { to: cat.phone, event: 'presence', payload: {} });
    assert.deepEqual(r.body, { ok: true, sockets: 0 });
  });

  await t.test('bad input is refused with 400', async () => {
    const bodies = [
      {}, [], { event: 'presence' }, { to: 'ann', event: 'presence' }, { to: 491510012001, event: 'presence' },
      { to: ann.phone }, { to: ann.phone, event: '' }, { to: ann.phone, event: 5 },
      { to: ann.phone, event: 'x'.repeat(65) }, { to: ann.phone, event: 'new message' },
      // Names the socket layer keeps for itself.
      { to: ann.phone, event: 'connect' }, { to: ann.phone, event: 'disconnect' },
      { to: ann.phone, event: 'connect_error' }, { to: ann.phone, event: 'disconnecting' },
      { to: ann.phone, event: 'newListener' }, { to: ann.phone, event: 'removeListener' },
    ];
    for (const body of bodies) {
      const r = await s.post('/dev/emit', null, body);
      assert.equal(r.status, 400, JSON.stringify(body));
      assert.equal(typeof r.body.error, 'string');
    }
    await settle(50);
    assert.equal(ann.socket.connected, true);
    assert.equal(received(ann.socket, 'presence').length, 0);
  });
});

test('without development mode there is no event route', async (t) => {
  const s = await startServer({ dev: false });
  t.after(() => s.close());
  const phone = '491510012101';
  s.ctx.stores.users.create(phone, 'Ann');
  const socket = await s.connect(s.ctx.stores.sessions.issue(phone));
  const r = await s.post('/dev/emit', null, { to: phone, event: 'group_updated', payload: { id: 'g1' } });
  assert.equal(r.status, 404);
  await settle(50);
  assert.deepEqual(received(socket, 'group_updated'), []);
});

const outside = outsideAddress();

test('development routes answer loopback clients only', { skip: !outside && 'no non-loopback address' },
  async (t) => {
    const s = await startServer({}, { host: outside });
    t.after(() => s.close());
    const phone = '491510012201';
    s.ctx.stores.users.create(phone, 'Ann');
    const socket = await s.connect(s.ctx.stores.sessions.issue(phone));
    assert.equal((await s.post('/otp/request', null, { phone })).status, 200);
    const code = await s.get(`/dev/otp/${phone}`);
    assert.equal(code.status, 404);
    assert.equal(code.body.code, undefined);
    const emit = await s.post('/dev/emit', null, { to: phone, event: 'group_updated', payload: { id: 'g1' } });
    assert.equal(emit.status, 404);
    await settle(50);
    assert.deepEqual(received(socket, 'group_updated'), []);
  });
