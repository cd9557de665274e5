// Builds the whole server: storage, REST routes, Socket.IO and call relays.
// createServer() is used by main.js and, in-process, by the tests.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import express from 'express';
import { openDatabase } from './store/db.js';
import { BlockStore, SessionStore, UserStore } from './store/users.js';
import { MessageStore } from './store/messages.js';
import { GroupStore } from './store/groups.js';
import { UploadStore } from './store/uploads.js';
import { OnceLinks } from './store/once_links.js';
import { StatusStore } from './store/statuses.js';
import { StickerStore } from './store/stickers.js';
import { ListStore } from './store/lists.js';
import { Hub } from './realtime/hub.js';
import { attachSockets } from './realtime/connection.js';
import { CallRelay } from './realtime/calls.js';
import { GroupCallRelay } from './realtime/group_calls.js';
import { StatusEvents } from './realtime/status_events.js';
import { errorHandler } from './http_util.js';
import { authRoutes, LinkRecords } from './routes/auth.js';
import { uploadRoutes } from './routes/uploads.js';
import { userRoutes } from './routes/users.js';
import { messageRoutes } from './routes/messages.js';
import { groupRoutes } from './routes/groups.js';
import { statusRoutes } from './routes/status.js';
import { stickerRoutes } from './routes/stickers.js';
import { devRoutes } from './routes/dev.js';
import { TelegramBot } from './outside/telegram.js';
import { GifSearch } from './outside/gif_search.js';

function consoleLog() {
  return {
    info: (line) => console.log(line),
    error: (line) => console.error(line),
    debug: () => {},
  };
}

/**
 * options: dataDir (or database ':memory:' with a dataDir for files), dev,
 * otpIntervalMs, stickerAdmins, telegram {botToken, apiBase}, gif {apiKey,
 * apiBase}; seams for tests: now (clock), log, timings {ringMs, ...}.
 */
export function createServer(options) {
  const opts = {
    dev: false, otpIntervalMs: 30_000, stickerAdmins: [], telegram: {}, gif: {}, timings: {}, ...options,
  };
  const now = opts.now || (() => Date.now());
  const log = opts.log || consoleLog();
  fs.mkdirSync(opts.dataDir, { recursive: true });
  const db = openDatabase(opts.database || path.join(opts.dataDir, 'palvo.sqlite'));

  const ctx = { db, now, log, options: opts };
  const users = new UserStore(db, now);
  const uploads = new UploadStore(db, now, path.join(opts.dataDir, 'uploads'));
  ctx.stores = {
    db,
    users,
    sessions: new SessionStore(db, now),
    blocks: new BlockStore(db, now),
    messages: new MessageStore(db, now, users),
    groups: new GroupStore(db, now),
    uploads,
    statuses: new StatusStore(db, now),
    stickers: new StickerStore(db, now),
    lists: new ListStore(db),
  };
  // Plaintext one-time codes by phone, in memory only (the database keeps their hashes):
  // the bot sends a pending one once a chat is linked, and the development route reads them.
  ctx.otpCodes = new Map();
  ctx.links = new LinkRecords((record) => ctx.stores.sessions.revokeHash(record.tokenHash));
  ctx.onceLinks = new OnceLinks(now, (file) => uploads.remove(file), opts.timings);
  ctx.hub = new Hub(ctx);
  ctx.calls = new CallRelay(ctx);
  ctx.groupCalls = new GroupCallRelay(ctx);
  ctx.statusEvents = new StatusEvents(ctx);
  ctx.telegram = new TelegramBot(ctx, opts.telegram);
  ctx.gifs = new GifSearch(opts.gif);

  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  app.use((req, res, next) => {
    res.set('Cache-Control', 'no-store');
    next();
  });
  // Uploads parse their own bodies (large raw and Base64 ones).
  app.use(uploadRoutes(ctx));
  app.use(express.json({ limit: '1mb' }));
  app.use(authRoutes(ctx));
  app.use(userRoutes(ctx));
  app.use(messageRoutes(ctx));
  app.use(groupRoutes(ctx));
  app.use(statusRoutes(ctx));
  app.use(stickerRoutes(ctx));
  // Without --dev these routes do not exist at all.
  if (opts.dev) app.use(devRoutes(ctx));
  app.use((req, res) => res.status(404).json({ error: 'Not found' }));
  app.use(errorHandler(log));

  const httpServer = http.createServer(app);
  const io = attachSockets(ctx, httpServer);

  // Expired one-time addresses delete their files even when nobody asks again.
  const sweeper = setInterval(() => ctx.onceLinks.sweep(), 60_000);
  sweeper.unref();

  return {
    ctx,
    app,
    httpServer,
    io,
    /** Resolves with the bound port. */
    listen(port, host) {
      return new Promise((resolve, reject) => {
        httpServer.once('error', reject);
        httpServer.listen(port, host, () => {
          httpServer.off('error', reject);
          resolve(httpServer.address().port);
        });
      });
    },
    async close() {
      clearInterval(sweeper);
      ctx.calls.stop();
      ctx.telegram.stop();
      await new Promise((resolve) => io.close(() => resolve()));
      db.close();
    },
  };
}
