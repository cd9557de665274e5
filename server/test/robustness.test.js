import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './helpers.js';

// Every JSON route, fed bodies of the wrong shape: refusals are 4xx with an
// "error" text, never a crash (500) and never a 401 for a valid token.
const kPostRoutes = [
  '/profile', '/push/mute', '/block', '/unblock', '/report', '/report_group', '/read', '/message/delete',
  '/message/hide', '/message/open_once', '/chat/clear', '/groups', '/group_read', '/group_message/delete',
  '/group/clear', '/group/leave', '/group/remove', '/group/role', '/group/add', '/group/update', '/status',
  '/sticker_packs', '/link/approve', '/upload', '/otp/request', '/otp/verify',
];

const kBodies = [
  [], [1, 2], 'text', 7, null, {},
  { me: 7, phone: ['x'], id: { a: 1 }, groupId: [], name: 99, text: {}, files: 'x', phones: 'x', members: {} },
  { me: null, phone: null, id: null, groupId: null, name: null, photo: 5, code: 123456, data: 5, ext: [] },
  { id: '../../etc/passwd', groupId: '../x', phone: '1'.repeat(400), other: '\u0000', key: '*', tone: 'x' },
];

test('wrong-shaped bodies are refused cleanly', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.signIn('491510011001', 'Ann');
  for (const route of kPostRoutes) {
    for (const body of kBodies) {
      const r = await s.request('POST', route, {
        token: ann.token,
        raw: Buffer.from(JSON.stringify(body)),
        headers: { 'Content-Type': 'application/json' },
      });
      const label = `${route} ${JSON.stringify(body).slice(0, 50)}`;
      assert.ok(r.status !== 500 && r.status !== 401, `${label} -> ${r.status}`);
      if (r.status !== 200) assert.equal(typeof r.body.error, 'string', label);
    }
    const broken = await s.request('POST', route, {
      token: ann.token, raw: Buffer.from('{"me": '), headers: { 'Content-Type': 'application/json' },
    });
    assert.equal(broken.status, 400, `${route} broken JSON`);
  }
  // The account survived all of it.
  assert.equal((await s.get(`/user/${ann.phone}`, ann.token)).status, 200);
});

test('wrong-shaped socket events are ignored and the socket stays usable', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510011101', 'Ann');
  const bob = await s.user('491510011102', 'Bob');
  const events = ['send_message', 'send_group_message', 'typing', 'app_state', 'call_invite', 'call_accept',
    'call_reject', 'call_end', 'call_signal', 'gcall_status', 'gcall_start', 'gcall_join', 'gcall_signal',
    'gcall_leave'];
  for (const event of events) {
    for (const payload of [undefined, null, 5, 'x', [], { to: {}, groupId: {}, text: [], data: 'x', video: 'yes' }]) {
      ann.socket.emit(event, payload);
    }
  }
  const got = new Promise((resolve) => bob.socket.once('new_message', resolve));
  ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: 'still here' });
  assert.equal((await got).text, 'still here');
  assert.equal(ann.socket.connected, true);
});

test('bodies in an unsupported charset or content encoding are refused, not failed', async (t) => {
  const errors = [];
  const s = await startServer({ log: { info: () => {}, debug: () => {}, error: (line) => errors.push(line) } });
  t.after(() => s.close());
  const ann = await s.signIn('491510011201', 'Ann');
  const body = Buffer.from(JSON.stringify({ phone: '491510011202' }));
  const kinds = [
    { 'Content-Type': 'application/json; charset=latin1' },
    { 'Content-Type': 'application/json; charset=utf-99' },
    { 'Content-Type': 'application/json', 'Content-Encoding': 'br' },
    { 'Content-Type': 'application/json', 'Content-Encoding': 'compress' },
  ];
  for (const route of [...kPostRoutes, '/dev/emit']) {
    for (const headers of kinds) {
      const r = await s.request('POST', route, { token: ann.token, raw: body, headers });
      const label = `${route} ${JSON.stringify(headers)}`;
      assert.equal(r.status, 415, label);
      assert.equal(typeof r.body.error, 'string', label);
    }
  }
  assert.deepEqual(errors, []);
});
