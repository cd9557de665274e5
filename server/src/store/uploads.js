// Uploaded files: stored under long random names in the data folder. A file
// bound to a one-time message is no longer served from "/uploads/".
import fs from 'node:fs';
import path from 'node:path';
import { newFileStem } from '../ids.js';

/** Names of uploads still being received (renamed on completion). */
const kPartialPrefix = '.part-';

/** Stored names: 43 base64url chars, a dot, a lower-case extension. */
export const kStoredNamePattern = /^[A-Za-z0-9_-]{43}\.[a-z0-9]{1,10}$/;

/** The extension as stored: lower-case [a-z0-9], at most 10 chars, else "bin". */
export function cleanExt(ext) {
  const e = typeof ext === 'string' ? ext.trim().toLowerCase() : '';
  return /^[a-z0-9]{1,10}$/.test(e) ? e : 'bin';
}

export class UploadStore {
  constructor(db, now, dir) {
    this.db = db;
    this.now = now;
    // Absolute: files are served with sendFile, which needs absolute paths.
    this.dir = path.resolve(dir);
    fs.mkdirSync(this.dir, { recursive: true });
    this.removePartials();
    this.q = {
      insert: db.prepare('INSERT INTO uploads (name, ext, size, owner, created) VALUES (?, ?, ?, ?, ?)'),
      get: db.prepare('SELECT name, ext, size, owner, created, once_message AS onceMessage FROM uploads WHERE name = ?'),
      bindOnce: db.prepare('UPDATE uploads SET once_message = ? WHERE name = ? AND once_message IS NULL'),
      remove: db.prepare('DELETE FROM uploads WHERE name = ?'),
      ofOwner: db.prepare('SELECT name FROM uploads WHERE owner = ?'),
      usedByMessages: db.prepare("SELECT 1 FROM messages WHERE instr(text, ?) > 0 LIMIT 1"),
      usedByStatus: db.prepare('SELECT 1 FROM statuses WHERE content = ? LIMIT 1'),
      usedByPack: db.prepare('SELECT 1 FROM sticker_packs WHERE instr(files, ?) > 0 LIMIT 1'),
      usedByUser: db.prepare('SELECT 1 FROM users WHERE photo = ? LIMIT 1'),
      usedByGroup: db.prepare('SELECT 1 FROM groups WHERE photo = ? LIMIT 1'),
    };
  }

  /**
   * Removes the temporary files of uploads that an earlier run never
   * finished (a crash or a kill mid-upload). Called once, before serving.
   */
  removePartials() {
    for (const name of fs.readdirSync(this.dir)) {
      if (name.startsWith(kPartialPrefix)) fs.rmSync(path.join(this.dir, name), { force: true });
    }
  }

  /** A fresh stored name and its path; the row is added by commit(). */
  reserve(ext) {
    const name = `${newFileStem()}.${cleanExt(ext)}`;
    return { name, file: this.pathOf(name), temp: path.join(this.dir, `${kPartialPrefix}${newFileStem()}`) };
  }

  commit(reservation, owner, size) {
    fs.renameSync(reservation.temp, reservation.file);
    this.q.insert.run(reservation.name, reservation.name.split('.').pop(), size, owner, this.now());
    return reservation.name;
  }

  /** Stores bytes made by the server itself (imports). Returns the stored name. */
  storeBuffer(owner, ext, bytes) {
    const reservation = this.reserve(ext);
    fs.writeFileSync(reservation.temp, bytes);
    return this.commit(reservation, owner, bytes.length);
  }

  pathOf(name) {
    return path.join(this.dir, name);
  }

  get(name) {
    if (typeof name !== 'string' || !kStoredNamePattern.test(name)) return null;
    return this.q.get.get(name) || null;
  }

  /** An upload that may be referenced by a new record (exists, not one-time). */
  isUsable(name) {
    const row = this.get(name);
    return !!row && !row.onceMessage;
  }

  canBindOnce(name, owner) {
    const row = this.get(name);
    return !!row && row.owner === owner && !row.onceMessage;
  }

  /** Binds a file to a one-time message (checked with canBindOnce first). */
  bindOnce(name, owner, messageId) {
    if (!this.canBindOnce(name, owner)) return false;
    return this.q.bindOnce.run(messageId, name).changes > 0;
  }

  remove(name) {
    if (!this.get(name)) return;
    this.q.remove.run(name);
    fs.rm(this.pathOf(name), { force: true }, () => {});
  }

  /** After an account goes: drops its files that no remaining record names. */
  removeUnreferenced(owner) {
    for (const { name } of this.q.ofOwner.all(owner)) {
      const used = this.q.usedByMessages.get(name) || this.q.usedByStatus.get(name)
        || this.q.usedByPack.get(name) || this.q.usedByUser.get(name) || this.q.usedByGroup.get(name);
      if (!used) this.remove(name);
    }
  }
}
