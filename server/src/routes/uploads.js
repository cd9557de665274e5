// File uploads (raw bytes or Base64 JSON), the public file route, the
// one-time media addresses and the download page.
import fs from 'node:fs';
import { pipeline } from 'node:stream/promises';
import { Transform } from 'node:stream';
import express from 'express';
import { handler, refuse, requireAuth } from '../http_util.js';
import { kStoredNamePattern } from '../store/uploads.js';
import { downloadPage } from '../download_page.js';

export const kMaxUploadBytes = 64 * 1024 * 1024;
const kTooLarge = 'File is too large (must be under 60 MB)';
const kUnreadablePhoto = 'Could not upload the photo';

/** A display name safe for a Content-Disposition header. */
export function cleanDownloadName(value) {
  if (typeof value !== 'string') return '';
  return value.replace(/[\u0000-\u001f\u007f"\\/]/g, '').replace(/^\.+/, '').trim().slice(0, 120);
}

/** Serves a stored file: cached for long when `cache` (names are immutable), else no-store. */
function sendStored(res, file, dl, { cache }) {
  res.set('X-Content-Type-Options', 'nosniff');
  // Stored names are immutable: players and image views may cache them.
  if (cache) res.removeHeader('Cache-Control');
  // Uploaded bytes are never active content on this origin.
  res.set('Content-Security-Policy', "default-src 'none'; sandbox");
  const name = cleanDownloadName(dl);
  if (name) res.attachment(name);
  const caching = cache ? { maxAge: '365d', immutable: true } : { cacheControl: false };
  res.sendFile(file, { ...caching, dotfiles: 'deny' }, (err) => {
    if (err && !res.headersSent) res.status(err.statusCode === 416 ? 416 : 404).json({ error: 'Not found' });
  });
}

export function uploadRoutes(ctx) {
  const { uploads } = ctx.stores;
  const router = express.Router();
  const auth = requireAuth(ctx);

  router.post('/upload_raw', auth, handler(async (req, res) => {
    const declared = Number(req.get('content-length') || 0);
    if (declared > kMaxUploadBytes) throw refuse(413, kTooLarge);
    const reservation = uploads.reserve(req.query.ext);
    let size = 0;
    const counter = new Transform({
      transform(chunk, _enc, done) {
        size += chunk.length;
        if (size > kMaxUploadBytes) done(refuse(413, kTooLarge));
        else done(null, chunk);
      },
    });
    try {
      await pipeline(req, counter, fs.createWriteStream(reservation.temp));
    } catch (err) {
      fs.rm(reservation.temp, { force: true }, () => {});
      if (err && err.status === 413) {
        res.set('Connection', 'close');
        throw err;
      }
      throw refuse(400, 'Could not send');
    }
    if (size === 0) {
      fs.rm(reservation.temp, { force: true }, () => {});
      throw refuse(400, 'Could not send');
    }
    res.json({ name: uploads.commit(reservation, req.phone, size) });
  }));

  // A body that is no JSON object with Base64 "data" is answered like bad Base64: the
  // photo screens show this text. A body over the limit stays a 413.
  const unreadablePhoto = (err, req, res, next) => {
    next(err && err.type === 'entity.parse.failed' ? refuse(400, kUnreadablePhoto) : err);
  };
  router.post('/upload', auth, express.json({ limit: '12mb' }), unreadablePhoto, handler((req, res) => {
    const body = req.body;
    if (!body || typeof body !== 'object' || Array.isArray(body)) throw refuse(400, kUnreadablePhoto);
    const data = typeof body.data === 'string' ? body.data.replace(/\s+/g, '') : '';
    if (!data || !/^[A-Za-z0-9+/]*={0,2}$/.test(data) || data.length % 4 === 1) {
      throw refuse(400, kUnreadablePhoto);
    }
    const bytes = Buffer.from(data, 'base64');
    if (bytes.length === 0) throw refuse(400, kUnreadablePhoto);
    if (bytes.length > kMaxUploadBytes) throw refuse(413, kTooLarge);
    const reservation = uploads.reserve(body.ext);
    fs.writeFileSync(reservation.temp, bytes);
    res.json({ name: uploads.commit(reservation, req.phone, bytes.length) });
  }));

  // Public: image views and players fetch without a token; a valid token is tolerated.
  router.get('/uploads/:name', (req, res) => {
    const name = req.params.name;
    const row = kStoredNamePattern.test(name) ? uploads.get(name) : null;
    if (!row || row.onceMessage) {
      res.status(404).json({ error: 'Not found' });
      return;
    }
    sendStored(res, uploads.pathOf(name), req.query.dl, { cache: true });
  });

  router.get('/once/:key', (req, res) => {
    const file = ctx.onceLinks.use(req.params.key);
    if (!file) {
      res.status(410).json({ error: 'Opened' });
      return;
    }
    sendStored(res, uploads.pathOf(file), '', { cache: false });
  });

  router.get('/', (req, res) => {
    res.type('html').send(downloadPage());
  });

  return router;
}
