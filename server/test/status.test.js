import { test } from 'node:test';
import assert from 'node:assert/strict';
import { next, settle, received, startServer } from './helpers.js';

test('status posts', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510008001', 'Ann');
  const bob = await s.user('491510008002', 'Bob');
  const cat = await s.user('491510008003', 'Cat');
  const sent = next(ann.socket, 'message_sent');
  ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: 'hi' });
  await sent;
  let textId;
  const style = '{"c":"#FFFFFF","s":28,"f":0,"b":1,"i":0}';

  await t.test('posting reaches conversation partners only', async () => {
    const notice = next(bob.socket, 'status_updated');
    const r = await s.post('/status', ann.token, { kind: 'text', content: 'Good morning', bg: '#1E88E5', style });
    assert.equal(r.status, 200);
    textId = r.body.id;
    await notice;
    const photo = await s.request('POST', '/upload_raw?ext=jpg', { token: ann.token, raw: Buffer.from('jpg') });
    await s.post('/status', ann.token, { kind: 'img', content: photo.body.name, caption: '' });
    await settle(50);
    assert.equal(received(cat.socket, 'status_updated').length, 0);
    const feed = (await s.get('/status/feed', bob.token)).body;
    assert.deepEqual(feed.mine, []);
    assert.equal(feed.others.length, 1);
    const entry = feed.others[0];
    assert.equal(entry.phone, ann.phone);
    assert.equal(entry.name, 'Ann');
    assert.deepEqual(entry.items[0], { id: textId, kind: 'text', content: 'Good morning', time: entry.items[0].time,
      bg: '#1E88E5', style, seen: false });
    assert.equal(entry.items[1].kind, 'img');
    assert.equal(entry.items[1].caption, undefined);
    assert.deepEqual((await s.get('/status/feed', cat.token)).body.others, []);
    assert.deepEqual((await s.get(`/status/user/${ann.phone}`, cat.token)).body.items, []);
  });

  await t.test('validation', async () => {
    for (const body of [
      { kind: 'text', content: '' },
      { kind: 'text', content: 'x'.repeat(701) },
      { kind: 'text', content: 'x', bg: 'red' },
      { kind: 'img', content: 'missing.jpg' },
      { kind: 'gif', content: 'x' },
    ]) assert.equal((await s.post('/status', ann.token, body)).status, 400, JSON.stringify(body).slice(0, 60));
  });

  await t.test('views: once per viewer, owner sees count and viewers', async () => {
    const notice = next(ann.socket, 'status_updated');
    assert.equal((await s.request('POST', `/status/${textId}/seen`, { token: bob.token })).status, 200);
    await notice;
    await s.request('POST', `/status/${textId}/seen`, { token: bob.token });
    await s.request('POST', `/status/${textId}/seen`, { token: cat.token });
    await s.request('POST', `/status/${textId}/seen`, { token: ann.token });
    const mine = (await s.get('/status/feed', ann.token)).body.mine;
    assert.equal(mine[0].views, 1);
    assert.equal(mine[0].seen, undefined);
    const viewers = (await s.get(`/status/${textId}/viewers`, ann.token)).body;
    assert.deepEqual(viewers.map((v) => v.name), ['Bob']);
    assert.equal(typeof viewers[0].time, 'number');
    assert.equal((await s.get(`/status/${textId}/viewers`, bob.token)).status, 403);
    assert.equal((await s.get('/status/feed', bob.token)).body.others[0].items[0].seen, true);
  });

  await t.test('only the owner deletes; posts expire after 24 hours', async () => {
    assert.equal((await s.request('POST', `/status/${textId}/delete`, { token: bob.token })).status, 403);
    assert.equal((await s.request('POST', `/status/${textId}/delete`, { token: ann.token })).status, 200);
    assert.equal((await s.get('/status/feed', ann.token)).body.mine.length, 1);
    s.advance(24 * 60 * 60_000);
    assert.deepEqual((await s.get('/status/feed', ann.token)).body.mine, []);
    assert.deepEqual((await s.get('/status/feed', bob.token)).body.others, []);
  });
});
