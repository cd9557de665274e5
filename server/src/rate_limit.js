// Fixed-window counters for unauthenticated or cheap-to-abuse requests.

export class RateLimiter {
  /** At most `limit` hits per key in each window of `windowMs`. */
  constructor(now, limit, windowMs) {
    this.now = now;
    this.limit = limit;
    this.windowMs = windowMs;
    this.windows = new Map();
  }

  /** Counts a hit; returns false when the key is over its limit. */
  hit(key) {
    const at = this.now();
    let entry = this.windows.get(key);
    if (!entry || at - entry.start >= this.windowMs) {
      entry = { start: at, count: 0 };
      this.windows.set(key, entry);
      if (this.windows.size > 10_000) this.prune(at);
    }
    entry.count += 1;
    return entry.count <= this.limit;
  }

  prune(at) {
    for (const [key, entry] of this.windows) {
      if (at - entry.start >= this.windowMs) this.windows.delete(key);
    }
  }
}
