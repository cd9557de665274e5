import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './helpers.js';

// The own profile as the profile screen saves it: the name in code points, the photo
// removed or replaced by a stored upload only, and the Base64 photo upload's limits.
test('profile and photo upload', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.signIn('491510004101', 'Ann');
  const bob = await s.signIn('491510004102', 'Bob');
  const upload = (data) => s.post('/upload', ann.token, { data, ext: 'png' });

  await t.test('a name is 1 to 40 code points, emoji counting one each', async () => {
    const cases = [
      ['😀'.repeat(40), 200],
      ['😀'.repeat(41), 400],
      ['x'.repeat(40), 200],
      ['  \u0007  ', 400],
    ];
    for (const [name, status] of cases) {
      const r = await s.post('/profile', ann.token, { phone: ann.phone, name });
      assert.equal(r.status, status, `${[...name].length} code points`);
    }
  });

  await t.test('the body names the caller only', async () => {
    const r = await s.post('/profile', ann.token, { phone: bob.phone, name: 'Hacked' });
    assert.equal(r.status, 403);
    assert.equal((await s.get(`/user/${bob.phone}`, ann.token)).body.name, 'Bob');
  });

  await t.test('a photo is removed by "" or null and replaced only by a stored upload', async () => {
    const stored = (await upload(Buffer.from('png').toString('base64'))).body.name;
    const set = (photo) => s.post('/profile', ann.token, { phone: ann.phone, name: 'Ann', photo });
    const photoNow = async () => (await s.get(`/user/${ann.phone}`, bob.token)).body.photo;
    assert.equal((await set(stored)).status, 200);
    assert.equal(await photoNow(), stored);
    // Well formed, but nothing was uploaded under it.
    const unknown = await set(`${'A'.repeat(43)}.png`);
    assert.equal(unknown.status, 400);
    assert.equal(unknown.body.error, 'Could not save');
    assert.equal(await photoNow(), stored);
    // Without "photo" the stored one stays.
    await s.post('/profile', ann.token, { phone: ann.phone, name: 'Ann' });
    assert.equal(await photoNow(), stored);
    for (const removed of ['', null]) {
      await set(stored);
      assert.equal((await set(removed)).status, 200);
      assert.equal(await photoNow(), null);
    }
  });

  await t.test('the Base64 upload takes a 5 MiB photo, refuses bodies over 12 MB and unreadable data', async () => {
    const photo = Buffer.alloc(5 * 1024 * 1024, 7);
    const ok = await upload(photo.toString('base64'));
    assert.equal(ok.status, 200);
    const back = await fetch(`${s.base}/uploads/${ok.body.name}`);
    assert.deepEqual(Buffer.from(await back.arrayBuffer()), photo);

    const tooBig = await upload('A'.repeat(12 * 1024 * 1024 + 4));
    assert.equal(tooBig.status, 413);
    for (const data of ['not base64!!', '', 'AAAAA', 42]) {
      const r = await s.post('/upload', ann.token, { data, ext: 'png' });
      assert.equal(r.status, 400, JSON.stringify(data));
      assert.equal(r.body.error, 'Could not upload the photo');
    }
  });
});
