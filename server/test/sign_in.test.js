import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './helpers.js';

test('sign-in with a one-time code', async (t) => {
  const s = await startServer();
  t.after(() => s.close());

  await t.test('new account gets the typed name, a token and later logins keep the stored name', async () => {
    const first = await s.signIn('491510000001', 'Ada');
    assert.deepEqual(Object.keys(first).sort(), ['name', 'phone', 'token']);
    assert.equal(first.name, 'Ada');
    assert.ok(first.token.length >= 22);
    const again = await s.signIn('491510000001', 'Someone else');
    assert.equal(again.name, 'Ada');
    assert.notEqual(again.token, first.token);
    const me = await s.get('/user/491510000001', first.token);
    assert.deepEqual(me.body, { phone: '491510000001', name: 'Ada', photo: null });
  });

  await t.test('code request normalises the phone and refuses bad lengths', async () => {
    const ok = await s.post('/otp/request', null, { phone: '+49 151 000 0002' });
    assert.equal(ok.status, 200);
    assert.deepEqual(ok.body, { phone: '491510000002' });
    for (const phone of ['1234567', '1234567890123456', 42, '']) {
      const bad = await s.post('/otp/request', null, { phone });
      assert.equal(bad.status, 400);
      assert.equal(typeof bad.body.error, 'string');
    }
  });

  await t.test('wrong, malformed and exhausted codes', async () => {
    const phone = '491510000003';
    await s.post('/otp/request', null, { phone });
    const { body: { code } } = await s.get(`/dev/otp/${phone}`);
    assert.match(code, /^[0-9]{6}$/);
    const wrong = code === '000000' ? '111111' : '000000';
    const malformed = await s.post('/otp/verify', null, { phone, code: '12345', name: 'X' });
    assert.equal(malformed.status, 400);
    assert.equal(malformed.body.error, 'Enter the 6-digit OTP');
    for (let i = 0; i < 5; i++) {
      const r = await s.post('/otp/verify', null, { phone, code: wrong, name: 'X' });
      assert.equal(r.status, 400);
      assert.notEqual(r.status, 401);
    }
    // Five wrong tries spend the code: even the right one is refused now.
    const late = await s.post('/otp/verify', null, { phone, code, name: 'X' });
    assert.equal(late.status, 410);
  });

  await t.test('a new account needs a name; the code survives that refusal', async () => {
    const phone = '491510000004';
    await s.post('/otp/request', null, { phone });
    const { body: { code } } = await s.get(`/dev/otp/${phone}`);
    const noName = await s.post('/otp/verify', null, { phone, code, name: '   ' });
    assert.equal(noName.status, 400);
    assert.equal(noName.body.error, 'Enter your name');
    const ok = await s.post('/otp/verify', null, { phone, code, name: '  Bo  ' });
    assert.equal(ok.status, 200);
    assert.equal(ok.body.name, 'Bo');
    const reused = await s.post('/otp/verify', null, { phone, code, name: 'Bo' });
    assert.equal(reused.status, 410);
  });

  await t.test('codes expire after five minutes', async () => {
    const phone = '491510000005';
    await s.post('/otp/request', null, { phone });
    const { body: { code } } = await s.get(`/dev/otp/${phone}`);
    s.advance(5 * 60_000 + 1);
    const r = await s.post('/otp/verify', null, { phone, code, name: 'Late' });
    assert.equal(r.status, 410);
    assert.equal(r.body.error, 'Code not found or expired');
  });
});

test('one new code per phone every 30 seconds', async (t) => {
  const s = await startServer({ otpIntervalMs: 30_000 });
  t.after(() => s.close());
  const phone = '491510000010';
  assert.equal((await s.post('/otp/request', null, { phone })).status, 200);
  const { body: { code } } = await s.get(`/dev/otp/${phone}`);
  const again = await s.post('/otp/request', null, { phone });
  assert.equal(again.status, 429);
  assert.equal(typeof again.body.error, 'string');
  // The first code still works while the resend is refused.
  assert.equal((await s.get(`/dev/otp/${phone}`)).body.code, code);
  s.advance(30_000);
  assert.equal((await s.post('/otp/request', null, { phone })).status, 200);
});

test('tokens: 401 only for missing, unknown or revoked ones; logout revokes one token', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const a = await s.signIn('491510000020', 'Ann');
  const other = await s.signIn('491510000020', 'Ann');
  for (const token of [undefined, 'nonsense', `${a.token}x`]) {
    const r = await s.get('/blocks', token);
    assert.equal(r.status, 401);
    assert.equal(typeof r.body.error, 'string');
  }
  assert.equal((await s.get('/blocks', a.token)).status, 200);
  assert.equal((await s.request('POST', '/logout', { token: a.token })).status, 200);
  assert.equal((await s.get('/blocks', a.token)).status, 401);
  assert.equal((await s.get('/blocks', other.token)).status, 200, 'other devices keep their sessions');
  assert.equal((await s.request('POST', '/logout', { token: 'unknown' })).status, 200);
  assert.equal((await s.request('POST', '/logout')).status, 200);
});

test('/ping always answers 401 with an "error" key', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const a = await s.signIn('491510000030', 'Ping');
  for (const token of [undefined, a.token]) {
    const r = await s.get('/ping', token);
    assert.equal(r.status, 401);
    assert.ok(JSON.stringify(r.body).includes('"error"'));
  }
});

test('the code lookup exists only in development mode', async (t) => {
  const s = await startServer({ dev: false });
  t.after(() => s.close());
  await s.post('/otp/request', null, { phone: '491510000040' });
  const r = await s.get('/dev/otp/491510000040');
  assert.equal(r.status, 404);
  assert.equal(r.body.code, undefined);
});
