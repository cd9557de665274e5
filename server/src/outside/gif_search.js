// GIF sticker search through the outside GIF service (configured API key and
// base address). Unconfigured, the route answers 503.
import { HttpError } from '../http_util.js';
import { getJson } from './http_json.js';

const kLimit = 30;

export class GifSearch {
  constructor({ apiKey = '', apiBase = '' } = {}) {
    this.apiKey = apiKey;
    this.apiBase = apiBase.replace(/\/+$/, '');
    this.configured = !!(apiKey && apiBase);
  }

  /** [{url}] of animated GIF renditions; an empty query lists trending ones. */
  async search(query) {
    const params = new URLSearchParams({ api_key: this.apiKey, limit: String(kLimit), rating: 'g' });
    if (query) params.set('q', query);
    const url = `${this.apiBase}/v1/stickers/${query ? 'search' : 'trending'}?${params}`;
    let reply;
    try {
      reply = await getJson(url);
    } catch {
      throw new HttpError(502, 'Search failed');
    }
    if (reply.status !== 200 || !Array.isArray(reply.json?.data)) throw new HttpError(502, 'Search failed');
    const secure = this.apiBase.startsWith('https://');
    const out = [];
    for (const entry of reply.json.data) {
      const images = entry?.images || {};
      const url = images.fixed_width?.url || images.original?.url;
      if (typeof url !== 'string') continue;
      if (!(url.startsWith('https://') || (!secure && url.startsWith('http://')))) continue;
      out.push({ url });
      if (out.length >= kLimit) break;
    }
    return out;
  }
}
