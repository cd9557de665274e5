// Accounts, session tokens and block lists.
import { hashToken, newToken } from '../ids.js';

export class UserStore {
  constructor(db, now) {
    this.db = db;
    this.now = now;
    this.q = {
      get: db.prepare('SELECT phone, name, photo, created FROM users WHERE phone = ?'),
      insert: db.prepare('INSERT INTO users (phone, name, photo, created) VALUES (?, ?, NULL, ?)'),
      update: db.prepare('UPDATE users SET name = ?, photo = ? WHERE phone = ?'),
      remove: db.prepare('DELETE FROM users WHERE phone = ?'),
    };
  }

  get(phone) {
    return this.q.get.get(phone) || null;
  }

  exists(phone) {
    return !!this.get(phone);
  }

  /** The display name of a phone: the user's name, else the phone itself. */
  nameOf(phone) {
    const user = this.get(phone);
    return user ? user.name : phone;
  }

  create(phone, name) {
    this.q.insert.run(phone, name, this.now());
    return this.get(phone);
  }

  update(phone, name, photo) {
    this.q.update.run(name, photo, phone);
  }

  remove(phone) {
    this.q.remove.run(phone);
  }

  /** The reply record of GET /user/<phone>. */
  profileOf(user) {
    return { phone: user.phone, name: user.name, photo: user.photo || null };
  }
}

export class SessionStore {
  constructor(db, now) {
    this.db = db;
    this.now = now;
    this.q = {
      insert: db.prepare('INSERT INTO sessions (token_hash, phone, created, last_used) VALUES (?, ?, ?, ?)'),
      get: db.prepare('SELECT token_hash AS tokenHash, phone FROM sessions WHERE token_hash = ?'),
      touch: db.prepare('UPDATE sessions SET last_used = ? WHERE token_hash = ?'),
      remove: db.prepare('DELETE FROM sessions WHERE token_hash = ?'),
      removeAll: db.prepare('DELETE FROM sessions WHERE phone = ?'),
    };
  }

  /** Mints a token for phone; only its hash is kept. Returns the plaintext once. */
  issue(phone) {
    const token = newToken();
    const at = this.now();
    this.q.insert.run(hashToken(token), phone, at, at);
    return token;
  }

  lookup(token) {
    if (typeof token !== 'string' || token.length === 0 || token.length > 200) return null;
    const hash = hashToken(token);
    const row = this.q.get.get(hash);
    if (!row) return null;
    this.q.touch.run(this.now(), hash);
    return row;
  }

  revokeHash(tokenHash) {
    return this.q.remove.run(tokenHash).changes > 0;
  }

  revokeAll(phone) {
    this.q.removeAll.run(phone);
  }
}

export class BlockStore {
  constructor(db, now) {
    this.now = now;
    this.q = {
      list: db.prepare('SELECT blocked FROM blocks WHERE phone = ? ORDER BY seq'),
      add: db.prepare('INSERT OR IGNORE INTO blocks (phone, blocked, time) VALUES (?, ?, ?)'),
      remove: db.prepare('DELETE FROM blocks WHERE phone = ? AND blocked = ?'),
      has: db.prepare('SELECT 1 FROM blocks WHERE phone = ? AND blocked = ?'),
      removeUser: db.prepare('DELETE FROM blocks WHERE phone = ? OR blocked = ?'),
    };
  }

  list(phone) {
    return this.q.list.all(phone).map((r) => r.blocked);
  }

  block(phone, other) {
    this.q.add.run(phone, other, this.now());
  }

  unblock(phone, other) {
    this.q.remove.run(phone, other);
  }

  /** True when a has blocked b. */
  has(a, b) {
    return !!this.q.has.get(a, b);
  }

  /** True when either has blocked the other. */
  between(a, b) {
    return this.has(a, b) || this.has(b, a);
  }

  removeUser(phone) {
    this.q.removeUser.run(phone, phone);
  }
}
