import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { next, startServer } from './helpers.js';

test('uploads', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.signIn('491510002001', 'Ann');

  await t.test('raw and Base64 uploads are served back under random names', async () => {
    const raw = await s.request('POST', '/upload_raw?ext=PDF', { token: ann.token, raw: Buffer.from('%PDF-1.4 test') });
    assert.equal(raw.status, 200);
    assert.match(raw.body.name, /^[A-Za-z0-9_-]{43}\.pdf$/);
    const file = await fetch(`${s.base}/uploads/${raw.body.name}`);
    assert.equal(file.status, 200);
    assert.equal(await file.text(), '%PDF-1.4 test');
    assert.equal(file.headers.get('content-type'), 'application/pdf');
    assert.match(file.headers.get('cache-control'), /immutable/);
    assert.equal(file.headers.get('x-content-type-options'), 'nosniff');

    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    const b64 = await s.post('/upload', ann.token, { data: png.toString('base64'), ext: 'png' });
    assert.equal(b64.status, 200);
    assert.match(b64.body.name, /\.png$/);
    const back = await fetch(`${s.base}/uploads/${b64.body.name}`, { headers: { Authorization: `Bearer ${ann.token}` } });
    assert.deepEqual(Buffer.from(await back.arrayBuffer()), png);
  });

  await t.test('extensions are sanitised and names never come from the client', async () => {
    for (const ext of ['../../etc/passwd', 'p h p', '', 'averyveryverylongext']) {
      const r = await s.request('POST', `/upload_raw?ext=${encodeURIComponent(ext)}`, { token: ann.token, raw: Buffer.from('x') });
      assert.equal(r.status, 200);
      assert.match(r.body.name, /^[A-Za-z0-9_-]{43}\.bin$/);
    }
  });

  await t.test('traversal and unknown names are refused', async () => {
    for (const name of ['..%2F..%2Fpalvo.sqlite', '..%5Cpalvo.sqlite', 'palvo.sqlite', `${'a'.repeat(43)}.jpg`]) {
      const r = await fetch(`${s.base}/uploads/${name}`);
      assert.equal(r.status, 404, name);
    }
  });

  await t.test('range requests and download names', async () => {
    const up = await s.request('POST', '/upload_raw?ext=txt', { token: ann.token, raw: Buffer.from('0123456789') });
    const part = await fetch(`${s.base}/uploads/${up.body.name}`, { headers: { Range: 'bytes=2-4' } });
    assert.equal(part.status, 206);
    assert.equal(await part.text(), '234');
    const dl = await fetch(`${s.base}/uploads/${up.body.name}?dl=${encodeURIComponent('my "notes"\r\nX-Evil: 1.txt')}`);
    const disposition = dl.headers.get('content-disposition');
    assert.ok(disposition.startsWith('attachment;'));
    assert.ok(!/[\r\n]/.test(disposition));
    assert.equal(dl.headers.get('x-evil'), null);
  });

  await t.test('uploads need a token; bodies over the cap are refused with 413', async () => {
    const anon = await s.request('POST', '/upload_raw?ext=jpg', { raw: Buffer.from('x') });
    assert.equal(anon.status, 401);
    const empty = await s.request('POST', '/upload_raw?ext=jpg', { token: ann.token, raw: Buffer.alloc(0) });
    assert.equal(empty.status, 400);
    const bad = await s.post('/upload', ann.token, { data: 'not base64!!', ext: 'png' });
    assert.equal(bad.status, 400);
    const big = await s.request('POST', '/upload_raw?ext=mp4', {
      token: ann.token, raw: Buffer.alloc(64 * 1024 * 1024 + 1),
    });
    assert.equal(big.status, 413);
    assert.equal(big.body.error, 'File is too large (must be under 60 MB)');
  });

  await t.test('the Base64 upload: a 12 MB body, and data it cannot read', async () => {
    // The JSON body may take 12 MB; one byte more is refused before it is parsed.
    const cap = 12 * 1024 * 1024;
    const framing = JSON.stringify({ data: '', ext: 'png' }).length;
    const fits = 'A'.repeat(Math.floor((cap - framing) / 4) * 4);
    const atCap = await s.post('/upload', ann.token, { data: fits, ext: 'png' });
    assert.equal(atCap.status, 200);
    const over = await s.request('POST', '/upload', {
      token: ann.token, raw: Buffer.alloc(cap + 1, 0x20), headers: { 'Content-Type': 'application/json' },
    });
    assert.equal(over.status, 413);

    const unreadable = [
      ['not JSON', { raw: Buffer.from('{"data": "iVBO'), headers: { 'Content-Type': 'application/json' } }],
      ['a JSON list', { json: ['iVBORw0KGgo='] }],
      ['no data', { json: { ext: 'png' } }],
      ['data not text', { json: { data: 12, ext: 'png' } }],
      ['empty data', { json: { data: '', ext: 'png' } }],
      ['not Base64', { json: { data: 'not base64!!', ext: 'png' } }],
      ['a lone sixth bit', { json: { data: 'AAAAA', ext: 'png' } }],
      ['padding inside', { json: { data: 'AA==AAAA', ext: 'png' } }],
    ];
    for (const [why, request] of unreadable) {
      const r = await s.request('POST', '/upload', { token: ann.token, ...request });
      assert.equal(r.status, 400, why);
      assert.equal(r.body.error, 'Could not upload the photo', why);
    }
  });

  await t.test('the download page is public HTML', async () => {
    const page = await fetch(`${s.base}/`);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
  });
});

