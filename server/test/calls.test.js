import { test } from 'node:test';
import assert from 'node:assert/strict';
import { next, received, settle, startServer } from './helpers.js';

const offer = { type: 'offer', sdp: 'v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n' };

test('one-to-one call relay', async (t) => {
  const s = await startServer({ timings: { ringMs: 300 } });
  t.after(() => s.close());
  const ann = await s.user('491510005001', 'Ann');
  const bob = await s.user('491510005002', 'Bob');
  const bobTablet = await s.connect(bob.token);
  const cat = await s.user('491510005003', 'Cat');

  await t.test('invite rings every device; the first to accept wins and the others stop', async () => {
    const ring1 = next(bob.socket, 'call_incoming');
    const ring2 = next(bobTablet, 'call_incoming');
    ann.socket.emit('call_invite', { to: bob.phone, video: true });
    assert.deepEqual(await ring1, { from: ann.phone, name: 'Ann', video: true });
    await ring2;
    // Nothing of the call's media is relayed before the answer.
    ann.socket.emit('call_signal', { to: bob.phone, data: offer });
    bob.socket.emit('call_signal', { to: ann.phone, data: { type: 'candidate', candidate: 'candidate:1' } });
    await settle(50);
    assert.equal(received(bob.socket, 'call_signal').length, 0);
    assert.equal(received(ann.socket, 'call_signal').length, 0);
    const accepted = next(ann.socket, 'call_accepted');
    const stopped = next(bobTablet, 'call_ended');
    bob.socket.emit('call_accept', { to: ann.phone });
    assert.deepEqual(await accepted, { from: bob.phone });
    assert.deepEqual(await stopped, { from: ann.phone });
    // A late accept from the other device changes nothing.
    bobTablet.emit('call_accept', { to: ann.phone });

    const relayed = next(bob.socket, 'call_signal');
    ann.socket.emit('call_signal', { to: bob.phone, data: offer });
    assert.deepEqual(await relayed, { from: ann.phone, data: offer });
    const answer = next(ann.socket, 'call_signal');
    bob.socket.emit('call_signal', { to: ann.phone, data: { type: 'answer', sdp: 'x' } });
    assert.deepEqual(await answer, { from: bob.phone, data: { type: 'answer', sdp: 'x' } });
    bobTablet.emit('call_signal', { to: ann.phone, data: { type: 'answer', sdp: 'second' } });
    await settle(50);
    assert.equal(received(ann.socket, 'call_signal').length, 1);
    assert.equal(received(ann.socket, 'call_accepted').length, 1);
  });

  await t.test('a third party is told "busy" and cannot inject signals', async () => {
    const busy = next(cat.socket, 'call_unavailable');
    cat.socket.emit('call_invite', { to: bob.phone, video: false });
    assert.deepEqual(await busy, { reason: 'busy' });
    await settle(50);
    assert.equal(received(bob.socket, 'call_incoming').length, 1); // only Ann's call rang
    assert.equal(received(bobTablet, 'call_incoming').length, 1);
    cat.socket.emit('call_signal', { to: bob.phone, data: offer });
    cat.socket.emit('call_end', { to: bob.phone });
    await settle(50);
    assert.equal(received(bob.socket, 'call_signal').length, 1);
    assert.equal(received(bob.socket, 'call_ended').length, 0);
  });

  await t.test('hanging up tells the other side', async () => {
    const ended = next(ann.socket, 'call_ended');
    bob.socket.emit('call_end', { to: ann.phone });
    assert.deepEqual(await ended, { from: bob.phone });
    assert.equal(s.ctx.calls.isBusy(ann.phone), false);
  });

  await t.test('reject, offline, unknown and oneself', async () => {
    const ring = next(cat.socket, 'call_incoming');
    ann.socket.emit('call_invite', { to: cat.phone, video: false });
    await ring;
    const rejected = next(ann.socket, 'call_rejected');
    cat.socket.emit('call_reject', { to: ann.phone });
    assert.deepEqual(await rejected, { from: cat.phone });

    const dan = await s.signIn('491510005004', 'Dan');
    for (const to of [dan.phone, '491599999999', ann.phone, 'x']) {
      const unavailable = next(ann.socket, 'call_unavailable');
      ann.socket.emit('call_invite', { to, video: false });
      assert.deepEqual(await unavailable, { reason: 'offline' }, to);
    }
  });

  await t.test('nobody answers: the server ends the ringing after its time-out', async () => {
    const ring = next(cat.socket, 'call_incoming');
    ann.socket.emit('call_invite', { to: cat.phone, video: false });
    await ring;
    const calleeStops = next(cat.socket, 'call_ended');
    const callerEnds = next(ann.socket, 'call_ended');
    assert.deepEqual(await calleeStops, { from: ann.phone });
    assert.deepEqual(await callerEnds, { from: cat.phone });
    assert.equal(s.ctx.calls.isBusy(cat.phone), false);
  });

  await t.test('a dropped connection ends the call for the other party', async () => {
    const ring = next(cat.socket, 'call_incoming');
    ann.socket.emit('call_invite', { to: cat.phone, video: false });
    await ring;
    const accepted = next(ann.socket, 'call_accepted');
    cat.socket.emit('call_accept', { to: ann.phone });
    await accepted;
    const ended = next(ann.socket, 'call_ended');
    cat.socket.disconnect();
    assert.deepEqual(await ended, { from: cat.phone });
    assert.equal(s.ctx.calls.isBusy(ann.phone), false);
  });

  await t.test('blocked either way reads as offline', async () => {
    await s.post('/block', bob.token, { phone: ann.phone });
    const unavailable = next(ann.socket, 'call_unavailable');
    ann.socket.emit('call_invite', { to: bob.phone, video: false });
    assert.deepEqual(await unavailable, { reason: 'offline' });
    await settle(50);
    assert.equal(received(bob.socket, 'call_incoming').length, 1);
  });
});

