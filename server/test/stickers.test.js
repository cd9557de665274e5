import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './helpers.js';
import { startFakeUpstream } from './fake_upstream.js';

const kAdmin = '491510009001';

async function image(s, token, ext = 'png') {
  return (await s.request('POST', `/upload_raw?ext=${ext}`, { token, raw: Buffer.from('img') })).body.name;
}

test('community sticker packs', async (t) => {
  const s = await startServer({ stickerAdmins: [kAdmin] });
  t.after(() => s.close());
  const admin = await s.signIn(kAdmin, 'Admin');
  const user = await s.signIn('491510009002', 'User');
  const files = [await image(s, admin.token), await image(s, admin.token, 'webp')];
  let packId;

  await t.test('only administrators publish; inputs are checked', async () => {
    assert.deepEqual((await s.get('/sticker_packs_admin', admin.token)).body, { admin: true });
    assert.deepEqual((await s.get('/sticker_packs_admin', user.token)).body, { admin: false });
    const refused = await s.post('/sticker_packs', user.token, { name: 'Mine', files });
    assert.equal(refused.status, 403);
    assert.equal(refused.body.error, 'Could not publish the pack');
    assert.equal((await s.post('/sticker_packs', admin.token, { name: 'A', files })).body.error, 'Give the pack a name');
    assert.equal((await s.post('/sticker_packs', admin.token, { name: 'Cats', files: [] })).body.error,
      'Select 1 to 30 stickers');
    const pdf = await image(s, admin.token, 'pdf');
    assert.equal((await s.post('/sticker_packs', admin.token, { name: 'Cats', files: [pdf] })).status, 400);
    const ok = await s.post('/sticker_packs', admin.token, { name: 'Cats', files });
    assert.equal(ok.status, 200);
    packId = ok.body.id;
  });

  await t.test('search, files and rights flags', async () => {
    const list = (await s.get('/sticker_packs?q=cat', user.token)).body;
    assert.deepEqual(list, [{ id: packId, name: 'Cats', cover: files[0], count: 2, owner: 'Admin', edit: false, mine: false }]);
    assert.deepEqual((await s.get('/sticker_packs?q=dogs', user.token)).body, []);
    assert.equal((await s.get('/sticker_packs?q=', admin.token)).body[0].edit, true);
    assert.deepEqual((await s.get(`/sticker_packs/${packId}`, user.token)).body, { files });
    assert.equal((await s.get('/sticker_packs/nope', user.token)).status, 404);
  });

  await t.test('edit and delete need rights', async () => {
    const extra = await image(s, admin.token);
    assert.equal((await s.post(`/sticker_packs/${packId}/update`, user.token, { name: 'Cats', remove: [], add: [] })).status, 403);
    const r = await s.post(`/sticker_packs/${packId}/update`, admin.token, { name: 'Cats 2', remove: [files[0]], add: [extra] });
    assert.equal(r.status, 200);
    assert.deepEqual((await s.get(`/sticker_packs/${packId}`, user.token)).body.files, [files[1], extra]);
    // Like publishing, a pack never holds the same file twice.
    const another = await image(s, admin.token);
    for (const add of [[another, another], [extra], [files[1], another]]) {
      const repeated = await s.post(`/sticker_packs/${packId}/update`, admin.token, { name: 'Cats 3', remove: [], add });
      assert.equal(repeated.status, 400, JSON.stringify(add));
      assert.equal(repeated.body.error, 'Could not save');
    }
    assert.deepEqual((await s.get(`/sticker_packs/${packId}`, user.token)).body.files, [files[1], extra]);
    assert.equal((await s.get('/sticker_packs?q=cats 3', user.token)).body.length, 0);
    const empty = await s.post(`/sticker_packs/${packId}/update`, admin.token, { name: 'Cats 2', remove: [files[1], extra], add: [] });
    assert.equal(empty.body.error, 'A pack needs 1 to 30 stickers (now 0)');
    assert.equal((await s.request('POST', `/sticker_packs/${packId}/delete`, { token: user.token })).status, 403);
    assert.equal((await s.request('POST', `/sticker_packs/${packId}/delete`, { token: admin.token })).status, 200);
    assert.deepEqual((await s.get('/sticker_packs?q=', user.token)).body, []);
  });

  await t.test('unconfigured outside services answer 503', async () => {
    const imp = await s.get('/sticker_import/telegram?name=CoolCats', user.token);
    assert.equal(imp.status, 503);
    assert.equal(typeof imp.body.error, 'string');
    const gif = await s.get('/sticker_search?q=hi', user.token);
    assert.equal(gif.status, 503);
    assert.equal(gif.body.error, 'Search failed');
  });
});

