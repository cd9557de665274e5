import { test } from 'node:test';
import assert from 'node:assert/strict';
import { next, received, settle, startServer } from './helpers.js';

async function say(from, to, text) {
  const got = next(from.socket, 'message_sent', { where: (m) => m.text === text });
  from.socket.emit('send_message', { from: from.phone, to: to.phone, text });
  return got;
}

// A stranger who writes to me does not become my audience: my presence and my status
// posts reach someone only once I have written to them. Groups are not affected.
test('presence and status posts reach only those I have written to', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510009101', 'Ann');
  const eve = await s.user('491510009102', 'Eve');
  await say(eve, ann, 'hi, who is this?');

  await t.test('an unanswered message shows the sender nothing of me', async () => {
    assert.equal((await s.get(`/online/${ann.phone}`, eve.token)).body.online, false);
    const chats = (await s.get(`/chats/${eve.phone}`, eve.token)).body;
    assert.equal(chats.find((c) => c.phone === ann.phone).online, false);
    // Ann may see Eve: Eve wrote to her.
    assert.equal((await s.get(`/online/${eve.phone}`, ann.token)).body.online, true);
    assert.equal((await s.get(`/chats/${ann.phone}`, ann.token)).body[0].online, true);

    assert.equal((await s.post('/status', ann.token, { kind: 'text', content: 'Away today' })).status, 200);
    await settle(50);
    assert.equal(received(eve.socket, 'status_updated').length, 0);
    assert.deepEqual((await s.get('/status/feed', eve.token)).body.others, []);
    assert.deepEqual((await s.get(`/status/user/${ann.phone}`, eve.token)).body.items, []);

    const annAgain = await s.connect(ann.token);
    annAgain.disconnect();
    await settle(50);
    assert.equal(received(eve.socket, 'presence').filter((p) => p.phone === ann.phone).length, 0);
  });

  await t.test('once I answer, both reach the person I wrote to', async () => {
    // My first message tells them at once that I am online.
    const online = next(eve.socket, 'presence', { where: (p) => p.phone === ann.phone && p.online === true });
    await say(ann, eve, 'your neighbour');
    await online;
    assert.equal((await s.get(`/online/${ann.phone}`, eve.token)).body.online, true);
    const feed = (await s.get('/status/feed', eve.token)).body.others;
    assert.deepEqual(feed.map((u) => u.phone), [ann.phone]);
    const notice = next(eve.socket, 'status_updated');
    assert.equal((await s.post('/status', ann.token, { kind: 'text', content: 'Back' })).status, 200);
    await notice;
  });
});

test('one-time codes are stored hashed', async () => {
  const s = await startServer();
  try {
    const phone = '491510009201';
    assert.equal((await s.post('/otp/request', null, { phone })).status, 200);
    const { body: { code } } = await s.get(`/dev/otp/${phone}`);
    assert.match(code, /^[0-9]{6}$/);
    const stored = s.ctx.db.prepare('SELECT code FROM otps WHERE phone = ?').get(phone).code;
    assert.notEqual(stored, code);
    assert.ok(!stored.includes(code), 'the stored value does not hold the code');
    assert.match(stored, /^[0-9a-f]{64}$/);
    const wrong = code === '000000' ? '111111' : '000000';
    assert.equal((await s.post('/otp/verify', null, { phone, code: wrong, name: 'Ann' })).status, 400);
    const ok = await s.post('/otp/verify', null, { phone, code, name: 'Ann' });
    assert.equal(ok.status, 200);
    assert.equal(s.ctx.db.prepare('SELECT COUNT(*) AS n FROM otps').get().n, 0);
    assert.equal((await s.get(`/dev/otp/${phone}`)).status, 404);
  } finally {
    await s.close();
  }
});

test('a JSON body over its limit is refused naming that limit', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.signIn('491510009301', 'Ann');
  const cases = [
    ['/upload', 12 * 1024 * 1024, 'File is too large (must be under 12 MB)'],
    ['/profile', 1024 * 1024, 'File is too large (must be under 1 MB)'],
  ];
  for (const [route, cap, error] of cases) {
    const over = await s.request('POST', route, {
      token: ann.token, raw: Buffer.alloc(cap + 1, 0x20), headers: { 'Content-Type': 'application/json' },
    });
    assert.equal(over.status, 413, route);
    assert.equal(over.body.error, error, route);
  }
});