test('group call relay', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const people = [];
  for (let i = 1; i <= 6; i++) people.push(await s.user(`49151000600${i}`, `P${i}`));
  const [p1, p2, p3, p4, p5, outsider] = people;
  const created = await s.post('/groups', p1.token, {
    name: 'Call', creator: p1.phone, members: [p2, p3, p4, p5].map((p) => p.phone),
  });
  const groupId = created.body.id;

  await t.test('state for members; inactive for outsiders', async () => {
    const state = next(outsider.socket, 'gcall_state');
    outsider.socket.emit('gcall_status', { groupId });
    assert.deepEqual(await state, { groupId, active: false, video: false, count: 0 });
    const refused = next(outsider.socket, 'gcall_error');
    outsider.socket.emit('gcall_start', { groupId, video: true });
    assert.deepEqual(await refused, { message: 'Could not join the call' });
  });

  await t.test('start, joins of four, the fifth refused', async () => {
    const ringing = next(p5.socket, 'gcall_state');
    const joined = next(p1.socket, 'gcall_joined');
    p1.socket.emit('gcall_start', { groupId, video: true });
    assert.deepEqual(await joined, { groupId, video: true, peers: [] });
    assert.deepEqual(await ringing, { groupId, active: true, video: true, count: 1 });

    for (const [index, p] of [p2, p3, p4].entries()) {
      const seen = next(p1.socket, 'gcall_peer_joined');
      const mine = next(p.socket, 'gcall_joined');
      p.socket.emit('gcall_join', { groupId });
      const reply = await mine;
      assert.equal(reply.video, true);
      assert.equal(reply.peers.length, index + 1);
      assert.deepEqual(reply.peers[0], { phone: p1.phone, name: 'P1' });
      assert.deepEqual(await seen, { groupId, phone: p.phone, name: p.name });
    }
    const full = next(p5.socket, 'gcall_error');
    p5.socket.emit('gcall_join', { groupId });
    assert.deepEqual(await full, { message: 'Maximum 4 people in a call' });
    const state = next(p5.socket, 'gcall_state');
    p5.socket.emit('gcall_status', { groupId });
    assert.equal((await state).count, 4);
    // A second device of a participant cannot join again.
    const second = await s.connect(p2.token);
    const busy = next(second, 'gcall_error');
    second.emit('gcall_join', { groupId });
    assert.deepEqual(await busy, { message: 'Another call is in progress' });
  });

  await t.test('signals flow only between participants', async () => {
    const got = next(p1.socket, 'gcall_signal');
    p4.socket.emit('gcall_signal', { groupId, to: p1.phone, data: offer });
    assert.deepEqual(await got, { groupId, from: p4.phone, data: offer });
    p5.socket.emit('gcall_signal', { groupId, to: p1.phone, data: offer });
    p4.socket.emit('gcall_signal', { groupId, to: p5.phone, data: offer });
    p4.socket.emit('gcall_signal', { groupId, to: p1.phone, data: { sdp: 'x'.repeat(70 * 1024) } });
    await settle(80);
    assert.equal(received(p1.socket, 'gcall_signal').length, 1);
    assert.equal(received(p5.socket, 'gcall_signal').length, 0);
  });

  await t.test('participants in a group call are busy for one-to-one calls', async () => {
    const busy = next(p5.socket, 'call_unavailable');
    p5.socket.emit('call_invite', { to: p3.phone, video: false });
    assert.deepEqual(await busy, { reason: 'busy' });
    await settle(50);
    assert.equal(received(p3.socket, 'call_incoming').length, 0);
  });

  await t.test('leave, drop-out and the end of the call', async () => {
    const left = next(p1.socket, 'gcall_peer_left');
    p4.socket.emit('gcall_leave', { groupId });
    assert.deepEqual(await left, { groupId, phone: p4.phone });
    const dropped = next(p1.socket, 'gcall_peer_left');
    p3.socket.disconnect();
    assert.deepEqual(await dropped, { groupId, phone: p3.phone });
    const removed = next(p1.socket, 'gcall_peer_left');
    await s.post('/group/remove', p1.token, { groupId, me: p1.phone, phone: p2.phone });
    assert.deepEqual(await removed, { groupId, phone: p2.phone });
    const over = next(p5.socket, 'gcall_state', { where: (st) => !st.active });
    p1.socket.emit('gcall_leave', { groupId });
    assert.deepEqual(await over, { groupId, active: false, video: false, count: 0 });
  });
});