test('outside services through a local fake', async (t) => {
  const up = await startFakeUpstream();
  const s = await startServer({
    telegram: { botToken: up.state.botToken, apiBase: up.base },
    gif: { apiKey: 'GIFKEY', apiBase: up.base },
  });
  t.after(async () => {
    await s.close();
    await up.close();
  });
  const user = await s.signIn('491510009101', 'User');

  await t.test('Telegram import keeps normal stickers only, stored as webp', async () => {
    up.state.stickerSets.CoolCats = {
      title: 'Cool Cats',
      stickers: [
        { file_id: 'a' }, { file_id: 'b', is_animated: true }, { file_id: 'c', is_video: true }, { file_id: 'd' },
      ],
    };
    up.state.files.a = Buffer.from('RIFFaaaa');
    const r = await s.get(`/sticker_import/telegram?name=${encodeURIComponent('https://t.me/addstickers/CoolCats?x=1')}`, user.token);
    assert.equal(r.status, 200);
    assert.equal(r.body.title, 'Cool Cats');
    assert.equal(r.body.files.length, 2);
    assert.ok(r.body.files.every((f) => /^[A-Za-z0-9_-]{43}\.webp$/.test(f)));
    const bytes = await fetch(`${s.base}/uploads/${r.body.files[0]}`);
    assert.equal(await bytes.text(), 'RIFFaaaa');
    assert.equal((await s.get('/sticker_import/telegram?name=Missing', user.token)).status, 404);
    assert.equal((await s.get('/sticker_import/telegram?name=bad%20name!', user.token)).status, 400);
  });

  await t.test('GIF search returns URLs; an empty query asks for trending ones', async () => {
    const r = await s.get('/sticker_search?q=hello', user.token);
    assert.equal(r.status, 200);
    assert.deepEqual(r.body, [{ url: 'http://127.0.0.1/hello.gif' }]);
    await s.get('/sticker_search?q=', user.token);
    assert.deepEqual(up.state.gifQueries, [{ kind: 'search', q: 'hello' }, { kind: 'trending', q: null }]);
  });

  await t.test('codes through the bot: link needed, own contact only, then delivered', async () => {
    const phone = '491510009150';
    const first = await s.post('/otp/request', null, { phone });
    assert.deepEqual(first.body, { phone, via: 'link_needed', bot: 'palvo_test_bot' });
    s.ctx.telegram.start();
    // Someone sharing another person's contact links nothing.
    up.state.updates.push({ update_id: 1, message: { chat: { id: 66 }, from: { id: 7 },
      contact: { phone_number: `+${phone}`, user_id: 8 } } });
    up.state.updates.push({ update_id: 2, message: { chat: { id: 77 }, from: { id: 9 },
      contact: { phone_number: `+${phone}`, user_id: 9 } } });
    const deadline = Date.now() + 2000;
    while (!up.state.sent.some((m) => m.chat_id === 77) && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 20));
    }
    const { body: { code } } = await s.get(`/dev/otp/${phone}`);
    assert.ok(up.state.sent.some((m) => m.chat_id === 77 && m.text.includes(code)));
    assert.ok(!up.state.sent.some((m) => m.chat_id === 66 && m.text.includes(code)));
    const second = await s.post('/otp/request', null, { phone });
    assert.deepEqual(second.body, { phone, via: 'telegram' });
  });
});
