import { test } from 'node:test';
import assert from 'node:assert/strict';
import { next, received, settle, startServer } from './helpers.js';

const ask = (socket, event, payload) => socket.timeout(2000).emitWithAck(event, payload);

test('sends with a client id are acknowledged and stored once', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510021001', 'Ann');
  const bob = await s.user('491510021002', 'Bob');

  await t.test('one-to-one: the same cid twice stores and delivers once, both acks carry the first record', async () => {
    const sent = next(ann.socket, 'message_sent');
    const first = await ask(ann.socket, 'send_message', { from: ann.phone, to: bob.phone, text: 'once', cid: 'c-1' });
    assert.equal(first.ok.text, 'once');
    assert.equal(first.ok.cid, 'c-1');
    assert.equal((await sent).cid, 'c-1', 'the echo carries the cid');
    const again = await ask(ann.socket, 'send_message', { from: ann.phone, to: bob.phone, text: 'once', cid: 'c-1' });
    assert.deepEqual(again, first);
    await settle(100);
    assert.deepEqual(received(bob.socket, 'new_message').map((m) => m.text), ['once']);
    assert.equal(received(ann.socket, 'message_sent').length, 1);
    const history = await s.get(`/messages/${ann.phone}/${bob.phone}`, ann.token);
    assert.deepEqual(history.body.map((m) => [m.text, m.cid]), [['once', 'c-1']]);
    // A cid is the sender's own: another sender may use the same one.
    const reply = await ask(bob.socket, 'send_message', { from: bob.phone, to: ann.phone, text: 'mine', cid: 'c-1' });
    assert.notEqual(reply.ok.id, first.ok.id);
  });

  await t.test('a send to someone who blocked me is acknowledged with my copy', async () => {
    const carl = await s.user('491510021003', 'Carl');
    assert.equal((await s.post('/block', carl.token, { phone: ann.phone })).status, 200);
    const r = await ask(ann.socket, 'send_message', { from: ann.phone, to: carl.phone, text: 'hi', cid: 'c-blocked' });
    assert.equal(r.ok.text, 'hi');
    await settle(100);
    assert.equal(received(carl.socket, 'new_message').length, 0);
  });

  await t.test('group: the same cid twice stores once', async () => {
    const made = await s.post('/groups', ann.token, { creator: ann.phone, name: 'Team', members: [bob.phone] });
    assert.equal(made.status, 200, JSON.stringify(made.body));
    const groupId = made.body.id;
    const payload = { from: ann.phone, groupId, text: 'hello team', cid: 'g-1' };
    const first = await ask(ann.socket, 'send_group_message', payload);
    assert.equal(first.ok.groupId, groupId);
    assert.equal(first.ok.cid, 'g-1');
    assert.deepEqual(await ask(ann.socket, 'send_group_message', payload), first);
    await settle(100);
    const texts = received(bob.socket, 'new_group_message').map((m) => m.text);
    assert.equal(texts.filter((x) => x === 'hello team').length, 1);
    const history = await s.get(`/group_messages/${groupId}/${ann.phone}`, ann.token);
    assert.equal(history.body.filter((m) => m.cid === 'g-1').length, 1);
  });

  await t.test('refusals answer an error instead of silence', async () => {
    const cases = [
      ['send_message', { to: '491599999999', text: 'nobody', cid: 'r-1' }, 'unknown recipient'],
      ['send_message', { to: bob.phone, text: '[img]abc.jpg', cid: 'r-2' }, 'unusable file'],
      ['send_message', { to: bob.phone, text: '[sys]x', cid: 'r-3' }, 'refused text: system line'],
      ['send_message', { to: bob.phone, text: 'x', cid: 'not a cid!' }, 'invalid cid'],
      ['send_group_message', { groupId: 'nogroup', text: 'x', cid: 'r-4' }, 'not a member'],
    ];
    for (const [event, payload, error] of cases) {
      assert.deepEqual(await ask(ann.socket, event, { from: ann.phone, ...payload }), { error }, error);
    }
    assert.deepEqual(await ask(ann.socket, 'send_message', 'text'), { error: 'invalid payload' });
    // Refused cids are not taken: the same cid may carry a good message afterwards.
    const r = await ask(ann.socket, 'send_message', { from: ann.phone, to: bob.phone, text: 'fixed', cid: 'r-1' });
    assert.equal(r.ok.text, 'fixed');
  });

  await t.test('without a cid or an acknowledgement a send works as before', async () => {
    const plain = await ask(ann.socket, 'send_message', { from: ann.phone, to: bob.phone, text: 'plain' });
    assert.equal(plain.ok.cid, undefined);
    const incoming = next(bob.socket, 'new_message', { where: (m) => m.text === 'no ack' });
    ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: 'no ack', cid: 'n-1' });
    assert.equal((await incoming).cid, 'n-1');
    ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: 'no ack', cid: 'n-1' });
    ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: 'twice' });
    ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: 'twice' });
    await settle(150);
    const texts = received(bob.socket, 'new_message').map((m) => m.text);
    assert.equal(texts.filter((x) => x === 'no ack').length, 1);
    assert.equal(texts.filter((x) => x === 'twice').length, 2, 'without a cid every send is a message');
  });
});

test('a rate-limited send is refused with an error; one stored already is still acknowledged', async (t) => {
  const s = await startServer({ exemptLoopback: false });
  t.after(() => s.close());
  const ann = await s.user('491510021101', 'Ann');
  const bob = await s.user('491510021102', 'Bob');
  const first = await ask(ann.socket, 'send_message', { from: ann.phone, to: bob.phone, text: 'm0', cid: 'k-0' });
  const answers = await Promise.all(Array.from({ length: 34 }, (_, i) =>
    ask(ann.socket, 'send_message', { from: ann.phone, to: bob.phone, text: `m${i + 1}`, cid: `k-${i + 1}` })));
  assert.equal(answers.filter((a) => a.ok).length, 29);
  assert.deepEqual(answers.at(-1), { error: 'rate limit' });
  assert.deepEqual(await ask(ann.socket, 'send_message', { from: ann.phone, to: bob.phone, text: 'm0', cid: 'k-0' }),
    first);
});
