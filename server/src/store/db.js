// Opens the SQLite database and creates the schema. All access is synchronous
// (better-sqlite3), which keeps each socket handler's reads and writes in order.
import Database from 'better-sqlite3';
import { kChatHeadsSchema, rebuildChatHeads } from './chat_heads.js';

const kSchema = `
CREATE TABLE IF NOT EXISTS users (
  phone TEXT PRIMARY KEY, name TEXT NOT NULL, photo TEXT, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY, phone TEXT NOT NULL, created INTEGER NOT NULL, last_used INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_phone ON sessions(phone);
CREATE TABLE IF NOT EXISTS otps (
  phone TEXT PRIMARY KEY, code TEXT NOT NULL, created INTEGER NOT NULL, expires INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS telegram_links (phone TEXT PRIMARY KEY, chat_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS uploads (
  name TEXT PRIMARY KEY, ext TEXT NOT NULL, size INTEGER NOT NULL, owner TEXT NOT NULL,
  created INTEGER NOT NULL, once_message TEXT);
CREATE TABLE IF NOT EXISTS messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  sender TEXT NOT NULL,
  recipient TEXT,
  group_id TEXT,
  sender_name TEXT,
  text TEXT NOT NULL,
  time INTEGER NOT NULL,
  status TEXT,
  reply_to TEXT, reply_from TEXT, reply_name TEXT, reply_text TEXT,
  deleted INTEGER NOT NULL DEFAULT 0,
  del_mark INTEGER NOT NULL DEFAULT 0,
  once_opened INTEGER NOT NULL DEFAULT 0,
  withheld INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS messages_pair ON messages(sender, recipient);
CREATE INDEX IF NOT EXISTS messages_recipient ON messages(recipient);
-- Group messages only: "group_id IS NULL" (every one-to-one query) must never
-- pick this index, or it reads every one-to-one message stored.
CREATE INDEX IF NOT EXISTS messages_in_group ON messages(group_id) WHERE group_id IS NOT NULL;
-- One-to-one messages by sender and by (visible) recipient, and the unread
-- ones: the chat list seeks through these per chat, whatever the history length.
CREATE INDEX IF NOT EXISTS messages_direct_out ON messages(sender, recipient) WHERE group_id IS NULL;
CREATE INDEX IF NOT EXISTS messages_direct_in ON messages(recipient, sender)
  WHERE group_id IS NULL AND withheld = 0;
CREATE INDEX IF NOT EXISTS messages_unread ON messages(recipient, sender)
  WHERE group_id IS NULL AND withheld = 0 AND deleted = 0 AND status IS NOT 'read';
CREATE TABLE IF NOT EXISTS hidden (phone TEXT NOT NULL, message_id TEXT NOT NULL, PRIMARY KEY (phone, message_id));
CREATE TABLE IF NOT EXISTS clears (phone TEXT NOT NULL, chat_key TEXT NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY (phone, chat_key));
CREATE TABLE IF NOT EXISTS group_reads (phone TEXT NOT NULL, group_id TEXT NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY (phone, group_id));
CREATE TABLE IF NOT EXISTS groups (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, photo TEXT, creator TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS members (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  group_id TEXT NOT NULL, phone TEXT NOT NULL, role TEXT NOT NULL, joined INTEGER NOT NULL,
  UNIQUE (group_id, phone));
CREATE INDEX IF NOT EXISTS members_phone ON members(phone);
CREATE TABLE IF NOT EXISTS blocks (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  phone TEXT NOT NULL, blocked TEXT NOT NULL, time INTEGER NOT NULL, UNIQUE (phone, blocked));
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  reporter TEXT NOT NULL, phone TEXT, group_id TEXT, reason TEXT NOT NULL, time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS statuses (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE, phone TEXT NOT NULL, kind TEXT NOT NULL, content TEXT NOT NULL,
  caption TEXT, bg TEXT, style TEXT, time INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS statuses_phone ON statuses(phone);
CREATE TABLE IF NOT EXISTS status_views (
  status_id TEXT NOT NULL, viewer TEXT NOT NULL, time INTEGER NOT NULL, PRIMARY KEY (status_id, viewer));
CREATE TABLE IF NOT EXISTS sticker_packs (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE, name TEXT NOT NULL, owner TEXT NOT NULL, files TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS mute_settings (
  phone TEXT NOT NULL, key TEXT NOT NULL, muted INTEGER, tone INTEGER NOT NULL, channel TEXT NOT NULL,
  PRIMARY KEY (phone, key));
`;

// Steps for data folders made by earlier versions, for what "IF NOT EXISTS"
// above cannot express. Entry i brings a database from user_version i to
// i + 1 (SQL, or a function of the database); each step is safe on a database that never
// had the old shape.
const kMigrations = [
  // 0 -> 1: the group index became partial (see messages_in_group).
  'DROP INDEX IF EXISTS messages_group;',
  // 1 -> 2: the sender's own id of a message ("cid"), unique per sender, so a message
  // sent again after a lost acknowledgement is stored once.
  (db) => {
    const columns = db.prepare('PRAGMA table_info(messages)').all().map((c) => c.name);
    if (!columns.includes('cid')) db.exec('ALTER TABLE messages ADD COLUMN cid TEXT;');
    db.exec('CREATE UNIQUE INDEX IF NOT EXISTS messages_cid ON messages(sender, cid) WHERE cid IS NOT NULL;');
  },
  // 2 -> 3: the chat list reads chat_heads, which the triggers keep only from now on.
  rebuildChatHeads,
];

export const kSchemaVersion = kMigrations.length;

/** Opens (and creates) the database at file, or an in-memory one for ':memory:'. */
export function openDatabase(file) {
  const db = new Database(file);
  if (file !== ':memory:') db.pragma('journal_mode = WAL');
  db.pragma('foreign_keys = OFF');
  db.transaction(() => {
    db.exec(kSchema);
    db.exec(kChatHeadsSchema);
    const version = db.pragma('user_version', { simple: true });
    for (let step = version; step < kMigrations.length; step++) {
      const migration = kMigrations[step];
      if (typeof migration === 'function') migration(db);
      else db.exec(migration);
    }
    if (version < kSchemaVersion) db.pragma(`user_version = ${kSchemaVersion}`);
  })();
  return db;
}