test('one-time media', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510002101', 'Ann');
  const bob = await s.user('491510002102', 'Bob');
  const up = await s.request('POST', '/upload_raw?ext=jpg', { token: ann.token, raw: Buffer.from('secret photo') });
  const name = up.body.name;
  assert.equal((await fetch(`${s.base}/uploads/${name}`)).status, 200);

  const got = next(bob.socket, 'new_message');
  ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: `[once][img]${name}` });
  const msg = await got;
  assert.equal(msg.text, `[once][img]${name}`);

  await t.test('the file is no longer public once it is one-time media', async () => {
    assert.equal((await fetch(`${s.base}/uploads/${name}`)).status, 404);
  });

  await t.test('only the recipient opens it, once', async () => {
    const bySender = await s.post('/message/open_once', ann.token, { id: msg.id });
    assert.equal(bySender.status, 403);
    const seenBySender = next(ann.socket, 'once_opened');
    const opened = await s.post('/message/open_once', bob.token, { id: msg.id });
    assert.equal(opened.status, 200);
    assert.equal(opened.body.kind, 'img');
    assert.match(opened.body.url, /^\/once\/[A-Za-z0-9_-]+$/);
    assert.deepEqual(await seenBySender, { id: msg.id });
    // Viewers may ask more than once within the window.
    for (let i = 0; i < 2; i++) {
      const media = await fetch(s.base + opened.body.url);
      assert.equal(media.status, 200);
      assert.equal(await media.text(), 'secret photo');
      assert.equal(media.headers.get('cache-control'), 'no-store');
    }
    const again = await s.post('/message/open_once', bob.token, { id: msg.id });
    assert.equal(again.status, 410);
    assert.equal(again.body.error, 'Opened');
    const history = await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token);
    assert.equal(history.body.find((m) => m.id === msg.id).onceOpened, 1);
    // After the window the address and the file are gone.
    s.advance(11 * 60_000);
    assert.equal((await fetch(s.base + opened.body.url)).status, 410);
    assert.equal(s.ctx.stores.uploads.get(name), null);
  });

  await t.test('one-time media must be the sender\'s own unused upload, and never in groups', async () => {
    const bobsFile = await s.request('POST', '/upload_raw?ext=jpg', { token: bob.token, raw: Buffer.from('b') });
    const before = (await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token)).body.length;
    ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: `[once][img]${bobsFile.body.name}` });
    ann.socket.emit('send_message', { from: ann.phone, to: bob.phone, text: `[once][img]${name}` });
    await new Promise((r) => setTimeout(r, 100));
    assert.equal((await s.get(`/messages/${bob.phone}/${ann.phone}`, bob.token)).body.length, before);
    assert.equal((await fetch(`${s.base}/uploads/${bobsFile.body.name}`)).status, 200);
  });
});

test('partial uploads left by an earlier run are removed at start; stored files stay', async (t) => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'palvo-parts-'));
  const dir = path.join(dataDir, 'uploads');
  fs.mkdirSync(dir);
  const leftovers = ['.part-AAAA', '.part-BBBB'];
  const kept = [`${'a'.repeat(43)}.jpg`, 'notes.part-1'];
  for (const name of [...leftovers, ...kept]) fs.writeFileSync(path.join(dir, name), 'x');
  const s = await startServer({ dataDir });
  t.after(async () => {
    await s.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  assert.deepEqual(fs.readdirSync(dir).sort(), [...kept].sort());
});
