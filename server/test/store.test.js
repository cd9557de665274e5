import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import Database from 'better-sqlite3';
import { kSchemaVersion, openDatabase } from '../src/store/db.js';
import { startServer } from './helpers.js';

const kListIndexes = ['messages_direct_in', 'messages_direct_out', 'messages_in_group', 'messages_unread'];

function indexesOf(file) {
  const db = new Database(file, { readonly: true });
  try {
    const names = db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'messages'").all();
    return { names: names.map((r) => r.name), version: db.pragma('user_version', { simple: true }) };
  } finally {
    db.close();
  }
}

test('a data folder of an earlier version gains the list indexes and keeps its data', async (t) => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'palvo-old-'));
  t.after(() => fs.rmSync(dataDir, { recursive: true, force: true }));
  const file = path.join(dataDir, 'palvo.sqlite');
  // The shape an earlier version left: no list indexes, the group index over every row, version 0.
  const old = openDatabase(file);
  for (const name of kListIndexes) old.exec(`DROP INDEX ${name}`);
  old.exec('CREATE INDEX messages_group ON messages(group_id); PRAGMA user_version = 0;');
  old.prepare("INSERT INTO users (phone, name, photo, created) VALUES ('491510014001', 'Ann', NULL, 1)").run();
  old.prepare("INSERT INTO users (phone, name, photo, created) VALUES ('491510014002', 'Bob', NULL, 1)").run();
  old.prepare(`INSERT INTO messages (id, sender, recipient, text, time, status)
    VALUES ('m1', '491510014002', '491510014001', 'from before', 5, 'delivered')`).run();
  old.close();

  for (let start = 0; start < 2; start++) {
    const s = await startServer({ dataDir, database: file });
    const token = s.ctx.stores.sessions.issue('491510014001');
    const chats = (await s.get('/chats/491510014001', token)).body;
    await s.close();
    assert.deepEqual(chats, [{ phone: '491510014002', name: 'Bob', photo: null, lastMessage: 'from before', time: 5,
      unread: 1, online: false }], `start ${start}`);
    const { names, version } = indexesOf(file);
    for (const name of kListIndexes) assert.ok(names.includes(name), `${name} after start ${start}`);
    assert.ok(!names.includes('messages_group'), `start ${start}`);
    assert.equal(version, kSchemaVersion);
  }
});

// A full scan of the messages table makes a request cost the whole history.
test('lists and per-chat lookups seek through indexes, never scan a table', async (t) => {
  const s = await startServer();
  t.after(() => s.close());
  const { lists, messages, groups } = s.ctx.stores;
  const statements = {
    'chat list': lists.q.chats,
    'group list': lists.q.groups,
    'one-to-one history': messages.q.conversation,
    'group history': messages.q.groupHistory,
    'conversation check': messages.q.hasConversation,
    'common group check': groups.q.shareGroup,
  };
  for (const [label, statement] of Object.entries(statements)) {
    const params = Object.fromEntries([...statement.source.matchAll(/@(\w+)/g)].map((m) => [m[1], 'x']));
    const plan = s.ctx.db.prepare(`EXPLAIN QUERY PLAN ${statement.source}`).all(params).map((r) => r.detail);
    // The list's own intermediate tables may be walked; stored tables may not.
    const steps = new Set(plan.map((d) => /^(?:CO-ROUTINE|MATERIALIZE) (\w+)/.exec(d)?.[1]).filter(Boolean));
    const scans = plan.filter((d) => d.startsWith('SCAN ') && d !== 'SCAN CONSTANT ROW' && !steps.has(d.split(' ')[1]));
    assert.deepEqual(scans, [], label);
    assert.ok(plan.some((d) => /SEARCH \w+ USING/.test(d)), label);
  }
});

// A folder written before the chat rows existed: its chat list must come out as
// the messages, hides, clear marks and blocks in it say.
test('a data folder without chat rows has them built on start', async (t) => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'palvo-heads-'));
  t.after(() => fs.rmSync(dataDir, { recursive: true, force: true }));
  const file = path.join(dataDir, 'palvo.sqlite');
  const old = openDatabase(file);
  for (const { name } of old.prepare("SELECT name FROM sqlite_master WHERE type = 'trigger'").all()) {
    old.exec(`DROP TRIGGER ${name}`);
  }
  old.exec('DROP TABLE chat_heads; PRAGMA user_version = 2;');
  const [ann, bob, cat, dan] = ['491510014101', '491510014102', '491510014103', '491510014104'];
  for (const [phone, name] of [[ann, 'Ann'], [bob, 'Bob'], [cat, 'Cat'], [dan, 'Dan']]) {
    old.prepare('INSERT INTO users (phone, name, photo, created) VALUES (?, ?, NULL, 1)').run(phone, name);
  }
  const insert = old.prepare(`INSERT INTO messages (id, sender, recipient, text, time, status, deleted, withheld)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?)`);
  // [id, from, to, text, status, deleted, withheld]
  const rows = [
    ['m1', bob, ann, 'b1', 'read', 0, 0],
    ['m2', ann, bob, 'a1', 'read', 0, 0],
    ['m3', bob, ann, 'b2', 'delivered', 0, 0],
    ['m4', bob, ann, 'b3', 'delivered', 0, 0], // hidden by Ann
    ['m5', cat, ann, 'c1', 'delivered', 0, 0], // before Ann's clear mark
    ['m6', dan, ann, 'd1', 'delivered', 0, 0],
    ['m7', dan, ann, '', 'delivered', 1, 0], // deleted for everyone
    ['m8', cat, bob, 'c2', 'sent', 0, 1], // withheld: Bob blocked Cat
  ];
  rows.forEach((r, i) => insert.run(r[0], r[1], r[2], r[3], 10 + i, r[4], r[5], r[6]));
  old.prepare("INSERT INTO hidden (phone, message_id) VALUES (?, 'm4')").run(ann);
  old.prepare("INSERT INTO clears (phone, chat_key, seq) VALUES (?, ?, (SELECT seq FROM messages WHERE id = 'm5'))")
    .run(ann, cat);
  old.prepare('INSERT INTO blocks (phone, blocked, time) VALUES (?, ?, 1)').run(bob, cat);
  old.close();

  const listOf = async (s, phone) => (await s.get(`/chats/${phone}`, s.ctx.stores.sessions.issue(phone))).body
    .map((c) => [c.name, c.lastMessage, c.unread]);
  for (let start = 0; start < 2; start++) {
    const s = await startServer({ dataDir, database: file });
    const lists = { ann: await listOf(s, ann), bob: await listOf(s, bob), cat: await listOf(s, cat) };
    await s.close();
    assert.deepEqual(lists, {
      ann: [['Bob', 'b2', 1], ['Dan', '🚫 This message was deleted', 1]],
      bob: [['Ann', 'b3', 0]],
      cat: [['Ann', 'c1', 0], ['Bob', 'c2', 0]],
    }, `start ${start}`);
    assert.equal(indexesOf(file).version, kSchemaVersion);
  }
});
