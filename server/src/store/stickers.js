// Community sticker packs.
import { newId } from '../ids.js';

export class StickerStore {
  constructor(db, now) {
    this.now = now;
    this.q = {
      insert: db.prepare('INSERT INTO sticker_packs (id, name, owner, files, created) VALUES (?, ?, ?, ?, ?)'),
      get: db.prepare('SELECT id, name, owner, files, created FROM sticker_packs WHERE id = ?'),
      all: db.prepare('SELECT id, name, owner, files, created FROM sticker_packs ORDER BY seq DESC'),
      update: db.prepare('UPDATE sticker_packs SET name = ?, files = ? WHERE id = ?'),
      remove: db.prepare('DELETE FROM sticker_packs WHERE id = ?'),
    };
  }

  static parse(row) {
    return row ? { ...row, files: JSON.parse(row.files) } : null;
  }

  create(name, owner, files) {
    const id = newId('p');
    this.q.insert.run(id, name, owner, JSON.stringify(files), this.now());
    return this.get(id);
  }

  get(id) {
    return StickerStore.parse(this.q.get.get(id));
  }

  /** Newest first. */
  all() {
    return this.q.all.all().map(StickerStore.parse);
  }

  update(id, name, files) {
    this.q.update.run(name, JSON.stringify(files), id);
  }

  remove(id) {
    this.q.remove.run(id);
  }
}
