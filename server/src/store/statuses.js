// Status posts and who viewed them.
import { newId } from '../ids.js';

export const kStatusLifetimeMs = 24 * 60 * 60_000;

export class StatusStore {
  constructor(db, now) {
    this.db = db;
    this.now = now;
    this.q = {
      insert: db.prepare(`INSERT INTO statuses (id, phone, kind, content, caption, bg, style, time)
        VALUES (@id, @phone, @kind, @content, @caption, @bg, @style, @time)`),
      get: db.prepare('SELECT id, phone, kind, content, caption, bg, style, time FROM statuses WHERE id = ?'),
      live: db.prepare(`SELECT id, phone, kind, content, caption, bg, style, time FROM statuses
        WHERE phone = ? AND time > ? ORDER BY seq`),
      remove: db.prepare('DELETE FROM statuses WHERE id = ?'),
      removeViews: db.prepare('DELETE FROM status_views WHERE status_id = ?'),
      view: db.prepare('INSERT OR IGNORE INTO status_views (status_id, viewer, time) VALUES (?, ?, ?)'),
      viewers: db.prepare('SELECT viewer, time FROM status_views WHERE status_id = ? ORDER BY time DESC'),
      views: db.prepare('SELECT COUNT(*) AS n FROM status_views WHERE status_id = ?'),
      seen: db.prepare('SELECT 1 FROM status_views WHERE status_id = ? AND viewer = ?'),
      removeUser: db.prepare('DELETE FROM statuses WHERE phone = ?'),
      removeUserViews: db.prepare(`DELETE FROM status_views WHERE viewer = ?
        OR status_id IN (SELECT id FROM statuses WHERE phone = ?)`),
    };
  }

  create(fields) {
    const id = newId('s');
    this.q.insert.run({ caption: null, bg: null, style: null, ...fields, id, time: this.now() });
    return this.get(id);
  }

  get(id) {
    return this.q.get.get(id) || null;
  }

  isLive(row) {
    return !!row && row.time > this.now() - kStatusLifetimeMs;
  }

  /** Live posts of phone, oldest first. */
  liveOf(phone) {
    return this.q.live.all(phone, this.now() - kStatusLifetimeMs);
  }

  remove(id) {
    this.db.transaction(() => {
      this.q.removeViews.run(id);
      this.q.remove.run(id);
    })();
  }

  /** Records a view once; returns true for a new viewer. */
  addView(id, viewer) {
    return this.q.view.run(id, viewer, this.now()).changes > 0;
  }

  viewers(id) {
    return this.q.viewers.all(id);
  }

  views(id) {
    return this.q.views.get(id).n;
  }

  seen(id, viewer) {
    return !!this.q.seen.get(id, viewer);
  }

  removeUser(phone) {
    this.q.removeUserViews.run(phone, phone);
    this.q.removeUser.run(phone);
  }
}
