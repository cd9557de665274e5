// The Socket.IO side: handshake authentication, per-account rooms, presence,
// delivery of waiting messages, and the event handlers of each socket.
import { Server } from 'socket.io';
import { registerChatEvents } from './chat_events.js';

export function attachSockets(ctx, httpServer) {
  const { hub, log } = ctx;
  const { sessions, messages } = ctx.stores;
  const io = new Server(httpServer, {
    path: '/socket.io',
    serveClient: false,
    // Signalling payloads are capped by the handlers; this bounds a frame.
    maxHttpBufferSize: 1e6,
    cors: { origin: false },
  });

  // Every (re)connection carries the token; a missing, unknown or revoked one
  // is refused with "unauthorized", which the client treats as a logout.
  io.use((socket, next) => {
    const token = socket.handshake.auth && socket.handshake.auth.token;
    const session = typeof token === 'string' ? sessions.lookup(token) : null;
    if (!session) {
      next(new Error('unauthorized'));
      return;
    }
    socket.data.phone = session.phone;
    socket.data.tokenHash = session.tokenHash;
    socket.data.foreground = false;
    next();
  });

  io.on('connection', (socket) => {
    const phone = socket.data.phone;
    registerChatEvents(ctx, socket);
    ctx.calls.register(socket);
    ctx.groupCalls.register(socket);
    const first = hub.add(socket);
    if (first) hub.announcePresence(phone, true);
    // Messages that waited for this account are delivered now.
    for (const sender of messages.markDeliveredFor(phone)) {
      hub.emitTo(sender, 'messages_status', { by: phone, status: 'delivered' });
    }
    socket.on('disconnect', () => {
      ctx.calls.socketGone(socket);
      ctx.groupCalls.socketGone(socket);
      const last = hub.remove(socket);
      if (last && ctx.stores.users.exists(phone)) hub.announcePresence(phone, false);
    });
    log.debug(`socket connected for ${phone}`);
  });

  hub.attach(io);
  return io;
}
