import { test } from 'node:test';
import assert from 'node:assert/strict';
import { next, settle, startServer } from './helpers.js';

const kAdminOnly = 'Only admins can change the group name and photo or add members.';

test('groups', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const ann = await s.user('491510004001', 'Ann');
  const bob = await s.user('491510004002', 'Bob');
  const cat = await s.user('491510004003', 'Cat');
  const dan = await s.user('491510004004', 'Dan');
  let groupId;
  const admin = (route, who, extra) => s.post(route, who.token, { groupId, me: who.phone, ...extra });

  await t.test('create keeps registered typed numbers and tells every member', async () => {
    const created = next(bob.socket, 'group_created');
    const r = await s.post('/groups', ann.token, {
      name: '  Team  ', creator: ann.phone,
      members: [bob.phone, ` +${cat.phone} `, bob.phone, ann.phone, '491599999999', 'junk'],
    });
    assert.equal(r.status, 200);
    groupId = r.body.id;
    assert.match(groupId, /^[A-Za-z0-9_-]+$/);
    assert.deepEqual(await created, { id: groupId });
    const detail = (await s.get(`/group/${groupId}/${bob.phone}`, bob.token)).body;
    assert.equal(detail.name, 'Team');
    assert.equal(detail.photo, null);
    assert.equal(detail.myRole, 'member');
    assert.equal(detail.creator, ann.phone);
    assert.deepEqual(detail.members.map((m) => [m.phone, m.role]),
      [[ann.phone, 'admin'], [bob.phone, 'member'], [cat.phone, 'member']]);
    const none = await s.post('/groups', ann.token, { name: 'Empty', creator: ann.phone, members: ['123'] });
    assert.equal(none.status, 400);
    const noName = await s.post('/groups', ann.token, { name: ' ', creator: ann.phone, members: [bob.phone] });
    assert.equal(noName.status, 400);
  });

  await t.test('group list before and after messages', async () => {
    const list = (await s.get(`/groups/${bob.phone}`, bob.token)).body;
    assert.deepEqual(list.map((g) => [g.id, g.name, g.lastMessage, g.unread, g.memberCount]),
      [[groupId, 'Team', '', 0, 3]]);
    assert.equal(typeof list[0].time, 'number');
  });

  await t.test('messages reach every member, the sender included', async () => {
    const toBob = next(bob.socket, 'new_group_message');
    const echo = next(ann.socket, 'new_group_message');
    ann.socket.emit('send_group_message', { from: bob.phone, groupId, text: 'hello team' });
    const msg = await toBob;
    assert.equal((await echo).id, msg.id);
    assert.equal(msg.from, ann.phone);
    assert.equal(msg.groupId, groupId);
    assert.equal(msg.senderName, 'Ann');
    assert.equal(msg.to, undefined);
    assert.equal(msg.status, undefined);
    const list = (await s.get(`/groups/${bob.phone}`, bob.token)).body;
    assert.equal(list[0].unread, 1);
    assert.equal(list[0].lastMessage, 'Ann: hello team');
    await s.post('/group_read', bob.token, { groupId });
    assert.equal((await s.get(`/groups/${bob.phone}`, bob.token)).body[0].unread, 0);
    const history = (await s.get(`/group_messages/${groupId}/${cat.phone}`, cat.token)).body;
    assert.deepEqual(history.map((m) => m.text), ['hello team']);
  });

  await t.test('non-members neither read nor send; "[once]" and "[sys]" are refused', async () => {
    assert.equal((await s.get(`/group_messages/${groupId}/${dan.phone}`, dan.token)).status, 403);
    assert.equal((await s.get(`/group/${groupId}/${dan.phone}`, dan.token)).status, 403);
    assert.equal((await s.get(`/group/nosuch/${dan.phone}`, dan.token)).status, 404);
    dan.socket.emit('send_group_message', { from: dan.phone, groupId, text: 'intruder' });
    ann.socket.emit('send_group_message', { from: ann.phone, groupId, text: '[sys]Group created' });
    ann.socket.emit('send_group_message', { from: ann.phone, groupId, text: '[once][img]x.jpg' });
    await settle(100);
    const history = (await s.get(`/group_messages/${groupId}/${ann.phone}`, ann.token)).body;
    assert.deepEqual(history.map((m) => m.text), ['hello team']);
  });

  await t.test('admin rules: members cannot administer; the creator is protected', async () => {
    const byMember = await admin('/group/update', bob, { name: 'Mine' });
    assert.equal(byMember.status, 403);
    assert.equal(byMember.body.error, kAdminOnly);
    assert.equal((await admin('/group/add', bob, { phones: [dan.phone] })).status, 403);
    assert.equal((await admin('/group/remove', bob, { phone: cat.phone })).status, 403);
    const spoof = await s.post('/group/update', bob.token, { groupId, me: ann.phone, name: 'Mine' });
    assert.equal(spoof.status, 403);
    const updated = next(cat.socket, 'group_updated');
    assert.equal((await admin('/group/role', ann, { phone: bob.phone, role: 'admin' })).status, 200);
    assert.deepEqual(await updated, { id: groupId });
    assert.equal((await admin('/group/role', bob, { phone: ann.phone, role: 'member' })).status, 403);
    assert.equal((await admin('/group/remove', bob, { phone: ann.phone })).status, 403);
    assert.equal((await admin('/group/role', bob, { phone: bob.phone, role: 'member' })).status, 403);
    assert.equal((await admin('/group/role', ann, { phone: cat.phone, role: 'owner' })).status, 400);
  });

  await t.test('the refusals carry the texts the client shows', async () => {
    // Bob is an admin now; Ann created the group.
    const cases = [
      ['a member renames', '/group/update', cat, { name: 'Mine' }, 403, kAdminOnly],
      ['a member changes the photo', '/group/update', cat, { photo: '' }, 403, kAdminOnly],
      ['a member adds', '/group/add', cat, { phones: [dan.phone] }, 403, kAdminOnly],
      ['an admin removes themselves', '/group/remove', bob, { phone: bob.phone }, 403, 'Could not do this'],
      ['an admin demotes themselves', '/group/role', bob, { phone: bob.phone, role: 'member' }, 403, 'Could not do this'],
      ['an admin removes the creator', '/group/remove', bob, { phone: ann.phone }, 403, 'Could not do this'],
      ['an admin demotes the creator', '/group/role', bob, { phone: ann.phone, role: 'member' }, 403, 'Could not do this'],
      ['the creator removes themselves', '/group/remove', ann, { phone: ann.phone }, 403, 'Could not do this'],
      ['add with an empty list', '/group/add', bob, { phones: [] }, 400, 'Choose or type at least one number'],
      ['add without a list', '/group/add', bob, {}, 400, 'Choose or type at least one number'],
    ];
    for (const [why, route, who, extra, status, error] of cases) {
      const r = await admin(route, who, extra);
      assert.equal(r.status, status, why);
      assert.equal(r.body.error, error, why);
    }
    const detail = (await s.get(`/group/${groupId}/${ann.phone}`, ann.token)).body;
    assert.deepEqual(detail.members.map((m) => [m.phone, m.role]),
      [[ann.phone, 'admin'], [bob.phone, 'admin'], [cat.phone, 'member']]);
  });

  await t.test('add, rename, photo and removal', async () => {
    const addedNotice = next(dan.socket, 'group_created');
    const added = await admin('/group/add', bob, { phones: [dan.phone, cat.phone, '491599999999'] });
    assert.equal(added.status, 200);
    assert.deepEqual(await addedNotice, { id: groupId });
    assert.equal((await admin('/group/add', bob, { phones: [cat.phone] })).status, 400);
    // Earlier history is visible to the new member but not unread.
    assert.equal((await s.get(`/group_messages/${groupId}/${dan.phone}`, dan.token)).body.length, 1);
    assert.equal((await s.get(`/groups/${dan.phone}`, dan.token)).body[0].unread, 0);

    assert.equal((await admin('/group/update', ann, { name: '   ' })).body.error, 'Name cannot be empty');
    assert.equal((await admin('/group/update', ann, { name: 'Renamed' })).status, 200);
    const photo = await s.post('/upload', ann.token, { data: Buffer.from('img').toString('base64'), ext: 'png' });
    assert.equal((await admin('/group/update', ann, { photo: photo.body.name })).status, 200);
    assert.equal((await s.get(`/group/${groupId}/${ann.phone}`, ann.token)).body.photo, photo.body.name);
    assert.equal((await admin('/group/update', ann, { photo: '' })).status, 200);
    const detail = (await s.get(`/group/${groupId}/${ann.phone}`, ann.token)).body;
    assert.equal(detail.photo, null);
    assert.equal(detail.name, 'Renamed');
    assert.equal((await admin('/group/update', ann, { photo: '../../x.png' })).status, 400);

    const removed = next(cat.socket, 'group_removed');
    assert.equal((await admin('/group/remove', bob, { phone: cat.phone })).status, 200);
    assert.deepEqual(await removed, { id: groupId });
    assert.equal((await s.get(`/group_messages/${groupId}/${cat.phone}`, cat.token)).status, 403);
  });

  await t.test('delete for everyone by the sender only; clear is for the caller', async () => {
    const sent = next(bob.socket, 'new_group_message');
    bob.socket.emit('send_group_message', { from: bob.phone, groupId, text: 'oops' });
    const msg = await sent;
    assert.equal((await s.post('/group_message/delete', ann.token, { id: msg.id })).status, 403);
    const notice = next(dan.socket, 'group_message_deleted');
    assert.equal((await s.post('/group_message/delete', bob.token, { id: msg.id })).status, 200);
    assert.deepEqual(await notice, { groupId, id: msg.id });
    const history = (await s.get(`/group_messages/${groupId}/${dan.phone}`, dan.token)).body;
    const deleted = history.find((m) => m.id === msg.id);
    assert.equal(deleted.deleted, 1);
    assert.equal(deleted.text, '');
    assert.equal((await s.post('/group/clear', dan.token, { groupId })).status, 200);
    assert.deepEqual((await s.get(`/group_messages/${groupId}/${dan.phone}`, dan.token)).body, []);
    assert.ok((await s.get(`/group_messages/${groupId}/${ann.phone}`, ann.token)).body.length > 0);
    assert.equal((await s.post('/message/hide', dan.token, { id: msg.id })).status, 200);
  });

  await t.test('leaving: succession to the earliest member, empty groups go', async () => {
    const solo = await s.post('/groups', cat.token, { name: 'Pair', creator: cat.phone, members: [dan.phone] });
    const pairId = solo.body.id;
    const gone = next(cat.socket, 'group_removed');
    const stays = next(dan.socket, 'group_updated');
    assert.equal((await s.post('/group/leave', cat.token, { groupId: pairId, me: cat.phone })).status, 200);
    assert.deepEqual(await gone, { id: pairId });
    assert.deepEqual(await stays, { id: pairId });
    const detail = (await s.get(`/group/${pairId}/${dan.phone}`, dan.token)).body;
    assert.equal(detail.myRole, 'admin');
    assert.equal((await s.post('/group/leave', dan.token, { groupId: pairId, me: dan.phone })).status, 200);
    assert.equal(s.ctx.stores.groups.get(pairId), null);
  });

  await t.test('reporting a group needs membership', async () => {
    assert.equal((await s.post('/report_group', dan.token, { groupId, reason: 'Spam' })).status, 200);
    assert.equal((await s.post('/report_group', dan.token, { groupId: 'nope', reason: 'Spam' })).status, 404);
    // Cat was removed earlier; an outsider cannot report a group either.
    const outsider = await s.signIn('491510004005', 'Eve');
    for (const who of [cat, outsider]) {
      const r = await s.post('/report_group', who.token, { groupId, reason: 'Spam' });
      assert.equal(r.status, 403, who.name);
      assert.equal(r.body.error, 'Could not send the report');
    }
    const rows = s.ctx.db.prepare('SELECT reporter, group_id AS groupId, reason FROM reports').all();
    assert.deepEqual(rows, [{ reporter: dan.phone, groupId, reason: 'Spam' }]);
  });
});
