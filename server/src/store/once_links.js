// Short-lived addresses serving one-time media. Players re-request (ranges,
// retries), so an address works for a few requests within a short window;
// afterwards the file itself is deleted.
import { newFileStem } from '../ids.js';

export class OnceLinks {
  constructor(now, onExpired, { lifetimeMs = 10 * 60_000, maxRequests = 20 } = {}) {
    this.now = now;
    this.onExpired = onExpired;
    this.lifetimeMs = lifetimeMs;
    this.maxRequests = maxRequests;
    this.links = new Map();
  }

  create(file) {
    const key = newFileStem();
    this.links.set(key, { file, created: this.now(), left: this.maxRequests });
    return `/once/${key}`;
  }

  /** The file for one request, or null when the address is unknown or used up. */
  use(key) {
    this.sweep();
    const link = this.links.get(key);
    if (!link) return null;
    link.left -= 1;
    if (link.left < 0) {
      this.expire(key, link);
      return null;
    }
    return link.file;
  }

  sweep() {
    const at = this.now();
    for (const [key, link] of this.links) {
      if (at - link.created >= this.lifetimeMs) this.expire(key, link);
    }
  }

  expire(key, link) {
    this.links.delete(key);
    this.onExpired(link.file);
  }
}
