// Test fixture: an in-process server on a loopback port with an in-memory
// database, REST helpers and Socket.IO peers.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { io as connectSocket } from 'socket.io-client';
import { createServer } from '../src/app.js';

const quietLog = { info: () => {}, error: (line) => { if (process.env.PALVO_TEST_LOG) console.error(line); }, debug: () => {} };

/** listen.host: the address to listen on and to reach the server at (loopback unless given). */
export async function startServer(overrides = {}, listen = {}) {
  const host = listen.host || '127.0.0.1';
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'palvo-test-'));
  const clock = { offset: 0 };
  const server = createServer({
    dataDir,
    database: ':memory:',
    dev: true,
    otpIntervalMs: 0,
    log: quietLog,
    now: () => Date.now() + clock.offset,
    ...overrides,
  });
  const port = await server.listen(0, host);
  const base = `http://${host.includes(':') ? `[${host}]` : host}:${port}`;
  const sockets = [];
  let counter = 0;

  const t = {
    server,
    base,
    dataDir,
    ctx: server.ctx,
    /** Moves the server's clock forward. */
    advance(ms) {
      clock.offset += ms;
    },
    async request(method, route, { token, json, raw, headers = {} } = {}) {
      const init = { method, headers: { ...headers } };
      if (token) init.headers.Authorization = `Bearer ${token}`;
      if (json !== undefined) {
        init.headers['Content-Type'] = 'application/json';
        init.body = JSON.stringify(json);
      } else if (raw !== undefined) {
        init.headers['Content-Type'] ??= 'application/octet-stream';
        init.body = raw;
      }
      const res = await fetch(base + route, init);
      const text = await res.text();
      let body = text;
      try {
        body = JSON.parse(text);
      } catch {
        // file routes answer bytes or HTML
      }
      return { status: res.status, body, headers: res.headers };
    },
    get(route, token, opts = {}) {
      return t.request('GET', route, { token, ...opts });
    },
    post(route, token, json, opts = {}) {
      return t.request('POST', route, { token, json, ...opts });
    },
    /** Signs a phone in through the real code flow; returns {phone, name, token}. */
    async signIn(phone, name = `User ${phone.slice(-4)}`) {
      const asked = await t.post('/otp/request', null, { phone });
      if (asked.status !== 200) throw new Error(`otp/request ${asked.status}`);
      const { body } = await t.get(`/dev/otp/${phone}`);
      const verified = await t.post('/otp/verify', null, { phone, code: body.code, name });
      if (verified.status !== 200) throw new Error(`otp/verify ${verified.status}`);
      return verified.body;
    },
    /** A connected peer for a token (rejects on a connection error). */
    connect(token) {
      const socket = connectSocket(base, { transports: ['websocket'], auth: { token }, reconnection: false,
        forceNew: true });
      sockets.push(socket);
      socket.inbox = [];
      socket.onAny((event, payload) => socket.inbox.push({ event, payload }));
      return new Promise((resolve, reject) => {
        socket.once('connect', () => resolve(socket));
        socket.once('connect_error', (err) => reject(err));
      });
    },
    /** A signed-in user with a connected socket. */
    async user(phone, name) {
      const session = await t.signIn(phone, name);
      const socket = await t.connect(session.token);
      return { ...session, socket };
    },
    async close() {
      for (const s of sockets) s.disconnect();
      await server.close();
      fs.rmSync(dataDir, { recursive: true, force: true });
    },
    numbers() {
      counter += 1;
      return `4915100000${String(counter).padStart(2, '0')}`;
    },
  };
  return t;
}

/** Resolves with the next payload of event on socket (or one already received, if `seen`). */
export function next(socket, event, { timeoutMs = 2000, where = () => true } = {}) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.off(event, listener);
      reject(new Error(`no ${event} within ${timeoutMs} ms`));
    }, timeoutMs);
    const listener = (payload) => {
      if (!where(payload)) return;
      clearTimeout(timer);
      socket.off(event, listener);
      resolve(payload);
    };
    socket.on(event, listener);
  });
}

/** Waits a little and returns the events of a socket's inbox with that name. */
export async function settle(ms = 100) {
  await new Promise((r) => setTimeout(r, ms));
}

export function received(socket, event) {
  return socket.inbox.filter((e) => e.event === event).map((e) => e.payload);
}
