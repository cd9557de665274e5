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

test('status feed order, audience and limits', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510008101', 'Ann');
  const bob = await s.user('491510008102', 'Bob');
  const cat = await s.user('491510008103', 'Cat');
  const dan = await s.user('491510008104', 'Dan');
  for (const other of [bob, cat, dan]) {
    const sent = next(other.socket, 'message_sent');
    other.socket.emit('send_message', { from: other.phone, to: ann.phone, text: 'hi' });
    await sent;
  }
  const post = async (who, content) => (await s.post('/status', who.token, { kind: 'text', content })).body.id;

  await t.test('unseen first, then the latest post first', async () => {
    const bobs = await post(bob, 'bob 1');
    s.advance(1000);
    await post(cat, 'cat 1');
    s.advance(1000);
    await post(dan, 'dan 1');
    let order = (await s.get('/status/feed', ann.token)).body.others.map((u) => u.name);
    assert.deepEqual(order, ['Dan', 'Cat', 'Bob']);
    // Dan's only post seen: Dan goes behind the users with unseen posts.
    const dans = (await s.get('/status/feed', ann.token)).body.others[0].items[0].id;
    await s.request('POST', `/status/${dans}/seen`, { token: ann.token });
    order = (await s.get('/status/feed', ann.token)).body.others.map((u) => u.name);
    assert.deepEqual(order, ['Cat', 'Bob', 'Dan']);
    // A newer post of Bob puts him in front again.
    s.advance(1000);
    await post(bob, 'bob 2');
    order = (await s.get('/status/feed', ann.token)).body.others.map((u) => u.name);
    assert.deepEqual(order, ['Bob', 'Cat', 'Dan']);
    assert.ok(bobs);
  });

  await t.test('a block hides posts both ways and tells both', async () => {
    const annNotice = next(ann.socket, 'status_updated');
    const catNotice = next(cat.socket, 'status_updated');
    assert.equal((await s.post('/block', ann.token, { phone: cat.phone })).status, 200);
    await Promise.all([annNotice, catNotice]);
    const names = (await s.get('/status/feed', ann.token)).body.others.map((u) => u.name);
    assert.ok(!names.includes('Cat'));
    assert.deepEqual((await s.get(`/status/user/${cat.phone}`, ann.token)).body.items, []);
    await post(ann, 'from Ann');
    assert.deepEqual((await s.get('/status/feed', cat.token)).body.others, []);
    await s.post('/unblock', ann.token, { phone: cat.phone });
    assert.ok((await s.get('/status/feed', ann.token)).body.others.some((u) => u.name === 'Cat'));
  });

  await t.test('an invalid phone gives no posts, name or photo', async () => {
    const r = await s.get('/status/user/12ab', ann.token);
    assert.equal(r.status, 200);
    assert.deepEqual(r.body, { phone: '12ab', items: [] });
  });

  await t.test('text length counts code points; bg and style are checked', async () => {
    const smile = '\u{1F600}';
    assert.equal((await s.post('/status', ann.token, { kind: 'text', content: smile.repeat(700) })).status, 200);
    assert.equal((await s.post('/status', ann.token, { kind: 'text', content: smile.repeat(701) })).status, 400);
    for (const bg of ['#0x1234', '#12345', '#1234567', ' #123456', '#12345G', 123456]) {
      assert.equal((await s.post('/status', ann.token, { kind: 'text', content: 'x', bg })).status, 400, String(bg));
    }
    assert.equal((await s.post('/status', ann.token, { kind: 'text', content: 'x', bg: '#abcDEF' })).status, 200);
    const style = '{"c":"#FFFFFF","s":30,"f":0,"b":0,"i":0}';
    const id = (await s.post('/status', ann.token, { kind: 'text', content: 'styled', style })).body.id;
    const stored = (await s.get('/status/feed', ann.token)).body.mine.find((i) => i.id === id);
    assert.equal(stored.style, style); // verbatim, byte for byte
    assert.equal((await s.post('/status', ann.token, { kind: 'text', content: 'x', style: 'x'.repeat(501) })).status, 400);
  });

  await t.test('captions are cut at 1024 without halving a character', async () => {
    const photo = await s.request('POST', '/upload_raw?ext=jpg', { token: ann.token, raw: Buffer.from('jpg') });
    const long = 'a'.repeat(1023) + '\u{1F600}' + 'tail';
    const id = (await s.post('/status', ann.token, { kind: 'img', content: photo.body.name, caption: long })).body.id;
    const item = (await s.get('/status/feed', ann.token)).body.mine.find((i) => i.id === id);
    assert.equal(item.caption, 'a'.repeat(1023));
    const exact = 'b'.repeat(1030);
    const id2 = (await s.post('/status', ann.token, { kind: 'vid', content: photo.body.name, caption: exact })).body.id;
    assert.equal((await s.get('/status/feed', ann.token)).body.mine.find((i) => i.id === id2).caption, 'b'.repeat(1024));
  });

  await t.test('viewers are the owner\'s to read', async () => {
    const id = (await s.get('/status/feed', bob.token)).body.mine[0].id;
    await s.request('POST', `/status/${id}/seen`, { token: ann.token });
    const viewers = await s.get(`/status/${id}/viewers`, bob.token);
    assert.deepEqual(viewers.body.map((v) => v.name), ['Ann']);
    assert.equal((await s.get(`/status/${id}/viewers`, ann.token)).status, 403);
  });
});
